/*
 * Recognises the markers at the start of a line, in two ways. `split_marker` returns views and
 * counts headings and one "> " as markers, while `line_parts` returns copies and separates a whole
 * quote prefix from the list marker after it. Both rely on `task_marker_end` for tasks and ask it
 * before looking for a bullet.
 */
#include "ostrel_core/edit/markers.hpp"

#include "ostrel_core/edit/positions.hpp"
#include "ostrel_core/md/heading.hpp"
#include "ostrel_core/md/task.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::edit {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t digit_run(std::string_view s) {
    std::size_t n = 0;
    while (n < s.size() && is_digit(s[n])) ++n;
    return n;
}

}  // namespace

namespace detail {

// For "  - [x] buy" the two leading spaces and five marker bytes give 7, and the blank after them
// makes 8.
std::size_t task_marker_end(std::string_view line) {
    if (!md::task(line)) return 0;
    // A task item reads "- [s]" after its leading white space, with an ASCII status s, then the end of the
    // line or one blank before the text.
    std::size_t end = line.size() - text::trim_start(line).size() + 5;
    if (end < line.size() && is_blank(line[end])) ++end;
    return end;
}

}  // namespace detail

SplitLine split_marker(std::string_view line) {
    std::string_view after = text::trim_start(line);
    SplitLine out{line.substr(0, line.size() - after.size()), {}, after};
    auto take = [&](std::size_t n) {
        out.marker = after.substr(0, n);
        out.rest = after.substr(n);
        return out;
    };
    // Takes the hashes and the one character after them: "## Title" has level 2 and splits into
    // "## " and "Title".
    if (const int level = md::heading_level(after); level > 0)
        return take(static_cast<std::size_t>(level) + 1);
    // Has to come before the bullet test, because "- [ ] " also begins with "- " and would lose
    // only its first two bytes.
    if (std::size_t n = detail::task_marker_end(after)) return take(n);
    if (after.size() >= 2 && after[1] == ' ' &&
        (after[0] == '-' || after[0] == '*' || after[0] == '+' || after[0] == '>')) {
        return take(2);
    }
    std::size_t digits = digit_run(after);
    // Narrower than `line_parts`: "12. a" gives "12. ", but "1) a" and "1234. a" have no marker
    // here.
    if (digits >= 1 && digits <= 3 && after.substr(digits, 2) == ". ") return take(digits + 2);
    return out;
}

bool keep_line(std::string_view line) {
    if (line.empty() || line[0] == '|') return true;
    if (line.size() < 3) return false;
    // The first mark seen fixes the one the rest must repeat, so "* * *" is kept and "-*-" is not.
    char mark = 0;
    for (char c : line) {
        if (c == ' ') continue;
        if (c != '-' && c != '*' && c != '_') return false;
        if (mark != 0 && c != mark) return false;
        mark = c;
    }
    return mark != 0;
}

LineParts line_parts(std::string_view line) {
    LineParts parts;
    std::size_t quote_end = 0;
    for (;;) {
        std::size_t i = quote_end;
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i >= line.size() || line[i] != '>') break;
        ++i;
        if (i < line.size() && line[i] == ' ') ++i;
        // Moves on only after a complete ">", so blanks that no further ">" follows are left for
        // the indent. "> >  - a" gives the quote "> > ", the indent " ", the marker "- " and a
        // prefix of 7 bytes.
        quote_end = i;
    }
    std::size_t indent_end = quote_end;
    while (indent_end < line.size() && is_blank(line[indent_end])) ++indent_end;
    std::string_view after = line.substr(indent_end);

    std::size_t marker = detail::task_marker_end(after);
    if (marker == 0 && after.size() >= 2 && after[1] == ' ' &&
        (after[0] == '-' || after[0] == '*' || after[0] == '+')) {
        marker = 2;
    }
    if (marker == 0) {
        std::size_t digits = digit_run(after);
        // The size test comes first so that both characters after the digits can be read; "10) a"
        // gives a marker of 4 bytes.
        if (digits >= 1 && digits <= 9 && digits + 1 < after.size() &&
            (after[digits] == '.' || after[digits] == ')') && after[digits + 1] == ' ') {
            marker = digits + 2;
        }
    }
    parts.quote = line.substr(0, quote_end);
    parts.indent = line.substr(quote_end, indent_end - quote_end);
    parts.marker = after.substr(0, marker);
    parts.prefix_len = indent_end + marker;
    return parts;
}

bool list_line(std::string_view text, CharPos caret) {
    auto [start, end] = line_bounds(text, byte_at(text, caret).value());
    return !line_parts(text.substr(start, end - start)).marker.empty();
}

}  // namespace ostrel_core::edit
