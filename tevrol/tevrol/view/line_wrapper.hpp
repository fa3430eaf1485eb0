// Soft wrapping of one line at a screen width: where its screen rows start, where a column is shown,
// and which column is shown at a screen position. Widths are taken per character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tevrol {
class Lines;
}

namespace tevrol::view {

// Whether a character is shown as its escape ("\u{1b}", "\u{202e}"), as the rest of the program shows it:
// the control characters but the tab (C0, DEL, C1), the line and paragraph separators and the direction
// controls, which would otherwise move the cursor or reorder what the terminal shows.
bool shown_escaped(char32_t c);
// The text a character is shown as by `shown_escaped`: a backslash, "u{", its lower-case hexadecimal digits
// and "}".
std::string escape_of(char32_t c);

// The display width of one character in the editor: a tab counts `tab_width`, a character shown escaped
// the width of its escape, printable ASCII 1, and from U+00A0 on the Unicode display width.
std::size_t display_width(char32_t c, std::size_t tab_width);

struct LineWrapper {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // The character indices at which the line's screen rows start; always begins with 0. Blanks that
    // overflow a row stay at its end; a word longer than a row is cut; a character wider than the row
    // stands alone. The walk stops early, so that a long line costs only what is asked of it, once a row
    // starts past column `past_col` (that start is the last given) or `most` starts are given.
    static std::vector<std::size_t> break_points(std::u32string_view line, std::size_t width,
                                                 std::size_t tab_width, std::size_t past_col = npos,
                                                 std::size_t most = npos);
    // The same into `out` (cleared first), so that drawing many lines keeps one buffer.
    static void break_points_into(std::vector<std::size_t>& out, std::u32string_view line, std::size_t width,
                                  std::size_t tab_width, std::size_t past_col = npos,
                                  std::size_t most = npos);
    // The same for row `row` of `lines`, which must exist. A long row keeps its starts between calls, told
    // by the text's version: after a change it is wrapped again only from the changed place, as the
    // text's record of its changes tells it (`Lines::kept_since`), without copying or comparing the row.
    static void break_points_into(std::vector<std::size_t>& out, const Lines& lines, std::size_t row,
                                  std::size_t width, std::size_t tab_width, std::size_t past_col = npos,
                                  std::size_t most = npos);
    // min(the line's screen rows, most).
    static std::size_t rows_upto(std::u32string_view line, std::size_t width, std::size_t tab_width,
                                 std::size_t most);
    static std::size_t rows_upto(const Lines& lines, std::size_t row, std::size_t width,
                                 std::size_t tab_width, std::size_t most);
    // (screen row within the line, screen column) of a column; the screen column is at most width − 1.
    static std::pair<std::size_t, std::size_t> position(std::u32string_view line, std::size_t col,
                                                        std::size_t width, std::size_t tab_width);
    static std::pair<std::size_t, std::size_t> position(const Lines& lines, std::size_t row, std::size_t col,
                                                        std::size_t width, std::size_t tab_width);
    // The column shown at a screen row and column; past the row's last character its last character,
    // or with `allow_end` on the line's last screen row the line's length.
    static std::size_t col_at(std::u32string_view line, std::size_t screen_row, std::size_t screen_col,
                              std::size_t width, std::size_t tab_width, bool allow_end);
};

}  // namespace tevrol::view
