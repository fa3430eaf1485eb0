// The incremental search of an editor: the pattern as typed and the matches in the text.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tevrol/lines.hpp"

namespace tevrol::state::search {

struct SearchState {
    // Index into `matches` of the match the cursor was last put on.
    std::optional<std::size_t> selected_index;
    std::u32string pattern;
    // The start of every match, in text order.
    std::vector<Position> matches;
    // Where the search began: the first match is looked for from here, and StopSearch returns here.
    Position start_cursor;
    // The text `matches` were found in; a text changed since then is searched again before n and N.
    Lines searched;

    void push_char(char32_t c) { pattern.push_back(c); }
    void trigger_search(const Lines& lines);
};

}  // namespace tevrol::state::search

namespace tevrol::state {
using search::SearchState;
}
