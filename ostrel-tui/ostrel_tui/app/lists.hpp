// The lengths of the side lists that the App keeps a selection in, and the clamps that keep each
// selection on a row its list still has: after the effects of a core call, after a new size, and when a
// list comes on screen. The rows themselves are made by the lists' own folders (right/, side/), which
// count their destinations the same way.
#pragma once

#include <cstddef>

namespace ostrel_core::note {
struct Note;
}
namespace ostrel_core::vault {
struct LineHits;
}

namespace ostrel_tui::app {

class App;

// The note of the current tab when it is a note tab and the vault has the note.
const ostrel_core::note::Note* shown_note(const App& app);

// How many rows of the right sidebar's current list view have a destination (the rows' `gos`), without
// making the rows; 0 for the git and history views.
std::size_t right_count(const App& app);

// The number of entries that can be selected in the right sidebar's current view: the changed files in
// the git view (0 until the git service read the state, and without one), the rows with a destination in
// the four list views. The history view has none until the git panel counts its entries.
std::size_t right_len(const App& app);

// Caps the selection to the current view when the right sidebar is shown and has an area on screen.
void clamp_right(App& app);

// The number of matching lines a search result shows before the count of the others.
inline constexpr std::size_t search_shown_lines = 3;

// The number of search rows with a destination: each note found and its lines shown.
std::size_t search_targets(const ostrel_core::vault::LineHits& hits);
// The same for the search field's text lower-cased; 0 for an empty query.
std::size_t search_targets(const App& app);

// Caps the selection at the last result when the search view is on screen.
void clamp_search(App& app);

}  // namespace ostrel_tui::app
