// Reading the key table: a key event in a context to its action (with the fixed fallbacks between
// contexts), an action to the key that the palette shows beside it, the display name of a key, the groups
// of the key help and the whole table as Markdown for `quondel-tui --keys`. All are pure functions of the
// table and their arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/keys/table.hpp"
#include "termkit/event.hpp"

namespace ostrel_tui::keys {

// The action the event binds in the context, or none. A release binds nothing; a repeat binds as a press.
std::optional<Act> lookup(Ctx ctx, const termkit::KeyEvent& event);

// The row the event matches in the context, searched as `lookup` does; null for none.
const Binding* find_row(Ctx ctx, const termkit::KeyEvent& event);

// The key text of the action for the palette's hint column ("za", "Ctrl-w p"); empty when none of the
// searched contexts binds it.
std::string key_of(const Act& act);

// The display text of a key: "Ctrl-Alt-x", "Shift-Tab", "F1", "Space", "←".
std::string key_name(const Key& key);

// One entry of the key help: the keys joined by " / " and the English text of their rows.
struct HelpEntry {
    std::string keys;
    std::string_view text;
};
struct HelpGroup {
    Ctx ctx;
    std::vector<HelpEntry> entries;
};

// The key help's groups, in the order of their contexts' first rows; rows with the same text merge.
const std::vector<HelpGroup>& help();

// The whole table as Markdown: a heading, the note and a table per group.
std::string markdown();

}  // namespace ostrel_tui::keys
