// The file tree of the left sidebar: its visible rows (every folder's subfolders before its files, a closed
// folder's contents left out), its acts, and closing, opening and revealing. The selection is a path, so it
// stays on its entry when rows appear or vanish above it; `tree_top` follows the selection.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "ostrel_core/note/folder.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/side/side.hpp"

namespace ostrel_tui::side {

// The visible rows of the tree as the vault's tree and the closed folders give them now, counted per
// folder rather than built: their number, the rows of a stretch (what a frame shows of a tree of tens of
// thousands of rows) and where an entry's row is. Without a vault it has no rows.
class TreeShape {
  public:
    explicit TreeShape(const App& app);

    std::size_t size() const { return size_; }
    // The rows from `from` on, at most `count` of them.
    std::vector<Row> rows(std::size_t from, std::size_t count) const;
    // The place of the row of the folder or file `path`; none when no visible row is its.
    std::optional<std::size_t> index_of(const Path& path) const;

  private:
    using Folders = std::map<Path, ostrel_core::note::Folder>;
    // The rows a folder's contents take (its open subfolders' contents too).
    std::size_t shown(const ostrel_core::note::Folder& folder);
    void take(const Path& folder, std::size_t depth, std::size_t& skip, std::size_t& left,
              std::vector<Row>& out) const;

    std::shared_ptr<const Folders> tree_;
    const std::set<Path>* closed_ = nullptr;
    std::unordered_map<const ostrel_core::note::Folder*, std::size_t> counts_;
    std::size_t size_ = 0;
};

// The visible rows, built anew at each call; none without a vault.
std::vector<Row> tree_rows(const App& app);

// One act while the file tree has the focus: movements, Left and Right (close, open, to the parent or the
// first entry), Open and OpenNewTab (a folder opens or closes, a file opens and the focus goes to the main
// pane unless the opening failed, `app::run_command`). Afterwards the selection names a real row and is in
// view.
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
