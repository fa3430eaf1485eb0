#include "ostrel_tui/git/history.hpp"

#include <array>

namespace ostrel_tui::git {

namespace history_cpp {

using Entry = ostrel_core::git::Changes::Entry;

// The display group of a change kind: 0 conflicts, 1 changes, 2 added, 3 deleted.
std::size_t group_of(std::uint8_t kind) {
    switch (kind) {
        case 0:
            return 2;
        case 1:
        case 3:
            return 1;
        case 2:
            return 3;
        default:
            return 0;
    }
}

constexpr std::array<std::string_view, 4> kTitles{"Conflicts", "Changes", "Added", "Deleted"};

std::array<std::vector<const Entry*>, 4> groups(const ostrel_core::git::Changes& changes) {
    std::array<std::vector<const Entry*>, 4> g;
    // The entries are kept in path order, so each group is too.
    for (const Entry& e : changes.entries) g[group_of(e.kind)].push_back(&e);
    return g;
}

}  // namespace history_cpp

std::size_t History::entries() const {
    return (uncommitted() ? 1 : 0) + commits.size() + (more == 2 ? 1 : 0);
}

std::optional<Pick> History::go(std::size_t index) const {
    if (!file) return std::nullopt;
    if (uncommitted()) {
        if (index == 0) return Pick{Pick::Uncommitted, *file, {}};
        --index;
    }
    if (index < commits.size()) return Pick{Pick::InCommit, *file, commits[index].id};
    if (index == commits.size() && more == 2) return Pick{Pick::More, *file, {}};
    return std::nullopt;
}

Pick open_change(const ostrel_core::paths::Path& path) {
    return Pick{Pick::Uncommitted, path, {}};
}

std::string_view kind_letter(std::uint8_t kind) {
    return ostrel_core::git::Changes::letter(kind);
}

std::vector<ChangeRow> change_rows(const ostrel_core::git::Changes& changes) {
    std::vector<ChangeRow> rows;
    const auto g = history_cpp::groups(changes);
    for (std::size_t i = 0; i < g.size(); ++i) {
        if (g[i].empty()) continue;
        rows.push_back({history_cpp::kTitles[i], g[i].size(), nullptr});
        for (const auto* e : g[i]) rows.push_back({{}, 0, e});
    }
    return rows;
}

std::vector<const ostrel_core::git::Changes::Entry*> change_order(const ostrel_core::git::Changes& changes) {
    std::vector<const history_cpp::Entry*> out;
    for (const auto& group : history_cpp::groups(changes)) out.insert(out.end(), group.begin(), group.end());
    return out;
}

std::size_t row_of(const ostrel_core::git::Changes& changes, std::size_t pos) {
    std::size_t row = pos, start = 0;
    for (const auto& group : history_cpp::groups(changes)) {
        if (group.empty()) continue;
        if (start <= pos) ++row;
        start += group.size();
    }
    return row;
}

}  // namespace ostrel_tui::git
