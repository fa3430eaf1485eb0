// The menu that the editor offers at the caret while a note is typed: slash commands after a "/" that
// starts a word, and link targets inside an unfinished wiki link after "[[". `offer` decides whether there
// is a menu and what it lists; `take` carries out the picked entry on the note's text.
// Positions are character positions; a position beyond the end of the text stands for the end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/edit/apply.hpp"

namespace ostrel_core::edit {

// One entry of a menu: a command with its operation, or a link target without one.
struct OfferItem {
    std::string label;
    std::optional<EditOp> op;

    friend bool operator==(const OfferItem&, const OfferItem&) = default;
};

// One menu at the caret.
struct Offer {
    std::string query;  // what was typed after the "/" or the "[[" up to the caret
    std::vector<OfferItem> items;
    CharPos start;  // position of the query's first character
};

// The 22 slash commands in menu order, "Today's date" and "Current time" filled from the clock now.
std::vector<std::pair<std::string, EditOp>> slash_commands();
// The same table with the date and time texts given.
std::vector<std::pair<std::string, EditOp>> slash_commands(std::string_view date, std::string_view time);

// The menu for the caret in `text`, or none. `link_names` are the vault's link targets in their order.
std::optional<Offer> offer(std::string_view text, CharPos caret, const std::vector<std::string>& link_names);

// Carries out item `index` of `shown` (offered for this text and caret) and returns the new selection. An
// index outside the items, or an offer that does not fit the caret, changes nothing.
Selection take(std::string& text, CharPos caret, const Offer& shown, std::size_t index);

}  // namespace ostrel_core::edit
