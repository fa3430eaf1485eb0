#include "tevrol/view/line_wrapper.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "termkit/unicode.hpp"
#include "tevrol/lines.hpp"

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

namespace {

// The walk behind break_points_into, from the row start out.back() on (a row start carries nothing of
// the rows before it, so a walk resumed there finds the same starts as one from 0). True when it reached
// the line's end rather than a stop.
bool walk_rows(std::vector<std::size_t>& out, std::u32string_view line, std::size_t width,
               std::size_t tab_width, std::size_t past_col, std::size_t most) {
    if (out.size() >= most || out.back() > past_col) return false;
    std::size_t row_start = out.back(), used = 0;
    std::optional<std::size_t> after_blank;
    std::size_t i = row_start;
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
            if (j >= n) return true;
            out.push_back(j);
            if (j > past_col || out.size() >= most) return false;
            row_start = j;
            used = 0;
            after_blank.reset();
            i = j;
            continue;
        }
        const std::size_t start = after_blank ? *after_blank : i;
        out.push_back(start);
        if (start > past_col || out.size() >= most) return false;
        row_start = start;
        used = 0;
        for (std::size_t k = start; k < i; ++k) used += display_width(line[k], tab_width);
        after_blank.reset();
    }
    return true;
}

// Row starts kept for a long line, walked on only as far as asked; `out` gets what a walk from 0 would
// have given: the starts up to the first past `past_col`, at most `most`.
void serve(std::vector<std::size_t>& out, std::vector<std::size_t>& starts, bool& complete,
           std::u32string_view line, std::size_t width, std::size_t tab_width, std::size_t past_col,
           std::size_t most) {
    if (!complete && (starts.back() <= past_col && starts.size() < most))
        complete = walk_rows(starts, line, width, tab_width, past_col, most);
    std::size_t k = starts.size();
    if (most != LineWrapper::npos) k = std::min(k, std::max<std::size_t>(most, 1));
    const auto past =
        std::upper_bound(starts.begin() + 1, starts.begin() + static_cast<std::ptrdiff_t>(k), past_col);
    if (past != starts.begin() + static_cast<std::ptrdiff_t>(k))
        k = static_cast<std::size_t>(past - starts.begin()) + 1;
    out.assign(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(k));
}

// Drops the kept starts that characters from `same` on may move: those up to the last one at or before
// it, less that one, were found from the characters before it alone, and the walk resumes at the last of
// them.
void keep_before(std::vector<std::size_t>& starts, bool& complete, std::size_t same) {
    const std::size_t at_or_before =
        static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), same) - starts.begin());
    starts.resize(std::max<std::size_t>(at_or_before, 2) - 1);
    complete = false;
}

// Long lines keep their row starts between calls: typing at the end of a line of a million characters
// then wraps again from the changed place on, not from its start. A line is recognised by its characters
// (a kept copy, compared a block at a time), not by its address, so a line changed in place, or another
// one at the same address, is never taken for the one kept.
class WrapMemo {
  public:
    static constexpr std::size_t min_chars = 16'384;
    // A kept copy costs four bytes a character: a line longer than this is wrapped afresh each time
    // rather than held twice.
    static constexpr std::size_t max_chars = std::size_t{1} << 24;

    void starts_into(std::vector<std::size_t>& out, std::u32string_view line, std::size_t width,
                     std::size_t tab_width, std::size_t past_col, std::size_t most) {
        Entry& e = entry_for(line, width, tab_width);
        serve(out, e.starts, e.complete, line, width, tab_width, past_col, most);
    }

  private:
    struct Entry {
        std::u32string text;
        std::size_t width = 0, tab_width = 0;
        std::vector<std::size_t> starts{0};
        bool complete = false;
        std::uint64_t used = 0;
    };

    // The number of leading characters `a` and `b` share.
    static std::size_t same_head(std::u32string_view a, std::u32string_view b) {
        constexpr std::size_t block = 1024;
        const std::size_t n = std::min(a.size(), b.size());
        std::size_t i = 0;
        while (i + block <= n && std::memcmp(a.data() + i, b.data() + i, block * sizeof(char32_t)) == 0)
            i += block;
        while (i < n && a[i] == b[i]) ++i;
        return i;
    }

    Entry& entry_for(std::u32string_view line, std::size_t width, std::size_t tab_width) {
        ++clock_;
        Entry* best = nullptr;
        std::size_t best_same = 0;
        for (Entry& e : entries_) {
            if (e.width != width || e.tab_width != tab_width) continue;
            const std::size_t same = same_head(e.text, line);
            if (!best || same > best_same) best = &e, best_same = same;
            if (same == line.size() && same == e.text.size()) break;
        }
        // A line that shares less than a screen's worth with every kept one takes the place of the least
        // recently used.
        if (!best || best_same < min_chars / 2) {
            best = &*std::min_element(entries_.begin(), entries_.end(),
                                      [](const Entry& a, const Entry& b) { return a.used < b.used; });
            *best = Entry{};
            best->width = width;
            best->tab_width = tab_width;
            best_same = 0;
        }
        Entry& e = *best;
        e.used = clock_;
        if (best_same != line.size() || best_same != e.text.size()) {
            keep_before(e.starts, e.complete, best_same);
            e.text.resize(best_same);
            e.text.append(line.substr(best_same));
        }
        return e;
    }

    std::array<Entry, 4> entries_;
    std::uint64_t clock_ = 0;
};

// The rows of a text keep their starts the same way, told by the text's version and the row's number
// rather than by a copy of their characters: the text's record of its changes says from where a row
// changed (`Lines::kept_since`), so a key costs neither a copy nor a comparison of the row.
class RowMemo {
  public:
    void starts_into(std::vector<std::size_t>& out, const Lines& lines, std::size_t row, std::size_t width,
                     std::size_t tab_width, std::size_t past_col, std::size_t most) {
        const std::u32string_view line = lines[row];
        Entry& e = entry_for(lines, row, line.size(), width, tab_width);
        serve(out, e.starts, e.complete, line, width, tab_width, past_col, most);
    }

  private:
    struct Entry {
        std::uint64_t version = 0;
        std::size_t row = 0, size = 0, width = 0, tab_width = 0;
        std::vector<std::size_t> starts{0};
        bool complete = false;
        std::uint64_t used = 0;
    };

    Entry& entry_for(const Lines& lines, std::size_t row, std::size_t size, std::size_t width,
                     std::size_t tab_width) {
        ++clock_;
        Entry* best = nullptr;
        std::size_t best_same = 0;
        for (Entry& e : entries_) {
            if (e.used == 0 || e.row != row || e.width != width || e.tab_width != tab_width) continue;
            const std::optional<Lines::Kept> kept = lines.kept_since(e.version, row);
            if (!kept) continue;
            const std::size_t same = std::min({kept->head, e.size, size});
            if (!best || same > best_same) best = &e, best_same = same;
        }
        if (!best) {
            best = &*std::min_element(entries_.begin(), entries_.end(),
                                      [](const Entry& a, const Entry& b) { return a.used < b.used; });
            *best = Entry{};
            best->row = row;
            best->width = width;
            best->tab_width = tab_width;
            best->size = size;
            best_same = size;
        }
        Entry& e = *best;
        if (best_same != size || best_same != e.size) keep_before(e.starts, e.complete, best_same);
        e.version = lines.version();
        e.size = size;
        e.used = clock_;
        return e;
    }

    std::array<Entry, 4> entries_;
    std::uint64_t clock_ = 0;
};

}  // namespace

void LineWrapper::break_points_into(std::vector<std::size_t>& out, std::u32string_view line,
                                    std::size_t width, std::size_t tab_width, std::size_t past_col,
                                    std::size_t most) {
    width = std::max<std::size_t>(width, 1);
    // A walk that stops early (a motion near the line's start) costs less than comparing the line with the
    // kept one.
    const std::size_t rows_reach = most == npos || most > npos / width ? npos : most * width;
    if (line.size() >= WrapMemo::min_chars && line.size() <= WrapMemo::max_chars &&
        std::min(past_col, rows_reach) >= WrapMemo::min_chars) {
        thread_local WrapMemo memo;
        memo.starts_into(out, line, width, tab_width, past_col, most);
        return;
    }
    out.assign(1, 0);
    if (most <= 1 && most != npos) return;
    walk_rows(out, line, width, tab_width, past_col, most);
}

void LineWrapper::break_points_into(std::vector<std::size_t>& out, const Lines& lines, std::size_t row,
                                    std::size_t width, std::size_t tab_width, std::size_t past_col,
                                    std::size_t most) {
    const std::u32string_view line = lines[row];
    width = std::max<std::size_t>(width, 1);
    const std::size_t rows_reach = most == npos || most > npos / width ? npos : most * width;
    if (line.size() < WrapMemo::min_chars || std::min(past_col, rows_reach) < WrapMemo::min_chars) {
        break_points_into(out, line, width, tab_width, past_col, most);
        return;
    }
    thread_local RowMemo memo;
    memo.starts_into(out, lines, row, width, tab_width, past_col, most);
}

std::size_t LineWrapper::rows_upto(std::u32string_view line, std::size_t width, std::size_t tab_width,
                                   std::size_t most) {
    return break_points(line, width, tab_width, npos, most).size();
}

std::size_t LineWrapper::rows_upto(const Lines& lines, std::size_t row, std::size_t width,
                                   std::size_t tab_width, std::size_t most) {
    std::vector<std::size_t> starts;
    break_points_into(starts, lines, row, width, tab_width, npos, most);
    return starts.size();
}

namespace {

// The screen row and column of `col` from the line's row starts up to the first past it.
std::pair<std::size_t, std::size_t> position_in(const std::vector<std::size_t>& bp, std::u32string_view line,
                                                std::size_t col, std::size_t width, std::size_t tab_width) {
    std::size_t row = static_cast<std::size_t>(std::upper_bound(bp.begin(), bp.end(), col) - bp.begin()) - 1;
    std::size_t x = 0;
    for (std::size_t k = bp[row]; k < col; ++k) x += display_width(line[k], tab_width);
    return {row, std::min(x, width - 1)};
}

}  // namespace

std::pair<std::size_t, std::size_t> LineWrapper::position(std::u32string_view line, std::size_t col,
                                                          std::size_t width, std::size_t tab_width) {
    width = std::max<std::size_t>(width, 1);
    col = std::min(col, line.size());
    return position_in(break_points(line, width, tab_width, col), line, col, width, tab_width);
}

std::pair<std::size_t, std::size_t> LineWrapper::position(const Lines& lines, std::size_t row,
                                                          std::size_t col, std::size_t width,
                                                          std::size_t tab_width) {
    const std::u32string_view line = lines[row];
    width = std::max<std::size_t>(width, 1);
    col = std::min(col, line.size());
    std::vector<std::size_t> bp;
    break_points_into(bp, lines, row, width, tab_width, col);
    return position_in(bp, line, col, width, tab_width);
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
