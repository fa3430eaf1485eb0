/*
 * Translates between the ways a remote run can end and the outcome or problem the core
 * understands. Going out, told picks the outcome by the type held, with pushed adding its extra
 * note; coming in, ended_by turns a failure of the wire into an end.
 */
#include "ostrel_git/net/ended.hpp"

namespace ostrel_git::net {

ostrel_core::git::Outcome pushed(const Pushed& p) {
    ostrel_core::git::Outcome out = ostrel_core::git::Outcome::pushed(p.to, p.follows);
    // An outcome without a sentence stays without one: the note is then dropped.
    if (p.unnoted && out.sentence) *out.sentence += " " + *p.unnoted;
    return out;
}

std::variant<ostrel_core::git::Outcome, Problem> told(const Ended& ended) {
    using ostrel_core::git::Outcome;
    return std::visit(
        [](const auto& e) -> std::variant<Outcome, Problem> {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Fetched>) return Outcome::fetched();
            if constexpr (std::is_same_v<T, Pushed>) return pushed(e);
            if constexpr (std::is_same_v<T, NothingToPush>) return Outcome::nothing_to_push();
            if constexpr (std::is_same_v<T, Rejected>) return Outcome::rejected();
            if constexpr (std::is_same_v<T, Cancelled>) return Outcome::cancelled();
            if constexpr (std::is_same_v<T, Problem>) return e;
        },
        ended);
}

Ended ended_by(std::variant<ostrel_core::git::Outcome, Problem> failed) {
    // An Outcome of whatever kind counts as Cancelled; only a Problem keeps its content.
    if (Problem* problem = std::get_if<Problem>(&failed)) return std::move(*problem);
    return Cancelled{};
}

}  // namespace ostrel_git::net
