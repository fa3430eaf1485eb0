#include "tevrol/view/line_wrapper.hpp"

#include <algorithm>
#include <optional>

#include "termkit/unicode.hpp"

namespace tevrol::view {

bool shown_escaped(char32_t c) {
    return (c < 0x20 && c != U'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E ||
           c == 0x200F || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string escape_of(char32_t c) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string digits;
    do {
        digits.insert(digits.begin(), hex[c & 0xF]);
        c >>= 4;
    } while (c != 0);
    return "\\u{" + digits + "}";
}

std::size_t display_width(char32_t c, std::size_t tab_width) {
    if (c == U'\t') return tab_width;
    if (c >= 0x20 && c < 0x7F) return 1;
    if (shown_escaped(c)) return c < 0x10 ? 5 : c < 0x100 ? 6 : 8;  // "\u{1}", "\u{1b}", "\u{202e}"
    return static_cast<std::size_t>(termkit::char_width(c));
}

std::vector<std::size_t> LineWrapper::break_points(std::u32string_view line, std::size_t width,
                                                   std::size_t tab_width, std::size_t past_col,
                                                   std::size_t most) {
    std::vector<std::size_t> out;
    break_points_into(out, line, width, tab_width, past_col, most);
    return out;
}

void LineWrapper::break_points_into(std::vector<std::size_t>& out, std::u32string_view line,
                                    std::size_t width, std::size_t tab_width, std::size_t past_col,
                                    std::size_t most) {
    width = std::max<std::size_t>(width, 1);
    out.assign(1, 0);
    if (most <= 1 && most != npos) return;
    std::size_t row_start = 0, used = 0;
    std::optional<std::size_t> after_blank;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        const char32_t c = line[i];
        const std::size_t w = display_width(c, tab_width);
        const bool blank = c == U' ' || c == U'\t';
        if (used + w <= width || i == row_start) {
            // It fits, or it is the first character of its row and stays there whatever its width.
            used += w;
            if (blank) after_blank = i + 1;
            ++i;
            continue;
        }
        if (blank) {
            std::size_t j = i;
            while (j < n && (line[j] == U' ' || line[j] == U'\t')) ++j;
            if (j >= n) break;
            out.push_back(j);
            if (j > past_col || out.size() >= most) break;
            row_start = j;
            used = 0;
            after_blank.reset();
            i = j;
            continue;
        }
        const std::size_t start = after_blank ? *after_blank : i;
        out.push_back(start);
        if (start > past_col || out.size() >= most) break;
        row_start = start;
        used = 0;
        for (std::size_t k = start; k < i; ++k) used += display_width(line[k], tab_width);
        after_blank.reset();
    }
}

std::size_t LineWrapper::rows_upto(std::u32string_view line, std::size_t width, std::size_t tab_width,
                                   std::size_t most) {
    return break_points(line, width, tab_width, npos, most).size();
}

std::pair<std::size_t, std::size_t> LineWrapper::position(std::u32string_view line, std::size_t col,
                                                          std::size_t width, std::size_t tab_width) {
    width = std::max<std::size_t>(width, 1);
    col = std::min(col, line.size());
    auto bp = break_points(line, width, tab_width, col);
    std::size_t row = static_cast<std::size_t>(std::upper_bound(bp.begin(), bp.end(), col) - bp.begin()) - 1;
    std::size_t x = 0;
    for (std::size_t k = bp[row]; k < col; ++k) x += display_width(line[k], tab_width);
    return {row, std::min(x, width - 1)};
}

std::size_t LineWrapper::col_at(std::u32string_view line, std::size_t screen_row, std::size_t screen_col,
                                std::size_t width, std::size_t tab_width, bool allow_end) {
    // The starts up to that of the row after the one asked for: whether that row is the last is known.
    auto bp = break_points(line, width, tab_width, npos, screen_row + 2);
    std::size_t row = std::min(screen_row, bp.size() - 1);
    std::size_t start = bp[row];
    std::size_t end = row + 1 < bp.size() ? bp[row + 1] : line.size();
    std::size_t sum = 0;
    for (std::size_t k = start; k < end; ++k) {
        sum += display_width(line[k], tab_width);
        if (sum > screen_col) return k;
    }
    if (allow_end && row + 1 == bp.size()) return line.size();
    return end > start ? end - 1 : start;
}

}  // namespace tevrol::view
