#include "termkit/paragraph.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "termkit/unicode.hpp"

namespace termkit {
namespace {

// One grapheme cluster of a line, pointing into its span, with the span's style; a control character
// is already the blank it is drawn as.
struct Glyph {
    std::string_view text;
    int width = 0;
    const Style* style = nullptr;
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

// Walks the glyphs of a line one by one, so that only the rows drawn are ever laid out.
class GlyphCursor {
  public:
    explicit GlyphCursor(const Line& line) : line_(line) {}

    bool next(Glyph& g) {
        while (span_ < line_.spans.size()) {
            const Span& span = line_.spans[span_];
            const std::string_view t = span.text;
            if (blanks_ > 0) {
                --blanks_;
                g = {" ", 1, &span.style};
                return true;
            }
            if (pos_ >= t.size()) {
                ++span_;
                pos_ = 0;
                continue;
            }
            const std::size_t end = cluster_end(t, pos_);
            const std::string_view cluster = t.substr(pos_, end - pos_);
            pos_ = end;
            std::size_t p = 0;
            if (is_control(decode_utf8(cluster, p))) {
                // Drawn as one blank per control character (CR LF is one cluster of two).
                blanks_ = p < cluster.size() ? 1 : 0;
                g = {" ", 1, &span.style};
                return true;
            }
            g = {cluster, cluster_width(cluster), &span.style};
            return true;
        }
        return false;
    }

  private:
    const Line& line_;
    std::size_t span_ = 0;
    std::size_t pos_ = 0;
    int blanks_ = 0;
};

void wrap_line(const Line& line, std::uint32_t width, bool trim, std::size_t needed, std::vector<Row>& rows) {
    GlyphCursor cursor(line);
    Row row{{}, 0, &line};
    bool first_row = true;
    bool row_has_word = false;
    const auto new_row = [&] {
        rows.push_back(std::move(row));
        row = Row{{}, 0, &line};
        first_row = false;
        row_has_word = false;
    };
    const auto push_fitting = [&](const std::vector<Glyph>& glyphs) {
        for (const Glyph& g : glyphs) {
            if (row.width + static_cast<std::uint32_t>(g.width) > width) break;
            row.push(g);
        }
    };
    std::vector<Glyph> blanks;
    std::vector<Glyph> word;
    Glyph g;
    bool have = cursor.next(g);
    while (have && rows.size() < needed) {
        // A run of blanks, then a word.
        blanks.clear();
        word.clear();
        std::uint32_t ws_w = 0;
        std::uint32_t word_w = 0;
        for (; have && g.blank(); have = cursor.next(g)) {
            blanks.push_back(g);
            ws_w += static_cast<std::uint32_t>(g.width);
        }
        for (; have && !g.blank(); have = cursor.next(g)) {
            word.push_back(g);
            word_w += static_cast<std::uint32_t>(g.width);
        }
        const bool has_word = !word.empty();

        if (row.glyphs.empty() && (!first_row || trim)) {
            // Blanks at the start of a row: dropped after a break, and with trimming.
        } else if (!has_word) {
            push_fitting(blanks);  // blanks at the end of the line, cut at the edge
        } else if (row.width + ws_w + word_w <= width) {
            for (const Glyph& b : blanks) row.push(b);
        } else if (row_has_word) {
            new_row();  // the line breaks at these blanks, which are dropped
        } else {
            push_fitting(blanks);  // the blanks a line begins with, kept
        }
        if (has_word) {
            if (!row.glyphs.empty() && row.width + word_w > width) new_row();
            for (const Glyph& w : word) {
                // A word longer than the row is cut between clusters.
                if (!row.glyphs.empty() && row.width + static_cast<std::uint32_t>(w.width) > width) new_row();
                row.push(w);
                row_has_word = true;
            }
        }
    }
    rows.push_back(std::move(row));
}

// The rows of the paragraph at that width, stopping once `needed` rows are there.
std::vector<Row> layout(const Paragraph& p, std::uint16_t width, std::size_t needed) {
    std::vector<Row> rows;
    for (const Line& line : p.text.lines) {
        if (rows.size() >= needed) break;
        if (p.wrap && width > 0) {
            wrap_line(line, width, p.wrap->trim, needed, rows);
        } else {
            // One row, cut at the edge: glyphs past it are never looked at.
            Row row{{}, 0, &line};
            GlyphCursor cursor(line);
            Glyph g;
            while (row.width <= width && cursor.next(g)) row.push(g);
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace

std::size_t Paragraph::line_count(std::uint16_t width) const {
    return layout(*this, width, SIZE_MAX).size();
}

void Paragraph::render(Rect area, Buffer& buf) const {
    const Rect a = area.intersection(buf.area());
    if (a.is_empty()) return;
    buf.set_style(a, style);
    const std::vector<Row> rows = layout(*this, a.width, std::size_t{scroll} + a.height);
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
            bool ascii = true;
            for (const char ch : g.text) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
            const std::string repaired = ascii ? std::string() : to_valid_utf8(g.text);
            buf.set_symbol(static_cast<std::uint16_t>(x), yy, ascii ? g.text : std::string_view(repaired),
                           g.width, row.line->style.patch(*g.style));
            x += static_cast<std::uint32_t>(g.width);
        }
    }
}

}  // namespace termkit
