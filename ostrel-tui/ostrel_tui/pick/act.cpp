#include "ostrel_tui/pick/act.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace ostrel_tui::pick {

Act::Act(Kind k, std::uint8_t b) : kind(k), byte(b) {}

Act Act::of(Kind k, std::uint8_t b) {
    Act a;
    a.kind = k;
    a.byte = b;
    return a;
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

Act Act::at(Kind k, Path p, std::uint8_t b) {
    Act a = of(k, b);
    a.path = std::move(p);
    return a;
}

Act Act::named(Kind k, std::string t, std::uint8_t b) {
    Act a = of(k, b);
    a.text = std::move(t);
    return a;
}

Act Act::of_agent(AgentAct g) {
    return of(Kind::Agent, static_cast<std::uint8_t>(g));
}

Act Act::at(Kind k, std::uint16_t column, std::uint16_t row, std::uint8_t b) {
    Act a = of(k, b);
    a.column = column;
    a.row = row;
    return a;
}

bool operator==(const Act& a, const Act& b) {
    return a.kind == b.kind && a.byte == b.byte && a.text == b.text && a.path.bytes() == b.path.bytes() &&
           a.command == b.command && a.picker == b.picker && a.column == b.column && a.row == b.row &&
           a.number == b.number && a.more == b.more;
}

}  // namespace ostrel_tui::pick
