/*
 * Keeps the tab list and the `current` index in step while tabs are closed, reordered or renamed
 * by moves. `take` and `move_tab` change the list first and then correct the index, so that it
 * goes on naming the same tab where that tab still exists.
 */
#include "ostrel_core/workspace/workspace.hpp"

#include <algorithm>

namespace ostrel_core::workspace {

Tab Workspace::tab() const {
    return current < tabs.size() ? tabs[current].tab : Tab{};
}

std::optional<Path> Workspace::current_file() const {
    if (current >= tabs.size() || !tabs[current].tab.is_file()) return std::nullopt;
    return tabs[current].tab.path;
}

Mode Workspace::new_mode() const {
    if (reading) return Mode::Reading;
    return source ? Mode::Source : Mode::Live;
}

std::optional<TabS> Workspace::take(std::size_t index) {
    if (index >= tabs.size()) return std::nullopt;
    TabS taken = std::move(tabs[index]);
    tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(index));
    if (tabs.empty()) tabs.push_back(TabS::make(Tab{}, source ? Mode::Source : Mode::Live));
    // With current 2, taking tab 0 gives 1, the same tab as before; taking tab 2 also gives 1, its
    // left neighbour.
    if (current >= index && current > 0) --current;
    current = std::min(current, tabs.size() - 1);
    return taken;
}

void Workspace::move_tab(std::size_t from, std::size_t to) {
    if (from >= tabs.size() || to > tabs.size()) return;
    // `to` counts places before the removal, and those after `from` slide down by one. Moving 0 to
    // 2 in A B C thus inserts at 1 and gives B A C.
    if (from < to) --to;
    if (to == from) return;
    TabS moving = std::move(tabs[from]);
    tabs.erase(tabs.begin() + static_cast<std::ptrdiff_t>(from));
    tabs.insert(tabs.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
    if (from == current) {
        // From here `to` is the corrected place, so the comparisons below tell whether the moved
        // tab crossed the current one.
        current = to;
    } else if (from < current && to >= current) {
        --current;
    } else if (to <= current && current < from) {
        ++current;
    }
}

void Workspace::moved(const PathMap& map) {
    auto follow = [&](Tab& tab) {
        if (!tab.follows_moves()) return;
        if (auto to = map(tab.path)) tab.path = std::move(*to);
    };
    for (TabS& t : tabs) follow(t.tab);
    for (Tab& t : history) follow(t);
    // Set elements cannot be changed in place, so the set is built anew; folders that map to the
    // same path become one.
    std::set<Path> folders;
    for (const Path& folder : collapsed) {
        auto to = map(folder);
        folders.insert(to ? std::move(*to) : folder);
    }
    collapsed = std::move(folders);
}

}  // namespace ostrel_core::workspace
