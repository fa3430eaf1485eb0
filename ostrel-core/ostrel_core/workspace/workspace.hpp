// The workspace of the open vault: the tabs in tab-bar order with the current one, the history of tabs shown,
// the recent files and bookmarks (which span vaults), the folders collapsed in the file tree and the modes
// new tabs open in. Also the session text: the line form in which tabs, their modes, the current tab and the
// collapsed folders are kept between runs. Everything runs on the main thread; nothing here fails.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/bookmarks/bookmark.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/workspace/tab.hpp"

namespace ostrel_core::workspace {

// A path's new path after a move, or none when it does not move.
using PathMap = std::function<std::optional<Path>(const Path&)>;

// Restored tabs with their modes, and the index of the one to make current.
using Restored = std::pair<std::vector<std::pair<Tab, Mode>>, std::size_t>;

struct Workspace {
    std::vector<TabS> tabs;
    std::vector<Tab> history;
    // Full paths (the vault's key path joined with the file's path), newest first, at most 10.
    std::vector<Path> recent;
    bookmarks::Bookmarks bookmarks;
    std::size_t current = 0;
    std::size_t history_at = 0;
    // Vault-relative folders collapsed in the file tree, ordered by components.
    std::set<Path> collapsed;
    // New tabs open in reading mode.
    bool reading = false;
    // New tabs open in source mode when `reading` is off.
    bool source = false;

    // A copy of the current tab; an empty tab when there is none.
    Tab tab() const;
    // The path of the current tab when it shows a vault file.
    std::optional<Path> current_file() const;
    // The mode of a new tab the core opens.
    Mode new_mode() const;

    // Removes and gives the tab at `index` (none, and nothing changes, for an index past the end). The list
    // never stays empty: an empty tab takes the last one's place, in source or live mode by `source` alone.
    // The tab before a closed current tab becomes current (the next one when it was the first).
    std::optional<TabS> take(std::size_t index);
    // Moves the tab at `from` before the tab that was at `to` (`to` equal to the count puts it last); the
    // current tab stays current.
    void move_tab(std::size_t from, std::size_t to);
    // Follows moved files in the tabs and the history (a changes tab at a rev keeps its path), and moved
    // folders in `collapsed`.
    void moved(const PathMap& map);

    // The session text: the current index, one line per tab, one "closed" line per collapsed folder;
    // joined with "\n", without a final line end.
    std::string session() const;
    // The tabs of a session text whose files still exist under `folder`; none when no tab line yields a tab.
    static std::optional<Restored> read_session(std::string_view text, const Path& folder);
    // The collapsed folders of a session text that still exist under `folder`.
    static std::set<Path> read_collapsed(std::string_view text, const Path& folder);
};

}  // namespace ostrel_core::workspace
