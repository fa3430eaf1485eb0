// The rows of every picker kind, built from the App and its core for the picker's query each time they
// are needed (every frame, every action); nothing is kept between builds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/pick/picker.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::picking {

using ostrel_core::paths::Path;
using pick::Act;
using pick::AgentAct;
using pick::Field;
using pick::Item;
using pick::Picker;
using pick::PickKind;
using pick::PKind;
using pick::SettingRow;

// The picker's rows for its query, in the order shown.
std::vector<Item> items(const app::App& app, const Picker& picker);

// The first row named as typed: whose label is the trimmed query, compared with letter case, or without
// it when no row is equal with it; none for an empty trimmed query.
std::optional<std::size_t> named(std::string_view query, const std::vector<Item>& rows);

// The index of the selected row among `rows` (the picker's rows built now): the row the user moved to;
// until they move, the row named as typed (`named`), which no fuzzy hit ranked or listed before it takes
// from them; else `sel`. Drawn, moved from and taken alike.
std::size_t selected(const Picker& picker, const std::vector<Item>& rows);

// The command palette's static rows: the shell's fixed rows, then the catalogue's other commands.
std::vector<std::pair<std::string_view, Act>> commands();

std::vector<SettingRow> settings(const app::App& app);

// The key that gives the action, as the key help spells it; empty when no key gives it.
std::string key_of(const Act& act);

}  // namespace ostrel_tui::picking
