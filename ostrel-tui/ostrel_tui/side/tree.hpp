// The file tree of the left sidebar: its visible rows (every folder's subfolders before its files, a closed
// folder's contents left out), its acts, and closing, opening and revealing. The selection is a path, so it
// stays on its entry when rows appear or vanish above it; `tree_top` follows the selection.
#pragma once

#include <vector>

#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/side/side.hpp"

namespace ostrel_tui::side {

// The visible rows, built anew at each call; none without a vault.
std::vector<Row> tree_rows(const App& app);

// One act while the file tree has the focus: movements, Left and Right (close, open, to the parent or the
// first entry), Open and OpenNewTab (a folder opens or closes, a file opens and the focus goes to the main
// pane unless a lasting message came). Afterwards the selection names a real row and is in view.
void tree_act(App& app, const pick::Act& act);

// Selects the visible row at `at` (the last one when there are fewer) and scrolls it into view: the place
// of an entry that went away.
void select_tree_row(App& app, std::size_t at);

// Closes every folder, or opens them all when some are closed; the selection moves to the top-level entry
// that holds it when its own row went out of sight.
void collapse_all(App& app);

// Opens the folders above the current file, shows the file tree with the focus, selects the file's row and
// scrolls it into view; "No file is shown." without a current file.
void reveal(App& app);

}  // namespace ostrel_tui::side
