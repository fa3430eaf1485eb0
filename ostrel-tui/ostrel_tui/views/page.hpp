// The reading page: the read-only rendering of a note or another file as styled rows, with the items a
// user can select on it (links), its searchable texts with where their bytes are shown, and the map from
// source lines to rows. Page makers build a page from `Piece`s through `wrap` (wrap.hpp) and `Page::add`;
// the main pane draws its rows and marks the hits of `Page::find`. A finished page is never changed.
//
// Columns on a page are byte offsets into a row's text (the concatenation of the row's runs' texts);
// widths on screen are display columns (glyphs.hpp).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "termkit/style.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::git {
struct DiffIndex;
}

namespace ostrel_tui::read {

struct Wrapped;

// One styled run of inline text, optionally part of a link (an index into the page's `links`).
struct Piece {
    std::optional<std::size_t> link;
    std::string text;
    termkit::Style style;
    friend bool operator==(const Piece&, const Piece&) = default;
};

Piece piece(std::string_view text, termkit::Style style, std::optional<std::size_t> link = std::nullopt);

// Display columns of the pieces' texts joined, control characters counted as the spaces they are shown as.
std::size_t pieces_width(std::span<const Piece> pieces);

// A stretch of one row: [start, end) in the row's text.
struct Spot {
    std::size_t row = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Spot&, const Spot&) = default;
};

// A stretch of a searchable text shown on one row: the `len` bytes of the text from `start` are exactly
// the `len` bytes of the row's text from `col`.
struct Seg {
    std::size_t start = 0;
    std::size_t len = 0;
    std::size_t row = 0;
    std::size_t col = 0;
    friend bool operator==(const Seg&, const Seg&) = default;
};

// A searchable text of the page. Its segs ascend by `start` and do not overlap; bytes of the text that
// are not shown (the spaces at a wrap break) have none. A text without segs is never stored.
struct Text {
    std::string text;
    std::vector<Seg> segs;
    friend bool operator==(const Text&, const Text&) = default;
};

// What activating a selectable item opens or does. Copies are deep.
namespace target {
struct Follow {  // a wiki link's or an embed's target as written, heading part included
    std::string link;
    friend bool operator==(const Follow&, const Follow&) = default;
};
struct Web {  // a Markdown link's destination or a link card's address (shown, not opened)
    std::string url;
    friend bool operator==(const Web&, const Web&) = default;
};
struct Task {  // the 0-based source line of a task, toggled in the current file
    std::size_t line = 0;
    friend bool operator==(const Task&, const Task&) = default;
};
struct File {  // a vault file to open
    ostrel_core::paths::Path path;
    friend bool operator==(const File&, const File&) = default;
};
struct Heading {  // a note (vault path bytes) opened at a heading
    std::string note;
    std::string heading;
    friend bool operator==(const Heading&, const Heading&) = default;
};
struct Property {  // a front-matter key whose editor opens for the current file
    std::string key;
    friend bool operator==(const Property&, const Property&) = default;
};
}  // namespace target

using Target =
    std::variant<target::Follow, target::Web, target::Task, target::File, target::Heading, target::Property>;

// One selectable item of the page: a link, an embed, a task box, a property key, a base row.
struct Link {
    std::vector<Spot> spots;  // where it is shown, one per contiguous stretch, in the order laid out
    Target target;
    std::size_t row = 0;  // the row it is first shown on (where n and N scroll to)
    friend bool operator==(const Link&, const Link&) = default;
};

// The first page row of the block that starts at a 0-based source line.
struct LineRow {
    std::size_t line = 0;
    std::size_t row = 0;
    friend bool operator==(const LineRow&, const LineRow&) = default;
};

// One match of a find: one stretch per seg it covers, in seg order, and where it starts. A match that no
// seg shows (it lies in the spaces of a wrap break) has no stretches and sits at the end of the seg before.
struct Hit {
    std::vector<Spot> stretches;
    std::size_t row = 0;
    std::size_t col = 0;
    friend bool operator==(const Hit&, const Hit&) = default;
};

struct Page {
    std::vector<termkit::Line> rows;  // lines with no style or alignment of their own
    std::vector<Link> links;          // in the order they were made (the order of n and N)
    std::vector<LineRow> line_rows;   // one per block drawn from Markdown outside an embed, in block order
    std::vector<Text> texts;          // in the order they were laid out
    std::shared_ptr<const git::DiffIndex> diff;  // only on the page of a file's changes

    // Appends the rows of a wrap below the rows so far, moving its rows, first rows, spots and segs down
    // by that many rows; its text becomes a `Text` when it has segs. The links its pieces name must exist.
    void add(Wrapped wrapped);

    // The matches of `query` (already lower-cased) in the page's texts, compared lower-cased, sorted by
    // (row, col). An empty query has none.
    std::vector<Hit> find(std::string_view query) const;

    // The first broken invariant of the page, or none: every seg's bytes equal the bytes of its row it
    // names and lie on character boundaries; segs ascend without overlapping; every link spot lies inside
    // its row on character boundaries; `line_rows` ascend; no row holds a control character or a byte
    // that is not well-formed UTF-8.
    std::optional<std::string> fault() const;
};

// The hits of the byte ranges [start, end) of a text whose segs (ascending) are `segs`, appended to `out`
// in the order of the ranges.
void add_hits(std::span<const Seg> segs, std::span<const std::pair<std::size_t, std::size_t>> ranges,
              std::vector<Hit>& out);
// Sorts hits stably by (row, col), as `Page::find` gives them.
void sort_hits(std::vector<Hit>& hits);

// The text of a row: its runs' texts joined.
std::string row_text(const termkit::Line& row);

// A find hit's mark on one row: [start, end) of the row's text, and whether it is the current hit's.
struct Mark {
    std::size_t start = 0;
    std::size_t end = 0;
    bool current = false;
    friend bool operator==(const Mark&, const Mark&) = default;
};

// For each page row from `first` up to (not including) `end`, the marks of the hits (sorted by row and
// col) on it, sorted by start; `current` indexes the hits.
std::vector<std::vector<Mark>> marks(std::span<const Hit> hits, std::optional<std::size_t> current,
                                     std::size_t first, std::size_t end);

}  // namespace ostrel_tui::read
