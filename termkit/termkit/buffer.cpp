/*
 * Draws clusters and styles into a grid of cells stored row by row, keeping each two-column
 * cluster paired with the empty cell on its right. Operations on an area clip it first; those that
 * replace symbols then call `break_pairs` on each row before writing, because the old cells show
 * which pairs are being cut. Text flows from `render_line` through `put_line` to `put_text`, which
 * writes plain ASCII runs directly and passes other clusters to `set_symbol`. A `cut` flag comes
 * back to `put_line`, so a line ends at the first span that did not fit.
 */
#include "termkit/buffer.hpp"

#include <algorithm>

#include "termkit/unicode.hpp"

namespace termkit {

Buffer::Buffer(Rect area) {
    resize(area);
}

void Buffer::resize(Rect area) {
    area_ = area;
    // Replaces every cell, so nothing drawn earlier survives and pointers from `cell()` must not
    // be kept across this call.
    cells_.assign(area.area(), Cell{});
}

Cell* Buffer::cell(Position p) {
    // The containment test has to come first: `index` subtracts the origin unchecked, and a y
    // above the area would wrap to a huge row.
    return area_.contains(p) ? &cells_[index(p.x, p.y)] : nullptr;
}

const Cell* Buffer::cell(Position p) const {
    return area_.contains(p) ? &cells_[index(p.x, p.y)] : nullptr;
}

void Buffer::break_wide_pairs(std::uint16_t x, std::uint16_t y, std::uint32_t after) {
    // The cell at x itself is left to the caller, who overwrites it. With x = 4 and after = 7, a
    // pair on 4 and its left neighbour 3 blanks column 3, and a pair on 6 and 7 blanks column 7.
    // Only the symbol changes; the blank keeps its style.
    if (at(x, y).is_continuation() && x > area_.x)
        at(static_cast<std::uint16_t>(x - 1), y).symbol.set_byte(' ');
    if (after < area_.right()) {
        Cell& next = at(static_cast<std::uint16_t>(after), y);
        if (next.is_continuation()) next.symbol.set_byte(' ');
    }
}

void Buffer::reset() {
    for (Cell& c : cells_) c.reset();
}

void Buffer::reset(Rect area) {
    const Rect r = area.intersection(area_);
    if (r.is_empty()) return;
    for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
        break_pairs(r.x, y, r.width);
        Cell* row = &at(r.x, y);
        for (std::uint16_t i = 0; i < r.width; ++i) row[i].reset();
    }
}

void Buffer::copy(const Buffer& from, Rect area) {
    const Rect r = area.intersection(area_).intersection(from.area_);
    if (r.is_empty()) return;
    // Cannot underflow, since r is not empty here.
    const std::uint16_t last = static_cast<std::uint16_t>(r.right() - 1);
    for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
        break_pairs(r.x, y, r.width);
        const Cell* src = &from.at(r.x, y);
        std::copy(src, src + r.width, &at(r.x, y));
        // A right half whose left half lies outside, or a left half whose right half does.
        if (at(r.x, y).is_continuation()) at(r.x, y).symbol.set_byte(' ');
        // The source's next cell being a right half means the last copied cell is a left half
        // without its partner. Copying columns 0 to 4 of a row with a wide cluster on 4 and 5
        // leaves a blank in 4.
        if (last + 1u < from.area_.right() &&
            from.at(static_cast<std::uint16_t>(last + 1), y).is_continuation())
            at(last, y).symbol.set_byte(' ');
    }
}

void Buffer::fill(Rect area, const Style& style) {
    const Rect r = area.intersection(area_);
    if (r.is_empty()) return;
    for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
        break_pairs(r.x, y, r.width);
        Cell* row = &at(r.x, y);
        for (std::uint16_t i = 0; i < r.width; ++i) {
            // Unlike `reset`, this keeps colours and modifiers the style does not mention.
            row[i].symbol.set_byte(' ');
            row[i].set_style(style);
        }
    }
}

// No pairs are broken because symbols stay, though an edge through a wide cluster can leave its
// halves styled differently.
void Buffer::set_style(Rect area, const Style& style) {
    const Rect r = area.intersection(area_);
    if (r.is_empty()) return;
    for (std::uint16_t y = r.y; y < r.bottom(); ++y) {
        Cell* row = &at(r.x, y);
        for (std::uint16_t i = 0; i < r.width; ++i) row[i].set_style(style);
    }
}

void Buffer::set_symbol(std::uint16_t x, std::uint16_t y, std::string_view cluster, int width,
                        const Style& style) {
    // The width is checked before its cast to unsigned, and the sum is taken in 32 bits so that x
    // near 65535 cannot wrap past the edge test.
    if (width < 1 || width > 2 || y < area_.y || y >= area_.bottom() || x < area_.x ||
        std::uint32_t{x} + static_cast<std::uint32_t>(width) > area_.right()) {
        return;
    }
    // Must precede the write: once x holds a new symbol, an old left half at x - 1 could no longer
    // be detected.
    break_pairs(x, y, static_cast<std::uint32_t>(width));
    Cell& c = at(x, y);
    if (cluster.size() == 1) {
        c.symbol.set_byte(cluster[0]);
    } else {
        c.symbol.assign(cluster);
    }
    c.set_style(style);
    if (width == 2) {
        Cell& right = at(static_cast<std::uint16_t>(x + 1), y);
        right.symbol.clear();
        // The right half carries the style too, so it keeps the look if the pair is later broken
        // and this cell becomes a blank.
        right.set_style(style);
    }
}

Position Buffer::put(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style,
                     std::uint16_t max_width) {
    bool cut = false;
    return put_text(x, y, text, style, max_width, cut);
}

Position Buffer::put_text(std::uint16_t x, std::uint16_t y, std::string_view text, const Style& style,
                          std::uint16_t max_width, bool& cut) {
    cut = false;
    if (y < area_.y || y >= area_.bottom() || x < area_.x || x >= area_.right()) {
        // An empty text outside the buffer does not count as cut, so `put_line` goes on to its
        // next span.
        cut = !text.empty();
        return {x, y};
    }
    // Summed in 32 bits: x = 10 with the default width gives 65545, which the right edge then
    // caps; 16 bits would wrap to 9.
    const std::uint32_t limit = std::min<std::uint32_t>(std::uint32_t{x} + max_width, area_.right());
    std::uint32_t cx = x;
    std::size_t pos = 0;
    std::string valid;
    while (pos < text.size()) {
        // A run of printable ASCII characters, each before another ASCII byte (or the end), is a run of
        // clusters of width 1.
        std::size_t run = pos;
        // The look at the following byte keeps a letter out of the run when a combining mark may
        // follow: in "abe" plus an accent, only "ab" is taken here and "e" goes through
        // `cluster_end` with its accent.
        while (run < text.size() && static_cast<unsigned char>(text[run]) >= 0x20 &&
               static_cast<unsigned char>(text[run]) < 0x7F &&
               (run + 1 == text.size() || static_cast<unsigned char>(text[run + 1]) < 0x80)) {
            ++run;
        }
        if (run > pos) {
            // With cx = 78, limit = 80 and a run of 5, n is 2 and the text is marked cut below.
            const std::size_t n = std::min<std::size_t>(run - pos, limit - std::min(cx, limit));
            const auto cxx = static_cast<std::uint16_t>(cx);
            break_pairs(cxx, y, static_cast<std::uint32_t>(n));
            // With no room left, cx may be the column past the row's end, so no cell is addressed.
            Cell* cells = n > 0 ? &at(cxx, y) : nullptr;
            for (std::size_t i = 0; i < n; ++i) {
                cells[i].symbol.set_byte(text[pos + i]);
                cells[i].set_style(style);
            }
            pos += n;
            cx += static_cast<std::uint32_t>(n);
            if (pos < run) {
                cut = true;
                break;
            }
            continue;
        }
        const std::size_t end = cluster_end(text, pos);
        std::string_view cluster = text.substr(pos, end - pos);
        const int width = cluster_width(cluster);
        if (width == 0) {
            std::size_t p = 0;
            if (!is_control(decode_utf8(cluster, p))) {  // zero-width on its own: nothing to draw
                pos = end;
                continue;
            }
            // Control characters are drawn as spaces, one each (CR LF is one cluster of two).
            while (pos < end) {
                if (cx >= limit) {
                    cut = true;
                    return {static_cast<std::uint16_t>(cx), y};
                }
                // Called only to move pos past one character, which is what ends this loop.
                decode_utf8(text, pos);
                set_symbol(static_cast<std::uint16_t>(cx), y, " ", 1, style);
                ++cx;
            }
            continue;
        }
        // A wide cluster at cx = 79 with limit 80 needs 81, so drawing stops and column 79 keeps
        // its old content.
        if (cx + static_cast<std::uint32_t>(width) > limit) {
            cut = true;
            break;
        }
        pos = end;
        bool ascii = true;
        for (char ch : cluster) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
        if (!ascii) {
            valid = to_valid_utf8(cluster);
            cluster = valid;
        }
        set_symbol(static_cast<std::uint16_t>(cx), y, cluster, width, style);
        cx += static_cast<std::uint32_t>(width);
    }
    return {static_cast<std::uint16_t>(cx), y};
}

Position Buffer::put_span(std::uint16_t x, std::uint16_t y, const Span& span, std::uint16_t max_width) {
    return put(x, y, span.text, span.style, max_width);
}

Position Buffer::put_line(std::uint16_t x, std::uint16_t y, const Line& line, std::uint16_t max_width) {
    Position at_pos{x, y};
    std::uint32_t left = max_width;
    for (const Span& span : line.spans) {
        bool cut = false;
        const Position end = put_text(at_pos.x, y, span.text, line.style.patch(span.style),
                                      static_cast<std::uint16_t>(left), cut);
        // Cannot underflow, as `put_text` never ends beyond its start plus the width it was given.
        left -= static_cast<std::uint32_t>(end.x - at_pos.x);
        at_pos = end;
        // Without this, a narrow later span could slip into the one column a wide cluster was too
        // big for.
        if (cut) break;
    }
    return at_pos;
}

void Buffer::render_line(Rect area, const Line& line) {
    const Rect r = area.intersection(area_);
    if (r.is_empty()) return;
    // Styles the whole row, including columns the text will not reach; their old symbols remain.
    set_style(r.row(0), line.style);
    const std::size_t width = line.width();
    std::uint32_t offset = 0;
    // In 20 columns a line of 7 leaves 13 free: centred it starts at offset 6, right-aligned at
    // 13. A line too wide keeps offset 0 and loses its end.
    if (width < r.width) {
        const std::uint32_t free = r.width - static_cast<std::uint32_t>(width);
        if (line.alignment == Alignment::Center) offset = free / 2;
        if (line.alignment == Alignment::Right) offset = free;
    }
    put_line(static_cast<std::uint16_t>(r.x + offset), r.y, line,
             static_cast<std::uint16_t>(r.width - offset));
}

bool Buffer::check_invariant() const {
    for (std::uint16_t y = area_.y; y < area_.bottom(); ++y) {
        bool expect_half = false;
        for (std::uint16_t x = area_.x; x < area_.right(); ++x) {
            const std::string_view sym = at(x, y).symbol.view();
            // One comparison catches both a stray empty cell and a wide cluster whose right half
            // is missing.
            if (sym.empty() != expect_half) return false;
            if (expect_half) {
                expect_half = false;
                continue;
            }
            if (to_valid_utf8(sym) != sym || cluster_end(sym, 0) != sym.size()) return false;
            const int w = cluster_width(sym);
            if (w < 1 || w > 2) return false;
            expect_half = w == 2;
        }
        // A wide cluster in the last column has no room for its other half, and pairs never
        // continue on the next row.
        if (expect_half) return false;
    }
    return true;
}

std::vector<std::string> Buffer::rows() const {
    std::vector<std::string> out;
    for (std::uint16_t y = area_.y; y < area_.bottom(); ++y) {
        std::string row;
        for (std::uint16_t x = area_.x; x < area_.right(); ++x) row += at(x, y).symbol;
        out.push_back(std::move(row));
    }
    return out;
}

}  // namespace termkit
