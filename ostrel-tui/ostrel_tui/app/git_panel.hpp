// The App's side of the git views: the History view's content and the Git view's lines for the file and
// repository shown, the entries a selection counts, picking an entry, the diff page of a "Changes of a
// file" tab and its rows drawn on demand, and the tick's requests to the git service (the diff of the
// tab shown, the diffs to keep, the history of the file shown). Without a git service the views show the
// state of a repository being read.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/app/page_makers.hpp"
#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/git/history.hpp"
#include "ostrel_tui/git/panel.hpp"
#include "ostrel_tui/read/page.hpp"
#include "termkit/rect.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::app {

class App;

// The History view's content, every text wrapped to `width` (the largest number: not wrapped).
git::History git_history(const App& app, std::size_t width);
// The Git view's lines for the selected entry and the view's size, with its total rows and first row.
git::GitLines git_lines(const App& app, std::size_t selected, std::size_t width, std::size_t height);
// Whether the agent is ready and the conflicts of a merge include files it may read and edit.
bool git_agent_can_help(const App& app);
// The selectable entries of the git view shown: History entries, or the changed files.
std::size_t git_entries(const App& app);
// The changed file selected in the Git view (the selection capped at the last file, in the change list's
// display order); none in any other view, without a read repository or without changed files.
std::optional<ostrel_core::paths::Path> git_selected(const App& app);

// Picks the entry at the right sidebar's selection in the Git or History view: opens the file's changes
// (in a new tab when asked), reads more history, or, in a folder that is no repository, makes one.
void git_pick(App& app, bool new_tab);
// Opens what a pick names.
void take_pick(App& app, const git::Pick& pick, bool new_tab);

// Draws the Git or History view of the right sidebar.
void draw_git(App& app, draw::Frame& frame, termkit::Rect area, bool focused);

// The page of a "Changes of a file" tab.
read::Page diff_page(const PageRequest& req);
// The rows [first, end) of a diff page as the git service's diff draws them now; empty without a page
// that shows a diff.
std::function<std::vector<termkit::Line>(std::size_t first, std::size_t end)> diff_rows(
    const App& app, std::shared_ptr<const read::Page> page);

// The git service's revision (0 without one): the page key of a file's changes and the redraw follow it.
std::uint64_t git_rev(const App& app);

// The tick's requests to the git service: the diff of the changes tab shown when it is due, the list of
// diffs to keep when the changes tabs changed, the history of the file shown when the History view is on
// screen and it is due.
void git_tick(App& app);

}  // namespace ostrel_tui::app
