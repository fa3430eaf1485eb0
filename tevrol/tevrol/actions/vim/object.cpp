/*
 * Finds the stretch of text that a text object covers, without changing the text. The entry point
 * region clamps the cursor into the text and hands it to one helper per object kind; the helpers
 * index rows directly and rely on that clamping. Words and quotes are looked for in the cursor's
 * row alone, paragraphs grow over neighbouring rows, and brackets are matched by stepping
 * character by character across rows. Character regions end just past their last character, so an
 * empty inner object has equal start and end.
 */
#include "tevrol/actions/vim/object.hpp"

#include <algorithm>

#include "tevrol/actions/vim/count.hpp"
#include "tevrol/actions/vim/walk.hpp"
#include "tevrol/helper/unicode.hpp"
#include "tevrol/state/state.hpp"

namespace tevrol::actions::vim::object {

// The columns come out in ascending order, which quote needs for its binary search and for pairing
// neighbours.
std::vector<std::size_t> quoted(const Line& row, char32_t quote) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i] == quote && (i == 0 || row[i - 1] != U'\\')) out.push_back(i);
    return out;
}

namespace {

struct Run {
    std::size_t start, end;  // end exclusive
    CharClass cls;
};

// The runs are non-empty and cover the row from end to end, so run j + 1 starts where run j ends.
// An empty row gives no runs.
std::vector<Run> runs_of(const Line& l, bool big) {
    std::vector<Run> out;
    for (std::size_t i = 0; i < l.size();) {
        const CharClass c = class_of(l[i], big);
        std::size_t j = i + 1;
        while (j < l.size() && class_of(l[j], big) == c) ++j;
        out.push_back({i, j, c});
        i = j;
    }
    return out;
}

std::optional<Region> word(const Lines& lines, Position cur, std::size_t c, bool big, bool around) {
    const Line& l = lines[cur.row];
    if (l.empty()) return std::nullopt;
    const auto runs = runs_of(l, big);
    // The clamped column lies inside one of the runs, so the search needs no bounds check.
    std::size_t i = 0;
    while (runs[i].end <= cur.col) ++i;
    const auto blank = [&](std::size_t j) { return runs[j].cls == CharClass::Blank; };
    std::size_t start = runs[i].start, j = i;
    if (!around) {
        // The inner form counts blank runs too: in "foo bar baz" with the cursor on foo, a count
        // of 3 takes foo, the blank and bar, columns 0 to 7.
        for (std::size_t n = 1; n < c && j + 1 < runs.size(); ++n) ++j;
    } else if (!blank(i)) {
        bool took_blanks = false;
        // Each step takes a run and the blanks after it: from foo in "foo bar baz" a count of 2
        // ends at column 8, just before baz.
        for (std::size_t n = 0; n < c; ++n) {
            if (n > 0) {
                if (j + 1 >= runs.size()) break;
                ++j;
            }
            if (j + 1 < runs.size() && blank(j + 1)) {
                ++j;
                took_blanks = true;
            }
        }
        // Blanks before the word are taken only if no step found blanks after one: on baz in "foo
        // bar baz" the region is columns 7 to 11.
        if (!took_blanks && i > 0 && blank(i - 1)) start = runs[i - 1].start;
    } else {
        // From a blank run each step ends with the run after the blanks: at column 3 of "foo bar
        // baz" a count of 1 gives columns 3 to 7, a count of 2 gives 3 to 11.
        for (std::size_t n = 0; n < c; ++n) {
            if (n > 0) {
                if (j + 1 >= runs.size()) break;
                ++j;
            }
            if (j + 1 < runs.size()) ++j;
        }
    }
    return Region::chars({cur.row, start}, {cur.row, runs[j].end});
}

// An empty row counts as blank too, since all_of holds for an empty range.
bool is_blank_row(const Line& l) {
    return std::all_of(l.begin(), l.end(), [](char32_t ch) { return helper::is_blank(ch); });
}

Region paragraph(const Lines& lines, std::size_t r, std::size_t c, bool around) {
    const std::size_t last = lines.size() - 1;
    const bool kind = is_blank_row(lines[r]);
    std::size_t first = r;
    while (first > 0 && is_blank_row(lines[first - 1]) == kind) --first;
    std::size_t end = r;
    while (end < last && is_blank_row(lines[end + 1]) == kind) ++end;
    bool last_blank = kind;
    // Text and blank rows alternate as runs, so the around form needs two runs per count: a
    // paragraph and the blank rows after it.
    const std::size_t runs = around ? 2 * c : c;
    for (std::size_t n = 1; n < runs && end < last; ++n) {
        ++end;
        last_blank = is_blank_row(lines[end]);
        while (end < last && is_blank_row(lines[end + 1]) == last_blank) ++end;
    }
    // The region begins and ends with text here, as for the last paragraph, so the blank rows
    // above are taken instead of the ones below.
    if (around && !kind && !last_blank)
        while (first > 0 && is_blank_row(lines[first - 1])) --first;
    return Region::lines(first, end);
}

std::optional<Region> quote(const Lines& lines, Position cur, char32_t q, bool around) {
    const Line& l = lines[cur.row];
    const auto qs = quoted(l, q);
    std::optional<std::size_t> open, close;
    auto on = std::find(qs.begin(), qs.end(), cur.col);
    if (on != qs.end()) {
        const std::size_t j = static_cast<std::size_t>(on - qs.begin());
        // Quotes pair up from the row's start: one at an odd index closes the quote before it, one
        // at an even index opens the next. A last quote without a partner gives no region.
        if (j % 2 == 1) {
            open = qs[j - 1];
            close = qs[j];
        } else if (j + 1 < qs.size()) {
            open = qs[j];
            close = qs[j + 1];
        }
    } else {
        auto after = std::upper_bound(qs.begin(), qs.end(), cur.col);
        // Off a quote, the nearest quotes on both sides are used whatever their index; before the
        // first quote, the row's first pair is used.
        if (after != qs.begin() && after != qs.end()) {
            open = *(after - 1);
            close = *after;
        } else if (after == qs.begin() && qs.size() >= 2) {
            open = qs[0];
            close = qs[1];
        }
    }
    if (!open || !close) return std::nullopt;
    if (!around) return Region::chars({cur.row, *open + 1}, {cur.row, *close});
    std::size_t start = *open, end = *close + 1;
    while (end < l.size() && helper::is_blank(l[end])) ++end;
    if (end == *close + 1)
        while (start > 0 && helper::is_blank(l[start - 1])) --start;
    return Region::chars({cur.row, start}, {cur.row, end});
}

// The character before or after p in reading order, skipping empty rows; none at either end.
std::optional<Position> prev_char(const Lines& lines, Position p) {
    if (p.col > 0) return Position{p.row, std::min(p.col, lines.len(p.row)) - 1};
    while (p.row > 0) {
        --p.row;
        if (lines.len(p.row) > 0) return Position{p.row, lines.len(p.row) - 1};
    }
    return std::nullopt;
}

std::optional<Position> next_char(const Lines& lines, Position p) {
    if (p.col + 1 < lines.len(p.row)) return Position{p.row, p.col + 1};
    while (p.row + 1 < lines.size()) {
        ++p.row;
        if (lines.len(p.row) > 0) return Position{p.row, 0};
    }
    return std::nullopt;
}

// The search starts before `from`, so a closing bracket under the cursor is not counted and its
// own partner is found. In "f(a(b)c)" from column 6, the bracket at 5 raises depth, the one at 3
// lowers it, and column 1 is returned.
std::optional<Position> enclosing_open(const Lines& lines, Position from, char32_t open, char32_t close) {
    std::size_t depth = 0;
    for (auto p = prev_char(lines, from); p; p = prev_char(lines, *p)) {
        const char32_t ch = lines[p->row][p->col];
        if (ch == close) {
            ++depth;
        } else if (ch == open) {
            if (depth == 0) return p;
            --depth;
        }
    }
    return std::nullopt;
}

bool blanks_before(const Line& l, std::size_t col) {
    return std::all_of(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(std::min(col, l.size())),
                       [](char32_t ch) { return helper::is_blank(ch); });
}

std::optional<Region> bracket(const Lines& lines, Position cur, std::size_t c, char32_t open, char32_t close,
                              bool around) {
    std::optional<Position> o;
    if (lines.at(cur) == open)
        o = cur;
    else
        o = enclosing_open(lines, cur, open, close);
    // Each further count moves out one nesting level; a count deeper than the nesting gives no
    // region.
    for (std::size_t n = 1; o && n < c; ++n) o = enclosing_open(lines, *o, open, close);
    if (!o) return std::nullopt;
    std::optional<Position> e;
    std::size_t depth = 0;
    for (auto p = next_char(lines, *o); p; p = next_char(lines, *p)) {
        const char32_t ch = lines[p->row][p->col];
        if (ch == open) {
            ++depth;
        } else if (ch == close) {
            if (depth == 0) {
                e = p;
                break;
            }
            --depth;
        }
    }
    if (!e) return std::nullopt;
    if (around) return Region::chars(*o, {e->row, e->col + 1});
    const bool open_ends_row = o->col + 1 == lines.len(o->row);
    const bool close_alone = blanks_before(lines[e->row], e->col);
    // A block whose brackets stand on rows of their own gives the rows between them, line-wise, so
    // an operator leaves both bracket rows untouched.
    if (close_alone && open_ends_row && e->row >= o->row + 2) return Region::lines(o->row + 1, e->row - 1);
    const Position start =
        open_ends_row && e->row > o->row ? Position{o->row + 1, 0} : Position{o->row, o->col + 1};
    // With only blanks before the closing bracket, the region stops at column 0 of that row and
    // keeps the bracket's indentation out.
    Position end = close_alone && start.row < e->row ? Position{e->row, 0} : *e;
    if (end < start) end = start;
    return Region::chars(start, end);
}

}  // namespace

std::optional<Region> region(const TextObject& object, const state::EditorState& s,
                             std::optional<std::size_t> count) {
    const Lines& lines = s.lines;
    if (lines.empty()) return std::nullopt;
    const std::size_t r = std::min(s.cursor.row, lines.size() - 1);
    const Position cur{r, std::min(s.cursor.col, lines.last_col(r))};
    const std::size_t c = count_of(count);
    switch (object.kind) {
        case ObjectKind::Word:
            return word(lines, cur, c, object.big, object.around);
        case ObjectKind::Paragraph:
            return paragraph(lines, r, c, object.around);
        case ObjectKind::Quote:
            return quote(lines, cur, object.open, object.around);
        case ObjectKind::Bracket:
            return bracket(lines, cur, c, object.open, object.close, object.around);
    }
    return std::nullopt;
}

}  // namespace tevrol::actions::vim::object
