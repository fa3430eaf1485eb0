// One file's diff as the views show it: the hunks the git service read, laid out once into the two forms
// the diff page walks, one column (every line under its hunk header) and side by side (the old file on
// the left, the new on the right, removed and added lines paired).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel_core::git {

// One line of a diff.
struct DiffLine {
    enum Origin : std::uint8_t { Context = 0, Added = 1, Removed = 2 };
    std::string text;                     // without its line end
    std::optional<std::uint32_t> old_no;  // the line number in the old file; none for an added line
    std::optional<std::uint32_t> new_no;  // the line number in the new file; none for a removed line
    bool eof = false;                     // the file ends after this line without a line end
    Origin origin = Context;
    friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

// One hunk as read: its header and its lines.
struct Hunk {
    std::string header;
    std::vector<DiffLine> lines;
};

// One row of the one-column layout: a hunk header, a line, or the end-of-file mark after the line before.
struct DiffRow {
    enum Kind : std::uint8_t { Header, Line, Marker };
    Kind kind = Line;
    std::size_t index = 0;  // into `headers` or `lines`
    friend bool operator==(const DiffRow&, const DiffRow&) = default;
};

// One row of the side-by-side layout: a hunk header; a pair of an optional left and an optional right
// line (a context line stands on both sides); or the end-of-file mark of the line above on either side.
struct DiffPair {
    enum Kind : std::uint8_t { Header, Pair, Marker };
    Kind kind = Pair;
    std::size_t header = 0;
    std::optional<std::size_t> left;
    std::optional<std::size_t> right;
    bool left_mark = false;
    bool right_mark = false;
    friend bool operator==(const DiffPair&, const DiffPair&) = default;
};

struct FileDiff {
    // How the file changed as a whole.
    enum Status : std::uint8_t { Added, Deleted, Modified };

    std::vector<std::string> headers;
    std::vector<DiffLine> lines;
    std::vector<DiffRow> rows;
    std::vector<DiffPair> pairs;
    std::size_t widest = 0;        // the most characters in a line's text
    std::uint32_t number = 0;      // the largest line number on either side
    bool binary = false;           // not text: no lines were read
    bool large = false;            // too large to compare: no lines were read
    bool mode = false;             // the file's mode changed
    std::optional<Status> status;  // none when the file did not change

    // Both layouts of the hunks; the flags and the status are left for the reader to set.
    static FileDiff make(std::vector<Hunk> hunks);
};

}  // namespace ostrel_core::git
