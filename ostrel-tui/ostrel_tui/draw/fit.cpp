/*
 * Measures, cuts and wraps text in terminal columns, stepping by grapheme cluster where a text has
 * to be cut. Every width comes from the same measure, and both ways of shortening a text take its
 * start from one helper and append the ellipsis themselves.
 */
#include "ostrel_tui/draw/fit.hpp"

#include <algorithm>
#include <cstdint>

#include "termkit/unicode.hpp"

namespace ostrel_tui::draw {

namespace {

constexpr std::string_view ellipsis = "…";

// The start of the text whose clusters take at most `budget` columns.
std::string_view head(std::string_view text, std::size_t budget) {
    std::size_t taken = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = termkit::cluster_end(text, pos);
        const std::size_t w = termkit::shown_width(text.substr(pos, end - pos));
        // Stops before the first cluster that would pass the budget, so a wide character is left
        // out whole: with a budget of 3, two wide characters give one, 2 columns.
        if (taken + w > budget) break;
        taken += w;
        pos = end;
    }
    return text.substr(0, pos);
}

}  // namespace

std::size_t columns(std::string_view text) {
    return termkit::shown_width(text);
}

std::string cut(std::string_view text, std::size_t width) {
    if (columns(text) <= width) return std::string(text);
    if (width == 0) return {};
    // One column is set aside for the ellipsis, so width 0 has to be answered before this
    // subtraction.
    std::string out(head(text, width - 1));
    out += ellipsis;
    return out;
}

std::vector<std::string> wrap_words(std::string_view text, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t line_w = 0;
    std::size_t from = 0;
    while (true) {
        const std::size_t space = text.find(' ', from);
        const std::string_view word =
            text.substr(from, space == std::string_view::npos ? std::string_view::npos : space - from);
        const std::size_t word_w = columns(word);
        // An empty line takes the word without a space, which drops leading spaces of the text.
        // Later empty words add just their space: "a  b" passes through "a " to "a  b".
        if (line.empty()) {
            line = word;
            line_w = word_w;
        } else if (line_w + word_w + 1 <= width) {
            line += ' ';
            line += word;
            line_w += word_w + 1;
        } else {
            lines.push_back(std::move(line));
            line = word;
            line_w = word_w;
        }
        if (space == std::string_view::npos) break;
        from = space + 1;
    }
    lines.push_back(std::move(line));
    // Words wider than the line were stored whole above; they are cut here, once the lines are
    // settled.
    for (std::string& l : lines) {
        if (columns(l) > width) l = cut(l, width);
    }
    return lines;
}

std::vector<std::string> text_of(std::string_view text, std::size_t width, std::size_t rows) {
    std::vector<std::string> out;
    std::size_t left = rows;
    std::size_t from = 0;
    while (left > 0) {
        const std::size_t lf = text.find('\n', from);
        const std::string_view line =
            text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
        const std::size_t w = columns(line);
        // A line of width 0 takes one row; at width 0 no other line fits.
        const std::size_t need = w == 0 ? 1 : (width == 0 ? left + 1 : (w + width - 1) / width);
        // Rows are rounded up: 25 columns at width 10 need 3. With 2 rows left the line goes to
        // the other branch instead, which ends the result.
        if (need <= left) {
            out.emplace_back(line);
            left -= need;
        } else {
            // The product is capped at SIZE_MAX rather than overflowing, and the divisor is raised
            // to 1 so that width 0 does not divide by zero.
            const std::size_t room =
                left > SIZE_MAX / std::max<std::size_t>(width, 1) ? SIZE_MAX : left * width;
            if (room > 0) {
                // Two rows of 10 give room 20, so at most 18 columns of the line are kept before
                // the ellipsis.
                std::string fitted(head(line, room >= 2 ? room - 2 : 0));
                fitted += ellipsis;
                out.push_back(std::move(fitted));
            }
            break;
        }
        if (lf == std::string_view::npos) break;
        from = lf + 1;
    }
    return out;
}

}  // namespace ostrel_tui::draw
