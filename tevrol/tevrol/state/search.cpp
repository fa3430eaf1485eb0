/*
 * Searches the text and snapshots it beside the matches; `selected_index` stays untouched.
 */
#include "tevrol/state/search.hpp"

namespace tevrol::state::search {

void SearchState::trigger_search(const Lines& lines) {
    matches = lines.find(pattern);
    searched = lines;
}

}  // namespace tevrol::state::search
