#include "termkit/paragraph.hpp"

#include <string>
#include <vector>

#include "termkit/unicode.hpp"

namespace termkit {
namespace {

// One grapheme cluster of a line with its style, as drawn: control characters already made blanks.
struct Glyph {
    std::string text;
    int width = 0;
    Style style;
    bool blank() const { return text == " "; }
};

struct Row {
    std::vector<Glyph> glyphs;
    std::uint32_t width = 0;
    const Line* line = nullptr;

    void push(const Glyph& g) {
        glyphs.push_back(g);
        width += static_cast<std::uint32_t>(g.width);
    }
};

std::vector<Glyph> glyphs_of(const Line& line) {
    std::vector<Glyph> out;
    for (const Span& span : line.spans) {
        const std::string_view t = span.text;
        std::size_t pos = 0;
        while (pos < t.size()) {
            const std::size_t end = cluster_end(t, pos);
            const std::string_view cluster = t.substr(pos, end - pos);
            std::size_t p = 0;
            if (is_control(decode_utf8(cluster, p))) {
                // Drawn as one blank per control character.
                for (std::size_t q = 0; q < cluster.size();) {
                    decode_utf8(cluster, q);
                    out.push_back({" ", 1, span.style});
                }
            } else {
                out.push_back({to_valid_utf8(cluster), cluster_width(cluster), span.style});
            }
            pos = end;
        }
    }
    return out;
}

void wrap_line(const Line& line, std::uint32_t width, bool trim, std::vector<Row>& rows) {
    const std::vector<Glyph> glyphs = glyphs_of(line);
    Row row{{}, 0, &line};
    bool first_row = true;
    bool row_has_word = false;
    const auto new_row = [&] {
        rows.push_back(std::move(row));
        row = Row{{}, 0, &line};
        first_row = false;
        row_has_word = false;
    };
    const auto push_fitting = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to && row.width + static_cast<std::uint32_t>(glyphs[k].width) <= width; ++k) {
            row.push(glyphs[k]);
        }
    };
    std::size_t i = 0;
    while (i < glyphs.size()) {
        // A run of blanks, then a word.
        std::size_t ws_end = i;
        std::uint32_t ws_w = 0;
        while (ws_end < glyphs.size() && glyphs[ws_end].blank()) ws_w += static_cast<std::uint32_t>(glyphs[ws_end++].width);
        std::size_t word_end = ws_end;
        std::uint32_t word_w = 0;
        while (word_end < glyphs.size() && !glyphs[word_end].blank()) word_w += static_cast<std::uint32_t>(glyphs[word_end++].width);
        const bool has_word = word_end > ws_end;

        if (row.glyphs.empty() && (!first_row || trim)) {
            // Blanks at the start of a row: dropped after a break, and with trimming.
        } else if (!has_word) {
            push_fitting(i, ws_end);  // blanks at the end of the line, cut at the edge
        } else if (row.width + ws_w + word_w <= width) {
            for (std::size_t k = i; k < ws_end; ++k) row.push(glyphs[k]);
        } else if (row_has_word) {
            new_row();  // the line breaks at these blanks, which are dropped
        } else {
            push_fitting(i, ws_end);  // the blanks a line begins with, kept
        }
        if (has_word) {
            if (!row.glyphs.empty() && row.width + word_w > width) new_row();
            for (std::size_t k = ws_end; k < word_end; ++k) {
                // A word longer than the row is cut between clusters.
                if (!row.glyphs.empty() && row.width + static_cast<std::uint32_t>(glyphs[k].width) > width) new_row();
                row.push(glyphs[k]);
                row_has_word = true;
            }
        }
        i = word_end;
    }
    rows.push_back(std::move(row));
}

std::vector<Row> layout(const Paragraph& p, std::uint16_t width) {
    std::vector<Row> rows;
    for (const Line& line : p.text.lines) {
        if (p.wrap && width > 0) {
            wrap_line(line, width, p.wrap->trim, rows);
        } else {
            Row row{glyphs_of(line), 0, &line};
            for (const Glyph& g : row.glyphs) row.width += static_cast<std::uint32_t>(g.width);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace

std::size_t Paragraph::line_count(std::uint16_t width) const { return layout(*this, width).size(); }

void Paragraph::render(Rect area, Buffer& buf) const {
    const Rect a = area.intersection(buf.area());
    if (a.is_empty()) return;
    buf.set_style(a, style);
    const std::vector<Row> rows = layout(*this, a.width);
    for (std::size_t r = scroll, y = a.y; r < rows.size() && y < a.bottom(); ++r, ++y) {
        const Row& row = rows[r];
        const auto yy = static_cast<std::uint16_t>(y);
        buf.set_style(Rect{a.x, yy, a.width, 1}, row.line->style);
        std::uint32_t x = a.x;
        if (row.width < a.width) {
            const std::uint32_t free = a.width - row.width;
            if (row.line->alignment == Alignment::Center) x += free / 2;
            if (row.line->alignment == Alignment::Right) x += free;
        }
        for (const Glyph& g : row.glyphs) {
            if (g.width == 0) continue;
            if (x + static_cast<std::uint32_t>(g.width) > a.right()) break;
            buf.set_symbol(static_cast<std::uint16_t>(x), yy, g.text, g.width, row.line->style.patch(g.style));
            x += static_cast<std::uint32_t>(g.width);
        }
    }
}

}  // namespace termkit
