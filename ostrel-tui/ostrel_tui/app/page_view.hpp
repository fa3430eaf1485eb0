// How the current tab's reading page sits in the main pane: the view each tab keeps (its top row and
// selection, in the App's `views`), the rows the pane shows of it, the find line's state when it belongs to
// the page shown, and scrolling to a source line. The reading page's handlers (reading/) move the view; the
// App itself scrolls it when a command opens a note at a line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ostrel_tui/views/states.hpp"

namespace ostrel_core::workspace {
struct Tab;
struct TabS;
}  // namespace ostrel_core::workspace

namespace ostrel_tui::read {
struct Page;
}

namespace ostrel_tui::app {

class App;
struct View;

// The current tab; none without tabs.
const ostrel_core::workspace::TabS* current_tab(const App& app);

// The view the App keeps for the tab, made at the page's top when it has none or kept one for what the
// tab showed before.
View& tab_view(App& app, const ostrel_core::workspace::TabS& tab);

// Whether the find line can be opened on a tab: a note, or a text file, whose page is read.
bool findable(const ostrel_core::workspace::Tab& tab);

// The find state when it belongs to the tab shown: the current tab shows the note or text file it was
// opened on, for reading; none otherwise.
const views::Find* find_of(const App& app);

// The page rows the main pane shows of the current tab: the main area's height, less 2 for the
// unreadable-file banner and 1 for an open find line, at least 1; 1 when the terminal is too small.
std::size_t visible_rows(const App& app);

// After the chat page of the current tab was built again: a view that was at the end of the page stays
// at its end, and a question the agent puts anew is brought into view (its start, when all of it does not
// fit); a view scrolled up otherwise stays where it is.
void follow_chat(App& app, const read::Page& page);

// Scrolls the current tab's page so that the block of the source line (the last block starting at or
// before it) is at the top, as far as the page's length allows; nothing without a page.
void show_page_line(App& app, std::uint64_t line);

}  // namespace ostrel_tui::app
