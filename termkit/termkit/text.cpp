/*
 * Measures text by adding up span widths per line and taking the widest line, and splits plain
 * strings into lines.
 */
#include "termkit/text.hpp"

#include <algorithm>

#include "termkit/unicode.hpp"

namespace termkit {

std::size_t Span::width() const {
    return shown_width(text);
}

std::size_t Line::width() const {
    std::size_t w = 0;
    for (const Span& s : spans) w += s.width();
    return w;
}

Text Text::raw(std::string_view text, Style style) {
    Text out;
    std::size_t start = 0;
    // The piece after the last line feed is kept even when empty, so "a\n" gives two lines and an
    // empty string one.
    while (true) {
        const std::size_t nl = text.find('\n', start);
        std::string_view piece =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        out.lines.emplace_back(std::vector<Span>{Span(std::string(piece), style)});
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

std::size_t Text::width() const {
    std::size_t w = 0;
    for (const Line& l : lines) w = std::max(w, l.width());
    return w;
}

}  // namespace termkit
