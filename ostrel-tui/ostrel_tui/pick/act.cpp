/*
 * Builds actions by starting from an empty one and filling in only what the kind needs, so that
 * unused fields keep their defaults and equality stays meaningful.
 */
#include "ostrel_tui/pick/act.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace ostrel_tui::pick {

Act::Act(Kind k) : kind(k) {}

Act::Act(Kind k, Choice c) : kind(k), choice(c) {}

Act Act::of(Kind k, Choice c) {
    return Act(k, c);
}

Act Act::run(ostrel_core::command::Command c) {
    Act a;
    a.kind = Kind::Command;
    a.command = std::move(c);
    return a;
}

Act Act::open(PKind k) {
    Act a;
    a.kind = Kind::OpenPicker;
    a.picker = std::move(k);
    return a;
}

Act Act::at(Kind k, Path p, Choice c) {
    Act a = of(k, c);
    a.path = std::move(p);
    return a;
}

Act Act::named(Kind k, std::string t) {
    Act a = of(k);
    a.text = std::move(t);
    return a;
}

// Sets the kind and choice only; a number or text that the agent action needs is left for the
// caller to fill in.
Act Act::of_agent(AgentAct g) {
    return of(Kind::Agent, g);
}

Act Act::at(Kind k, std::uint16_t column, std::uint16_t row, Choice c) {
    Act a = of(k, c);
    a.column = column;
    a.row = row;
    return a;
}

// Compares unused fields too, so a leftover value in one makes two otherwise equal actions differ.
bool operator==(const Act& a, const Act& b) {
    return a.kind == b.kind && a.choice == b.choice && a.text == b.text && a.path.bytes() == b.path.bytes() &&
           a.command == b.command && a.picker == b.picker && a.column == b.column && a.row == b.row &&
           a.number == b.number && a.more == b.more;
}

}  // namespace ostrel_tui::pick
