// The rows of the recovery view's snapshot pane: a snapshot's lines, or what changed between it and the
// file now, broken into rows of the pane's width. Each row says whether it shows the snapshot's own text;
// only such rows, drawn whole, make a snapshot count as seen (lines only in the file now never do).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_tui/views/rec.hpp"
#include "termkit/style.hpp"

namespace ostrel_tui::draw {

// What the snapshot is compared with: nothing to compare with (no destination), a destination that
// cannot be read, a note's text, a file's text, or a destination that is not there.
struct TextNow {
    enum class Kind : std::uint8_t { NoDest, Unreadable, Note, File, Missing };
    Kind kind = Kind::NoDest;
    std::string text;  // Note and File
};

struct RecRowsIn {
    // The entry's snapshots were kept under a name that more than one file can have; it has this many.
    bool unclear = false;
    std::size_t candidates = 0;
    // The destination as text; none when there is none.
    std::optional<std::string> dest;
    std::int64_t time = 0;
    const views::SnapResult* snap = nullptr;
    // None: the snapshot alone is shown.
    std::optional<TextNow> now;
    std::size_t width = 1;
    bool colours = true;
};

// The snapshot pane's rows and their own-text flags.
views::RecRows recovery_rows(const RecRowsIn& in);

// Adds one text as rows of at most `width` columns: tabs as four blanks, control characters as blanks;
// broken after the row's last blank when it has one, else before the cluster that does not fit; the first
// row starts with the prefix and the others with as many blanks. A row counts as own text when `own` is
// set, it holds a visible character and it fits the width whole.
void add_rows(views::RecRows& out, std::string_view text, std::string_view prefix,
              const termkit::Style& style, bool own, std::size_t width);

// The text with every "{}" replaced by the snapshot's time.
std::string with_time(std::string_view text, std::int64_t time);
// The message for a snapshot that could not be read, with the error's text in parentheses.
std::string unreadable_snapshot(std::int64_t time, std::string_view error);

}  // namespace ostrel_tui::draw
