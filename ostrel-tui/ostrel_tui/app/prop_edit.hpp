// The properties of a note's reading page as selectable items: finding one by its name, reading which one
// is selected, and editing one by its kind. A checkbox flips at once; every other kind that has a one-line
// form opens the property prompt with that line. Changes go through the core's set-property command, which
// rewrites only that property's lines of the note.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::app {

class App;

// Selects the first property item of the current page whose name is `name` (byte for byte); nothing
// changes without a page or when none matches.
void select_prop(App& app, std::string_view name);

// The note and the name of the property selected on the current note tab's page; none when the tab is no
// note, has no page or its selection is not a property.
std::optional<std::pair<ostrel_core::paths::Path, std::string>> selected_prop(App& app);

// Edits the property `name` of the note: nothing when the current file is unreadable, the vault has no
// such note, its properties cannot be read or it has no such property; a checkbox is flipped through the
// core; a value without a one-line form says so; any other opens the property prompt with the value.
void edit_prop(App& app, const ostrel_core::paths::Path& note, std::string_view name);

}  // namespace ostrel_tui::app
