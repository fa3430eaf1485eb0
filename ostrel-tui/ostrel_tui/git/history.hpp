// The History view's content for the file shown, what picking one of its entries or a changed file of the
// Git view opens, and the change list of the Git view in its display order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/git/summary.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::git {

// What picking an entry of the git views opens: the uncommitted changes of a file, the changes of a file
// in a commit, or more of the history.
struct Pick {
    enum Kind : std::uint8_t { Uncommitted, InCommit, More };
    Kind kind = Uncommitted;
    ostrel_core::paths::Path path;
    std::string commit;  // InCommit: the commit's full id
    friend bool operator==(const Pick&, const Pick&) = default;
};

// The History view's content: its head lines, the file (none when no file is shown), the commits (a view
// of the git service's list, valid while it holds it), whether more is being read (1) or can be read (2),
// and the change kind of the file's uncommitted changes (`Changes::unchanged` for none).
struct History {
    std::vector<ostrel_core::git::StatusLine> lines;
    std::optional<ostrel_core::paths::Path> file;
    std::span<const ostrel_core::git::Commit> commits;
    std::uint8_t more = 0;
    std::uint8_t kind = ostrel_core::git::Changes::unchanged;

    bool uncommitted() const { return kind != ostrel_core::git::Changes::unchanged; }
    // The entries: the uncommitted one, one per commit, and "Show more" when more can be read.
    std::size_t entries() const;
    // What picking entry `index` opens; none without a file or past the entries.
    std::optional<Pick> go(std::size_t index) const;
};

// The uncommitted changes of a changed file picked in the Git view.
Pick open_change(const ostrel_core::paths::Path& path);

// The letter of a change kind: A, M, D, R, or ! for a conflict.
std::string_view kind_letter(std::uint8_t kind);

// One row of the Git view's change list: a group heading ("Conflicts", "Changes", "Added", "Deleted",
// untranslated, with the number of files in it) or a changed file.
struct ChangeRow {
    std::string_view title;
    std::size_t count = 0;
    const ostrel_core::git::Changes::Entry* file = nullptr;
};

// The change list's rows [first, end): conflicts, changes (modified and renamed), added, deleted, each group
// in path order under its heading; empty groups have none. Only the rows asked for are made, so a frame
// pays for the rows on screen and one pass over the files.
std::vector<ChangeRow> change_rows(const ostrel_core::git::Changes& changes, std::size_t first = 0,
                                   std::size_t end = static_cast<std::size_t>(-1));
// The number of rows of the change list: the files and one heading for each group that has files.
std::size_t change_row_count(const ostrel_core::git::Changes& changes);
// The changed file at position `pos` of the display order; none past the last.
const ostrel_core::git::Changes::Entry* change_at(const ostrel_core::git::Changes& changes, std::size_t pos);
// The row of the file at position `pos` of the display order.
std::size_t row_of(const ostrel_core::git::Changes& changes, std::size_t pos);

}  // namespace ostrel_tui::git
