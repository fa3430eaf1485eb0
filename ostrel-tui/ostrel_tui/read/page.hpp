// The reading page: the read-only rendering of a note or another file as styled rows, with the items a
// user can select on it (links), its searchable texts with where their bytes are shown, and the map from
// source lines to rows. Page makers build a page from `Piece`s through `wrap` (wrap.hpp) and `Page::add`;
// the main pane draws its rows and marks the hits of `Page::find`. A finished page is never changed.
//
// Columns on a page are byte offsets into a row's text (the concatenation of the row's runs' texts);
// widths on screen are display columns (glyphs.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// One run of a page row: the `len` bytes of its rows' shared text from `start`, drawn in `style`. Offsets
// are 32 bits: a page holds less than 4 GiB of text (`RowList::add`), and a long page's runs take less
// memory.
struct Run {
    std::uint32_t start = 0;
    std::uint32_t len = 0;
    termkit::Style style;
    friend bool operator==(const Run&, const Run&) = default;
};

// The rows of a page, kept together: the texts of all rows one after another in one buffer, the runs of
// all rows in one array, and where each row's runs and bytes begin. A row reads as a `termkit::Line` made
// when asked for (with no style or alignment of its own), or as its text and runs without a copy. Rows
// are added at the end, whole (`push_back`) or run by run (`start_row`, then `add`).
class RowList {
  public:
    RowList() = default;
    RowList(std::initializer_list<termkit::Line> lines);  // NOLINT: a list of lines is a list of rows

    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    // A row made as a line; it is a copy, so it is const (assigning to it would change nothing).
    const termkit::Line operator[](std::size_t row) const;
    // The row, or std::out_of_range past the last.
    const termkit::Line at(std::size_t row) const;
    const termkit::Line back() const { return (*this)[size() - 1]; }
    // The row's text: its runs' texts joined.
    std::string_view text(std::size_t row) const;
    std::span<const Run> runs(std::size_t row) const;
    std::string_view text(const Run& run) const { return std::string_view(text_).substr(run.start, run.len); }

    // Appends a row holding the line's spans (its style and alignment are not kept).
    void push_back(const termkit::Line& line);
    template <class... Args>
    void emplace_back(Args&&... args) {
        push_back(termkit::Line(std::forward<Args>(args)...));
    }
    // Appends an empty row; `add` puts runs on it.
    void start_row();
    // Appends a run to the last row (there must be one); with `merge` the text joins the row's last run
    // instead when that is not empty and has the same style. Text that would take the list's text past
    // 4 GiB is left out.
    void add(std::string_view text, termkit::Style style, bool merge = false);
    // Appends the rows of `other` below these.
    void append(const RowList& other);
    void pop_back();
    // Drops rows past `n`, or appends empty rows up to `n`.
    void resize(std::size_t n);
    // Room for at least that many more rows, runs and bytes of text.
    void reserve(std::size_t rows, std::size_t runs, std::size_t bytes);

    class iterator {
      public:
        using value_type = termkit::Line;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const RowList* list, std::size_t row) : list_(list), row_(row) {}
        termkit::Line operator*() const { return (*list_)[row_]; }
        iterator& operator++() {
            ++row_;
            return *this;
        }
        iterator operator++(int) {
            iterator was = *this;
            ++row_;
            return was;
        }
        friend bool operator==(const iterator&, const iterator&) = default;

      private:
        const RowList* list_ = nullptr;
        std::size_t row_ = 0;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

    friend bool operator==(const RowList&, const RowList&) = default;

  private:
    struct At {
        std::uint32_t run = 0;   // the row's first run
        std::uint32_t byte = 0;  // the row's first byte of text
        friend bool operator==(const At&, const At&) = default;
    };
    std::string text_;
    std::vector<Run> runs_;
    std::vector<At> rows_;
};

// What a page shows of a file's lines or table rows when it shows only the first of them: how many it
// shows, how many the file has (of those read, when `read_part`: only the start of the file was read), and
// whether they are rows of a table. Find searches only what is shown, and says so.
struct Part {
    std::size_t shown = 0;
    std::size_t all = 0;
    bool rows = false;
    bool read_part = false;
};

struct Page {
    RowList rows;
    std::vector<Link> links;         // in the order they were made (the order of n and N)
    std::vector<LineRow> line_rows;  // one per block drawn from Markdown outside an embed, in block order
    std::vector<Text> texts;         // in the order they were laid out
    std::shared_ptr<const git::DiffIndex> diff;  // only on the page of a file's changes
    std::optional<Part> part;                    // only on the page of a file shown in part

    // Appends the rows of a wrap below the rows so far, moving its rows, first rows, spots and segs down
    // by that many rows; its text becomes a `Text` when it has segs. The links its pieces name must exist.
    void add(Wrapped wrapped);
    // `add` of the pieces wrapped as `wrap` does, their rows made straight on the page's rows.
    void add_wrap(std::span<const Piece> pieces, std::size_t width, std::span<const termkit::Span> first_lead,
                  std::span<const termkit::Span> continuation_lead);

    // The matches of `query` (already lower-cased) in the page's texts, compared lower-cased, sorted by
    // (row, col). An empty query has none.
    std::vector<Hit> find(std::string_view query) const;

    // The first broken invariant of the page, or none: every seg's bytes equal the bytes of its row it
    // names and lie on character boundaries; segs ascend without overlapping; every link spot lies inside
    // its row on character boundaries; `line_rows` ascend; no row holds a control character or a byte
    // that is not well-formed UTF-8.
    std::optional<std::string> fault() const;

  private:
    // The links, spots and text of a wrap whose rows are on the page from row `top`.
    void place(std::size_t top, Wrapped wrapped);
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
