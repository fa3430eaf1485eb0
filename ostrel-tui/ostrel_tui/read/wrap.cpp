/*
 * Wraps styled pieces into rows of a given width. The pieces are joined into one text and split
 * into glyph runs; `wrap_rows` decides where rows break, and `Rows` lays the bytes down and
 * records where links and searchable text land. Glyphs must reach `Rows` in text order, since its
 * piece cursor only moves forward. `Rows` delays both drawing and text copying to merge
 * neighbouring stretches, so `finish` has to run last to write out what is still held.
 */
#include "ostrel_tui/read/wrap.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace ostrel_tui::read {

namespace {

// Accepts only 0x20 to 0x7E. Any byte of a non-ASCII character fails too, which merely costs the
// lead a copy.
bool plain_ascii(std::string_view text) {
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7F) return false;
    }
    return true;
}

// The lead as it may be shown: its runs as they are when they hold nothing a terminal could take for a
// command, else copies passed through `shown` (kept in `store`).
std::span<const termkit::Span> shown_lead(std::span<const termkit::Span> lead,
                                          std::vector<termkit::Span>& store) {
    bool plain = true;
    for (const auto& run : lead) plain = plain && plain_ascii(run.text);
    if (plain) return lead;
    store.assign(lead.begin(), lead.end());
    // The returned span points into `store`, so the caller must keep it alive as long as the lead
    // is used.
    for (auto& run : store) run.text = shown(run.text);
    return store;
}

std::size_t lead_width(std::span<const termkit::Span> lead) {
    std::size_t w = 0;
    for (const auto& run : lead) w += cols(run.text);
    return w;
}

// Bytes and columns are kept apart: "│ " is 2 columns wide but 4 bytes long. Widths decide the
// breaks, bytes give the positions.
std::size_t lead_bytes(std::span<const termkit::Span> lead) {
    std::size_t n = 0;
    for (const auto& run : lead) n += run.text.size();
    return n;
}

}  // namespace

// Rows go to the caller's list when `onto` is given, else into the result. The first lead becomes
// part of the searchable text, with a segment of its own on row 0; continuation leads do not, so
// text that runs over a break is not interrupted by them.
Rows::Rows(std::span<const Piece> pieces, std::string_view joined, std::span<const std::size_t> ends,
           std::span<const termkit::Span> first_lead, std::span<const termkit::Span> continuation_lead,
           RowList* onto)
    : rows_(onto != nullptr ? *onto : out_.lines),
      pieces_(pieces),
      joined_(joined),
      ends_(ends),
      row_width_(lead_width(first_lead)),
      col_(lead_bytes(first_lead)),
      continuation_(continuation_lead),
      continuation_width_(lead_width(continuation_lead)),
      continuation_bytes_(lead_bytes(continuation_lead)) {
    out_.text.reserve(col_ + joined.size());
    rows_.reserve(1, first_lead.size() + pieces.size(), col_ + joined.size());
    rows_.start_row();
    for (const auto& run : first_lead) {
        rows_.add(run.text, run.style);
        out_.text += run.text;
    }
    if (!out_.text.empty()) out_.segs.push_back({0, out_.text.size(), 0, 0});
    // Runs ahead of `out_.text` from here on, because the text itself is appended later in larger
    // stretches.
    text_size_ = out_.text.size();
}

// A glyph belongs to the piece holding its first byte, even if it reaches into the next one.
// Pieces ending at or before that byte, empty ones included, are passed over.
void Rows::put(const Glyph& glyph, bool register_links) {
    while (piece_ < ends_.size() && ends_[piece_] <= glyph.start) ++piece_;
    assert(piece_ < pieces_.size());
    lay(glyph.start, glyph.end, piece_, register_links);
    row_width_ += glyph.width;
}

void Rows::put_run(std::size_t start, std::size_t end, bool register_links) {
    row_width_ += end - start;
    // Each byte is a glyph of its own: the run splits where a piece ends.
    while (start < end) {
        while (piece_ < ends_.size() && ends_[piece_] <= start) ++piece_;
        assert(piece_ < pieces_.size());
        // With pieces ending at 3 and 8, a run from 1 to 6 is laid as 1 to 3 and 3 to 6.
        const std::size_t stop = std::min(end, ends_[piece_]);
        lay(start, stop, piece_, register_links);
        start = stop;
    }
}

// Holds a stretch back and grows it while the same piece goes on without a gap, so a word laid in
// parts is added to the row as one run.
void Rows::lay(std::size_t start, std::size_t end, std::size_t piece, bool register_links) {
    if (held_.to > held_.from && held_.piece == piece && held_.to == start) {
        held_.to = end;
        held_.register_links = held_.register_links || register_links;
        return;
    }
    lay_held();
    held_ = {start, end, piece, register_links};
}

void Rows::lay_held() {
    if (held_.to > held_.from) lay_now(held_.from, held_.to, pieces_[held_.piece], held_.register_links);
    // Marks the held stretch as empty, so a second call lays nothing.
    held_.from = held_.to;
}

void Rows::lay_now(std::size_t start, std::size_t end, const Piece& p, bool register_links) {
    const std::size_t bytes = end - start;
    if (p.link) {
        const std::size_t link = *p.link;
        // Comparing with the last link first saves the lookup for the common case of one link over
        // many stretches.
        if (register_links && last_link_ != link) {
            last_link_ = link;
            if (!registered(link)) out_.firsts.push_back({link, row_});
        }
        // Grows the link's last spot when this stretch touches it on the same row; otherwise a
        // link gets one more spot, as after a row break.
        if (!out_.spots.empty() && out_.spots.back().link == link && out_.spots.back().row == row_ &&
            out_.spots.back().end == col_) {
            out_.spots.back().end += bytes;
        } else {
            out_.spots.push_back({link, row_, col_, col_ + bytes});
        }
    }

    rows_.add(joined_.substr(start, bytes), p.style, true);

    // A segment grows only when text, row and column all continue. Spaces skipped at a break move
    // the text on without a segment, so the next word starts a new one.
    if (!out_.segs.empty() && out_.segs.back().row == row_ &&
        out_.segs.back().start + out_.segs.back().len == text_size_ &&
        out_.segs.back().col + out_.segs.back().len == col_) {
        out_.segs.back().len += bytes;
    } else {
        out_.segs.push_back({text_size_, bytes, row_, col_});
    }

    // Comes after the segment is recorded, which needs the text size from before this stretch.
    keep_text(start, end);
    col_ += bytes;
}

// Only notes the range while it continues the pending one; a gap writes out the old range first.
void Rows::keep_text(std::size_t start, std::size_t end) {
    if (start != pending_to_) {
        flush_text();
        pending_from_ = start;
    }
    pending_to_ = end;
    text_size_ += end - start;
}

void Rows::flush_text() {
    out_.text.append(joined_.substr(pending_from_, pending_to_ - pending_from_));
    pending_from_ = pending_to_;
}

// Tells whether the link already has its first row, and adds it to the set once that is in use.
// The caller must then push it to `firsts`, which keeps both in step. The set is filled when a new
// link meets 16 known ones.
bool Rows::registered(std::size_t link) {
    // The links registered are those of `firsts`; a wrap mostly meets a few, and a set is made only
    // when it meets many.
    constexpr std::size_t few = 16;
    if (out_.firsts.size() <= few) {
        for (const WrapFirst& f : out_.firsts) {
            if (f.link == link) return true;
        }
        if (out_.firsts.size() < few) return false;
        for (const WrapFirst& f : out_.firsts) registered_.insert(f.link);
    }
    return !registered_.insert(link).second;
}

void Rows::break_row() {
    // The held stretch belongs to the old row and must be laid before row and column change.
    lay_held();
    ++row_;
    rows_.start_row();
    for (const auto& run : continuation_) rows_.add(run.text, run.style);
    row_width_ = continuation_width_;
    col_ = continuation_bytes_;
}

// Keeps spaces in the searchable text that no row shows, so "foo bar" is still found when the row
// breaks between the words.
void Rows::skip(std::size_t start, std::size_t end) {
    lay_held();
    keep_text(start, end);
}

Wrapped Rows::finish() && {
    lay_held();
    flush_text();
    return std::move(out_);
}

namespace {

// `wrap`, the rows going onto `onto` when given.
Wrapped wrap_rows(RowList* onto, std::span<const Piece> pieces, std::size_t width,
                  std::span<const termkit::Span> first_lead,
                  std::span<const termkit::Span> continuation_lead) {
    // Scratch space kept from wrap to wrap: a page wraps every block of a note in turn, on one thread.
    thread_local std::string joined;
    thread_local std::vector<std::size_t> ends;
    thread_local std::vector<GlyphRun> gs;
    joined.clear();
    ends.clear();
    gs.clear();
    // `ends` holds where each piece stops in the joined text: "ab", "" and "cd" give 2, 2, 4.
    for (const Piece& p : pieces) {
        shown_into(joined, p.text);
        ends.push_back(joined.size());
    }
    // Splitting the joined text rather than each piece keeps a word whole when its style changes
    // midway.
    glyph_runs_into(gs, joined);

    std::vector<termkit::Span> first_store;
    std::vector<termkit::Span> continuation_store;
    Rows rows(pieces, joined, ends, shown_lead(first_lead, first_store),
              shown_lead(continuation_lead, continuation_store), onto);
    const auto lay = [&](const GlyphRun& g, bool register_links) {
        if (g.kind == GlyphRun::Kind::cluster) {
            rows.put({g.start, g.end, g.width}, register_links);
        } else {
            rows.put_run(g.start, g.end, register_links);
        }
    };

    bool has_word = false;  // the current row holds a word glyph of this wrap
    std::size_t i = 0;
    const std::size_t n = gs.size();
    while (i < n) {
        // Spaces before the word: pending only after a word on this row, always dropped at the end.
        std::size_t spaces = i;
        std::size_t space_width = 0;  // a space is one column
        while (i < n && gs[i].kind == GlyphRun::Kind::spaces) space_width += gs[i++].width;
        // Spaces at the very end reach neither the rows nor the text.
        if (i == n) break;
        // True only before the first word: spaces that open the text are dropped altogether.
        if (!has_word) {
            spaces = i;
            space_width = 0;
        }
        std::size_t word_end = i;
        std::size_t word_width = 0;
        while (word_end < n && gs[word_end].kind != GlyphRun::Kind::spaces)
            word_width += gs[word_end++].width;

        // With width 10 and "hello" on the row, a space and "world" would make 11 and break, while
        // "wide" makes 10 and stays.
        if (has_word && word_width + space_width + rows.row_width() > width) {
            rows.break_row();
            for (std::size_t k = spaces; k < i; ++k) rows.skip(gs[k].start, gs[k].end);
            has_word = false;
        } else {
            // Spaces do not register a link, so its first row is that of its first word glyph.
            for (std::size_t k = spaces; k < i; ++k) lay(gs[k], false);
        }

        if (rows.row_width() + word_width <= width) {
            for (std::size_t k = i; k < word_end; ++k) lay(gs[k], true);
            has_word = true;
            i = word_end;
            continue;
        }
        // A word wider than the room: its first glyph stays on this row, and a row breaks before each
        // glyph that would pass the width.
        bool first = true;
        // Such a word always starts on a row with no other word, since the test above has broken
        // the row if there was one. With width 5 and no lead, "abcdefgh" becomes "abcde" and
        // "fgh".
        for (std::size_t k = i; k < word_end; ++k) {
            const GlyphRun& g = gs[k];
            if (g.kind == GlyphRun::Kind::cluster) {
                if (!first && rows.row_width() + g.width > width) rows.break_row();
                rows.put({g.start, g.end, g.width}, true);
                first = false;
                continue;
            }
            for (std::size_t at = g.start; at < g.end;) {
                if (!first && rows.row_width() + 1 > width) rows.break_row();
                first = false;
                // At least 1, so that the loop moves on even when the lead alone fills the width.
                const std::size_t room = width > rows.row_width() ? width - rows.row_width() : 1;
                const std::size_t to = at + std::min(room, g.end - at);
                rows.put_run(at, to, true);
                at = to;
            }
        }
        has_word = true;
        i = word_end;
    }
    Wrapped out = std::move(rows).finish();
    // Runs after `finish`, as `Rows` reads `joined` until then. The swaps give the memory back,
    // which clear() would not.
    if (gs.capacity() > (1u << 16)) {  // a huge paragraph's scratch is not kept for the next one
        std::vector<GlyphRun>().swap(gs);
        std::vector<std::size_t>().swap(ends);
        std::string().swap(joined);
    }
    return out;
}

}  // namespace

Wrapped wrap(std::span<const Piece> pieces, std::size_t width, std::span<const termkit::Span> first_lead,
             std::span<const termkit::Span> continuation_lead) {
    return wrap_rows(nullptr, pieces, width, first_lead, continuation_lead);
}

// The rows go straight onto `rows`, so the `lines` of the result stay empty; it carries the text,
// links and segments.
Wrapped wrap_onto(RowList& rows, std::span<const Piece> pieces, std::size_t width,
                  std::span<const termkit::Span> first_lead,
                  std::span<const termkit::Span> continuation_lead) {
    return wrap_rows(&rows, pieces, width, first_lead, continuation_lead);
}

}  // namespace ostrel_tui::read
