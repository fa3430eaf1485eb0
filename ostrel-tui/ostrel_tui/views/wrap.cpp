/*
 * Breaks styled pieces into rows for a given width and records the searchable text, the segs tying
 * its bytes to rows, and the spots and first rows of links. `wrap_rows` joins the pieces' shown
 * texts, splits them into glyphs and decides word by word where to break; `Rows` carries that out.
 * Glyphs must reach `Rows` in text order, and `finish` comes last. Display columns decide what
 * fits, while byte offsets say where things are.
 */
#include "ostrel_tui/views/wrap.hpp"

#include <cassert>
#include <utility>

namespace ostrel_tui::read {

namespace {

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
    for (auto& run : store) run.text = shown(run.text);
    return store;
}

std::size_t lead_width(std::span<const termkit::Span> lead) {
    std::size_t w = 0;
    for (const auto& run : lead) w += cols(run.text);
    return w;
}

// Bytes, not columns: a lead of "é " is 2 columns wide but 3 bytes long, so its row starts with
// width 2 and `col_` 3.
std::size_t lead_bytes(std::span<const termkit::Span> lead) {
    std::size_t n = 0;
    for (const auto& run : lead) n += run.text.size();
    return n;
}

bool is_space(std::string_view joined, const Glyph& g) {
    // A space that shares its glyph with further bytes counts as part of a word.
    return g.end - g.start == 1 && joined[g.start] == ' ';
}

}  // namespace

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
}

// Adds a glyph, or a merged run of them, to the current row without checking that it fits.
// `piece_` only moves forward: pieces "ab" and "cde" have the ends 2 and 5, so a glyph starting at
// 2 passes the first piece and takes the style and link of the second.
void Rows::put(const Glyph& glyph, bool register_links) {
    while (piece_ < ends_.size() && ends_[piece_] <= glyph.start) ++piece_;
    assert(piece_ < pieces_.size());
    const Piece& p = pieces_[piece_];
    const std::size_t bytes = glyph.end - glyph.start;
    const std::string_view text = joined_.substr(glyph.start, bytes);

    if (p.link) {
        const std::size_t link = *p.link;
        if (register_links && last_link_ != link) {
            last_link_ = link;
            if (!registered(link)) out_.firsts.push_back({link, row_});
        }
        if (!out_.spots.empty() && out_.spots.back().link == link && out_.spots.back().row == row_ &&
            out_.spots.back().end == col_) {
            out_.spots.back().end += bytes;
        } else {
            out_.spots.push_back({link, row_, col_, col_ + bytes});
        }
    }

    rows_.add(text, p.style, true);

    if (!out_.segs.empty()) {
        Seg& last = out_.segs.back();
        // A seg grows only while text and row advance together. "ab cd" at width 3 without leads
        // gives {0, 2, 0, 0} and {3, 2, 1, 0}: the space dropped at the break stays in the text
        // but has no seg.
        if (last.row == row_ && last.start + last.len == out_.text.size() && last.col + last.len == col_) {
            last.len += bytes;
        } else {
            out_.segs.push_back({out_.text.size(), bytes, row_, col_});
        }
    } else {
        out_.segs.push_back({out_.text.size(), bytes, row_, col_});
    }

    out_.text += text;
    row_width_ += glyph.width;
    col_ += bytes;
}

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
    // Inserting also records the link, so the caller must add it to `firsts` when this returns
    // false, as `put` does. Past 16 links the set alone is asked.
    return !registered_.insert(link).second;
}

void Rows::put_all(std::span<const Glyph> glyphs, bool register_links) {
    // The glyphs of one piece go as one: runs, spots and segs merge them all the same.
    for (std::size_t i = 0; i < glyphs.size();) {
        while (piece_ < ends_.size() && ends_[piece_] <= glyphs[i].start) ++piece_;
        Glyph merged = glyphs[i++];
        while (i < glyphs.size() && glyphs[i].end <= ends_[piece_]) {
            merged.end = glyphs[i].end;
            merged.width += glyphs[i++].width;
        }
        // No break happens here, so callers check beforehand that the whole span fits.
        put(merged, register_links);
    }
}

void Rows::break_row() {
    ++row_;
    rows_.start_row();
    // The continuation lead is drawn but kept out of the text, so a match can run on across the
    // break.
    for (const auto& run : continuation_) rows_.add(run.text, run.style);
    row_width_ = continuation_width_;
    col_ = continuation_bytes_;
}

void Rows::skip(const Glyph& glyph) {
    out_.text.append(joined_.substr(glyph.start, glyph.end - glyph.start));
}

Wrapped Rows::finish() && {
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
    thread_local std::vector<Glyph> gs;
    joined.clear();
    ends.clear();
    gs.clear();
    for (const Piece& p : pieces) {
        shown_into(joined, p.text);
        ends.push_back(joined.size());
    }
    glyphs_into(gs, joined);

    // Declared before `rows` and kept to the end, because the leads it is given may point into
    // them.
    std::vector<termkit::Span> first_store;
    std::vector<termkit::Span> continuation_store;
    Rows rows(pieces, joined, ends, shown_lead(first_lead, first_store),
              shown_lead(continuation_lead, continuation_store), onto);

    bool has_word = false;  // the current row holds a word glyph of this wrap
    std::size_t i = 0;
    const std::size_t n = gs.size();
    while (i < n) {
        // Spaces before the word: pending only after a word on this row, always dropped at the end.
        std::size_t spaces = i;
        while (i < n && is_space(joined, gs[i])) ++i;
        if (i == n) break;
        // Spaces ahead of the first word are dropped and count no width; like trailing ones, they
        // do not enter the text either.
        if (!has_word) spaces = i;
        std::size_t word_end = i;
        std::size_t word_width = 0;
        while (word_end < n && !is_space(joined, gs[word_end])) word_width += gs[word_end++].width;

        const std::size_t space_width = i - spaces;  // a space is one column
        // At width 10 with 6 columns used, one space and a word of 3 fit, but a word of 4 breaks.
        // Without the `has_word` test, an over-wide first word would leave a row holding only its
        // lead.
        if (has_word && word_width + space_width + rows.row_width() > width) {
            rows.break_row();
            for (std::size_t k = spaces; k < i; ++k) rows.skip(gs[k]);
            has_word = false;
        } else {
            rows.put_all(std::span(gs).subspan(spaces, i - spaces), false);
        }

        if (rows.row_width() + word_width <= width) {
            rows.put_all(std::span(gs).subspan(i, word_end - i), true);
            has_word = true;
            i = word_end;
            continue;
        }
        // Only a word too wide for a row holding just its lead gets here. Its first glyph is put
        // unchecked, so each row takes at least one glyph even at width 0. Without leads,
        // "abcdefghij" at width 4 gives "abcd", "efgh" and "ij".
        rows.put(gs[i], true);
        for (std::size_t k = i + 1; k < word_end; ++k) {
            if (rows.row_width() + gs[k].width > width) rows.break_row();
            rows.put(gs[k], true);
        }
        has_word = true;
        i = word_end;
    }
    Wrapped out = std::move(rows).finish();
    // Clearing keeps the capacity, so swapping with empty buffers is what gives the memory up; it
    // waits until `finish` because `rows` reads from them.
    if (gs.capacity() > (1u << 16)) {  // a huge paragraph's scratch is not kept for the next one
        std::vector<Glyph>().swap(gs);
        std::vector<std::size_t>().swap(ends);
        std::string().swap(joined);
    }
    return out;
}

}  // namespace

Wrapped wrap(std::span<const Piece> pieces, std::size_t width, std::span<const termkit::Span> first_lead,
             std::span<const termkit::Span> continuation_lead) {
    // Even without pieces the result has one row, holding the first lead.
    return wrap_rows(nullptr, pieces, width, first_lead, continuation_lead);
}

Wrapped wrap_onto(RowList& rows, std::span<const Piece> pieces, std::size_t width,
                  std::span<const termkit::Span> first_lead,
                  std::span<const termkit::Span> continuation_lead) {
    // Row numbers in the result count from this wrap's own first row, not from the top of `rows`.
    return wrap_rows(&rows, pieces, width, first_lead, continuation_lead);
}

}  // namespace ostrel_tui::read
