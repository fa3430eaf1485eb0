/*
 * Measures and shortens text by display columns in two ways: printable ASCII is handled by its
 * byte count, other text by its grapheme clusters. Styled lines build on both, handing the columns
 * still left from span to span.
 */
#include "ostrel_tui/base/cut.hpp"

#include <utility>
#include <vector>

#include "ostrel_tui/glyph/glyphs.hpp"

namespace ostrel_tui::base {

namespace {

// Printable ASCII is one column a byte; most table texts are, and skip the cluster walk.
bool plain_ascii(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7f) return false;
    }
    return true;
}

}  // namespace

std::string shown(std::string_view text) {
    if (plain_ascii(text)) return std::string(text);
    return glyph::shown(text);
}

std::size_t width(std::string_view text) {
    if (plain_ascii(text)) return text.size();
    return glyph::cols(text);
}

std::string cut(std::string_view text, std::size_t w) {
    if (w == 0) return {};
    if (plain_ascii(text)) {
        if (text.size() <= w) return std::string(text);
        // One column is kept for the ellipsis: "table" cut to 4 becomes "tab…".
        std::string out(text.substr(0, w - 1));
        out += "…";
        return out;
    }
    const std::vector<glyph::Glyph> glyphs = glyph::glyphs(text);
    std::size_t total = 0;
    for (const glyph::Glyph& g : glyphs) total += g.width;
    if (total <= w) return std::string(text);
    std::string out;
    std::size_t used = 0;
    for (const glyph::Glyph& g : glyphs) {
        // Reaching w already stops, which leaves a column for the ellipsis. Three clusters of
        // width 2 cut to 4 keep one cluster, so the result is 3 columns wide.
        if (used + g.width >= w) break;
        out.append(text.substr(g.start, g.end - g.start));
        used += g.width;
    }
    out += "…";
    return out;
}

termkit::Line cut_line(const termkit::Line& line, std::size_t w) {
    termkit::Line out;
    out.style = line.style;
    out.alignment = line.alignment;
    std::size_t left = w;
    for (const termkit::Span& span : line.spans) {
        const std::size_t sw = width(span.text);
        if (sw <= left) {
            out.spans.push_back(span);
            left -= sw;
            continue;
        }
        // When the spans before filled the line exactly, left is 0 and this adds an empty span.
        out.spans.emplace_back(cut(span.text, left), span.style);
        break;
    }
    return out;
}

}  // namespace ostrel_tui::base
