// Word wrapping of styled pieces into reading rows. Besides the rows, a wrap records where each link and
// each byte of the text ends up, so that links can be selected and the text found on the rows it was
// wrapped onto:
//
//     Wrapped w = wrap(pieces, width, first_lead, continuation_lead);
//     page.add(std::move(w));
//
// Rows within a wrap count from 0; `Page::add` moves them to page rows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "ostrel_tui/read/glyphs.hpp"
#include "ostrel_tui/read/page.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::read {

// The row on which a link's first word glyph was put.
struct WrapFirst {
    std::size_t link = 0;
    std::size_t row = 0;
    friend bool operator==(const WrapFirst&, const WrapFirst&) = default;
};

// A contiguous stretch of a link on one row: [start, end) of the row's text.
struct WrapSpot {
    std::size_t link = 0;
    std::size_t row = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const WrapSpot&, const WrapSpot&) = default;
};

struct Wrapped {
    RowList lines;                  // at least one, unless they went onto other rows (`wrap_onto`)
    std::vector<WrapFirst> firsts;  // one per link, in the order first met
    std::vector<WrapSpot> spots;
    // The first lead's text, then the pieces' texts as shown, without the spaces dropped at the start and
    // the end; spaces at a break are in it, though no seg shows them (so a find can cross the break).
    std::string text;
    std::vector<Seg> segs;
};

// The pieces word-wrapped to `width` display columns. The first row starts with `first_lead`, every
// further one with `continuation_lead` (both count against the width; only the first is in `text`).
// Control characters become spaces before the text is cut into clusters. Rows never start with the
// text's own spaces; a word wider than a row is cut between clusters; the first glyph of a word always
// goes on the current row, so a glyph wider than the width gets a row of its own (width 0 gives one
// glyph per row).
Wrapped wrap(std::span<const Piece> pieces, std::size_t width, std::span<const termkit::Span> first_lead,
             std::span<const termkit::Span> continuation_lead);
// `wrap` with the rows appended to `rows` instead of `lines` (left empty); rows in the result still count
// from the first one appended.
Wrapped wrap_onto(RowList& rows, std::span<const Piece> pieces, std::size_t width,
                  std::span<const termkit::Span> first_lead,
                  std::span<const termkit::Span> continuation_lead);

// The working state of one `wrap`: the rows so far and the current row, the text and its segs, the
// links' first rows and spots. Glyphs go onto the current row with `put` (or runs of one-byte glyphs with
// `put_run`); consecutive glyphs merge into one run, one seg and one spot wherever style, link and place
// allow, so laying a run at once or glyph by glyph gives the same result.
class Rows {
  public:
    // `joined` is the pieces' texts as shown, one after another; `ends` the byte offset in it where each
    // piece ends. The leads must be shown text already. Everything given must outlive the `Rows`.
    // The rows go onto `onto`, else onto the result's `lines`.
    Rows(std::span<const Piece> pieces, std::string_view joined, std::span<const std::size_t> ends,
         std::span<const termkit::Span> first_lead, std::span<const termkit::Span> continuation_lead,
         RowList* onto = nullptr);

    // Lays one glyph of the joined text on the current row, in the style and link of the piece it starts
    // in; `register_links` makes it count for the first row of its link (spaces do not). Glyphs must come
    // in order.
    void put(const Glyph& glyph, bool register_links);
    // Lays bytes [start, end) of the joined text, each a glyph one column wide, as `put` of each in turn
    // would.
    void put_run(std::size_t start, std::size_t end, bool register_links);
    // Finishes the current row and starts one with the continuation lead.
    void break_row();
    // Appends joined text that is not shown (the spaces at a break) to `text`.
    void skip(std::size_t start, std::size_t end);
    // Display columns of the current row.
    std::size_t row_width() const { return row_width_; }

    // The result; the current row is finished too.
    Wrapped finish() &&;

  private:
    // Lays bytes [start, end) of the joined text on the current row in the style and link of piece
    // `piece`. Bytes that continue the held stretch in the same piece join it: a stretch is laid once,
    // when something else comes, as laying its parts in turn would lay them.
    void lay(std::size_t start, std::size_t end, std::size_t piece, bool register_links);
    void lay_held();
    void lay_now(std::size_t start, std::size_t end, const Piece& p, bool register_links);
    // Adds bytes [start, end) of the joined text to `text`. A stretch that continues the one before is
    // copied with it, once, when a stretch that does not continue it comes or the wrap finishes.
    void keep_text(std::size_t start, std::size_t end);
    void flush_text();
    // Whether the link was registered before; registers it.
    bool registered(std::size_t link);

    std::optional<std::size_t> last_link_;
    std::size_t row_ = 0;
    Wrapped out_;
    RowList& rows_;
    std::span<const Piece> pieces_;
    std::string_view joined_;
    std::span<const std::size_t> ends_;
    std::unordered_set<std::size_t> registered_;
    std::size_t piece_ = 0;
    std::size_t row_width_ = 0;
    std::size_t col_ = 0;
    struct Held {
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t piece = 0;
        bool register_links = false;
    };
    Held held_;                     // the stretch not yet laid (none when empty)
    std::size_t text_size_ = 0;     // the size of `text` with the stretch not yet copied
    std::size_t pending_from_ = 0;  // the stretch of joined text not yet copied to `text`
    std::size_t pending_to_ = 0;
    std::span<const termkit::Span> continuation_;
    std::size_t continuation_width_ = 0;
    std::size_t continuation_bytes_ = 0;
};

}  // namespace ostrel_tui::read
