// The find line of a note's (or a text file's) reading page: opening it (a reopening on the same note keeps
// the query, ready to be typed over), the hits of its query on the page, the current hit after each change of
// the query, moving between hits, closing it, and scrolling the page so that a hit shows with some of the
// rows above it. The App keeps one find state; it belongs to the screen only while the note it was opened on
// is shown for reading (`app::find_of`), and stays hidden, not dropped, while another tab or the editor is
// shown.
#pragma once

#include <cstddef>

#include "ostrel_tui/app/found.hpp"
#include "ostrel_tui/views/states.hpp"

namespace ostrel_tui::pick {
struct Act;
}

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::reading {

using app::App;
using ostrel_core::paths::Path;

// The hits of the find's query on the current page, sorted; none without a find, a query or a page. Kept
// per page and query.
app::Hits find_hits(App& app);

// The kept hits of the find's query on the current page, looked for first when the query or the page
// changed; none without a find, a query or a page. What the find line and the frame use: a hit is made in
// full only when asked for.
const app::Found* find_found(App& app);

// Opens the find line on the note or text file of the current tab, with the focus on the main pane;
// "Open a note first." on any other tab. While the tab shows its editor, the editor's own search starts
// instead.
void open_find(App& app);

// After each change of the query: the current hit becomes the first one at or below the page's top row
// (the first hit when none is) and is scrolled into view.
void find_typed(App& app);

// The find line's actions: FindNext and FindPrev move the current hit round the hits and show it,
// PageUp and PageDown scroll the page, Close drops the find state. Others are ignored.
void find_act(App& app, const pick::Act& act);

// Scrolls the current page as little as needed to show rows [first, last], keeping a third of the page
// height above `first` where it can; nothing when they show already or there is no page.
void show_rows(App& app, std::size_t first, std::size_t last);

}  // namespace ostrel_tui::reading
