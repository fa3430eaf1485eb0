/*
 * Works out what a push, pull or fetch would do, without doing it, and gives both the text to show
 * the user and the Expect that the confirmed run is held to. It sends the real run through a
 * planning wire, which picks up the destination as the run's checks pass, and then adds the commit
 * and standing read from the repository.
 */
#include "ostrel_git/net/plan.hpp"

#include <atomic>

#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_git/net/fetch.hpp"
#include "ostrel_git/net/push.hpp"
#include "ostrel_git/net/remote.hpp"
#include "ostrel_git/repo/access.hpp"

namespace ostrel_git::net {

namespace plan_cpp {

std::string named(std::string_view branch) {
    return ostrel_core::i18n::visible(short_branch(branch));
}

}  // namespace plan_cpp

std::expected<std::pair<Expect, std::string>, Problem> plan(const ostrel_core::paths::Path& vault,
                                                            std::uint8_t op) {
    namespace i18n = ostrel_core::i18n;
    namespace ops = ostrel_core::git::op;
    const std::atomic<bool> never{false};
    // Nothing can cancel this run, progress is dropped and no sign-in is given; the final `true`
    // makes the wire a planning one. `never` is declared first so that it outlives the wire.
    Wire wire(
        vault, never, steady(), [](const Progress&) {}, Signs{}, true);
    std::optional<Problem> problem;
    if (op == ops::push) {
        Ended ended = push(vault, wire);
        if (Problem* p = std::get_if<Problem>(&ended)) problem = std::move(*p);
    } else if (op == ops::pull) {
        auto pulled = pull(vault, wire);
        if (Problem* p = std::get_if<Problem>(&pulled)) problem = std::move(*p);
    } else {
        Ended ended = fetch(vault, wire);
        if (Problem* p = std::get_if<Problem>(&ended)) problem = std::move(*p);
    }
    // The recorded destination decides, not the run's end: with one recorded, a Problem that
    // stopped the run is ignored. Without one, the Problem explains why no plan exists.
    if (!wire.signs.destination) {
        if (problem) return std::unexpected(std::move(*problem));
        return std::unexpected(repo::refused("There is nothing to do."));
    }
    const Destination& to = *wire.signs.destination;
    Expect expect{to.source, to.shown, to.target, to.address_hash, std::nullopt, true, std::nullopt};
    // Only a push pins the commit, since that is what would be sent. The repository is opened
    // afresh, and a branch without a commit ends the plan.
    if (op == ops::push) {
        std::expected<repo::Place, Problem> at = repo::place(vault);
        if (!at) return std::unexpected(std::move(at.error()));
        git_oid oid;
        if (int rc = git_reference_name_to_id(&oid, at->repo.get(), to.source.c_str()); rc < 0)
            return std::unexpected(repo::told(lib::last(rc)));
        expect.commit = lib::hex(oid);
    }
    // Names and address pass through i18n::visible for the text only; `expect` keeps them as
    // recorded, for exact comparison.
    const std::string source = plan_cpp::named(to.source);
    const std::string target = plan_cpp::named(to.target);
    const std::string shown = i18n::visible(to.shown);
    std::string text;
    if (op == ops::push)
        text = i18n::fill(i18n::tr("Branch “{}” → {}, branch “{}”"), {source, shown, target});
    else if (op == ops::pull)
        text = i18n::fill(i18n::tr("{}, branch “{}” → branch “{}”"), {shown, target, source});
    else
        text = i18n::fill(i18n::tr("All branches of {}"), {shown});
    // Read last, so that the standing is the one found after the checks.
    std::expected<ostrel_core::git::Standing, Problem> now = repo::standing(vault);
    if (!now) return std::unexpected(std::move(now.error()));
    expect.standing = std::move(*now);
    return std::pair{std::move(expect), std::move(text)};
}

}  // namespace ostrel_git::net
