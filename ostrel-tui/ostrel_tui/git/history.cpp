/*
 * Lays out the changed files under group headings and maps list positions to files, rows and
 * commits. Two countings meet here: a row counts headings, a position counts files only. The
 * change functions all start from counts and take the groups in the order of group_of, leaving
 * empty ones out; they must keep agreeing on this, or the selection would point at another file
 * than the one shown. Nothing is cached, so each call goes through the entries again.
 */
#include "ostrel_tui/git/history.hpp"

#include <algorithm>
#include <array>

namespace ostrel_tui::git {

namespace history_cpp {

using Entry = ostrel_core::git::Changes::Entry;

// The display group of a change kind: 0 conflicts, 1 changes, 2 added, 3 deleted.
std::size_t group_of(std::uint8_t kind) {
    // Any kind not listed falls into group 0, so it is shown at the top instead of being lost. The
    // result indexes kTitles and Counts and must stay below 4.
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

using Counts = std::array<std::size_t, 4>;

// The number of files in each group.
Counts counts(const ostrel_core::git::Changes& changes) {
    Counts n{};
    for (const Entry& e : changes.entries) ++n[group_of(e.kind)];
    return n;
}

}  // namespace history_cpp

// Must agree with go, which gives a Pick for exactly these indexes when a file is set.
std::size_t History::entries() const {
    return (uncommitted() ? 1 : 0) + commits.size() + (more == 2 ? 1 : 0);
}

// With uncommitted changes, 3 commits and more == 2 there are 5 entries: 0 is the uncommitted one,
// 1 to 3 are the commits and 4 is More.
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

std::vector<ChangeRow> change_rows(const ostrel_core::git::Changes& changes, std::size_t first,
                                   std::size_t end) {
    using namespace history_cpp;
    const Counts n = counts(changes);
    // The row of each group's heading; its files follow it in path order, as the entries are kept.
    Counts head{};
    // Counts {0, 2, 1, 0} put the "Changes" heading on row 0, "Added" on row 3 and make 5 rows in
    // total.
    std::size_t total = 0;
    for (std::size_t g = 0; g < n.size(); ++g) {
        head[g] = total;
        if (n[g] != 0) total += n[g] + 1;
    }
    end = std::min(end, total);
    if (first >= end) return {};
    std::vector<ChangeRow> rows(end - first);
    for (std::size_t g = 0; g < n.size(); ++g)
        if (n[g] != 0 && head[g] >= first && head[g] < end)
            rows[head[g] - first] = {kTitles[g], n[g], nullptr};
    Counts seen{};
    for (const Entry& e : changes.entries) {
        const std::size_t g = group_of(e.kind);
        // seen advances for files outside the range too, or those inside would land on the wrong
        // rows.
        const std::size_t r = head[g] + 1 + seen[g]++;
        // The row points into changes.entries, so it holds only while that list is left unchanged.
        if (r >= first && r < end) rows[r - first].file = &e;
    }
    return rows;
}

std::size_t change_row_count(const ostrel_core::git::Changes& changes) {
    std::size_t rows = 0;
    for (const std::size_t k : history_cpp::counts(changes))
        if (k != 0) rows += k + 1;
    return rows;
}

const ostrel_core::git::Changes::Entry* change_at(const ostrel_core::git::Changes& changes, std::size_t pos) {
    using namespace history_cpp;
    const Counts n = counts(changes);
    // Skips whole groups until pos is the place within its own: with {0, 2, 1, 0}, position 2
    // becomes file 0 of group 2.
    std::size_t g = 0;
    while (g < n.size() && pos >= n[g]) pos -= n[g++];
    if (g == n.size()) return nullptr;
    for (const Entry& e : changes.entries)
        if (group_of(e.kind) == g && pos-- == 0) return &e;
    return nullptr;
}

// Adds one row for each heading at or above the file: with {0, 2, 1, 0}, position 2 passes two
// headings and gives row 4.
std::size_t row_of(const ostrel_core::git::Changes& changes, std::size_t pos) {
    std::size_t row = pos, start = 0;
    for (const std::size_t k : history_cpp::counts(changes)) {
        if (k == 0) continue;
        if (start <= pos) ++row;
        start += k;
    }
    return row;
}

}  // namespace ostrel_tui::git
