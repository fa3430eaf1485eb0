/*
 * Wraps the lines of a file diff to a page width and records, for each screen row, the diff row it
 * comes from and the byte range it shows. index_diff picks the layout, derives the number and text
 * columns from the width, and has segments cut the lines. The cuts count characters by the widths
 * they take once shown has rewritten them, but the ranges are offsets into the unchanged text, so
 * a drawer must slice first and convert afterwards.
 */
#include "ostrel_tui/git/diff_index.hpp"

#include <algorithm>

#include "termkit/unicode.hpp"

namespace ostrel_tui::git {

namespace diff_index {

// The columns one character takes in a diff line.
std::size_t char_cols(char32_t c) {
    // Tested before is_control, so that a tab counts 4 columns, the same as the four spaces shown
    // writes.
    if (c == U'\t') return 4;
    if (termkit::is_control(c)) return 1;
    // Clamped before the cast: a negative width would turn into a huge size_t and end the stretch
    // at once.
    return static_cast<std::size_t>(std::max(termkit::char_width(c), 0));
}

}  // namespace diff_index

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b >= 0x20 && b < 0x7F) {
            out += static_cast<char>(b);
            ++pos;
            continue;
        }
        const char32_t c = termkit::decode_utf8(text, pos);
        if (c == U'\t') {
            out += "    ";
        } else if (termkit::is_control(c)) {
            out += ' ';
        } else {
            termkit::append_utf8(out, c);
        }
    }
    return out;
}

std::size_t diff_columns(std::string_view text) {
    std::size_t cols = 0, pos = 0;
    while (pos < text.size()) cols += diff_index::char_cols(termkit::decode_utf8(text, pos));
    return cols;
}

void segments(std::string_view text, std::size_t m, std::vector<Seg>& out) {
    std::size_t start = 0, pos = 0, cols = 0;
    while (pos < text.size()) {
        const std::size_t at = pos;
        const std::size_t w = diff_index::char_cols(termkit::decode_utf8(text, pos));
        // The test at > start lets a character wider than m stand alone instead of closing an
        // empty stretch. "abcde" at m = 2 gives [0, 2), [2, 4) and [4, 5).
        if (at > start && cols + w > m) {
            out.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(at)});
            start = at;
            cols = 0;
        }
        cols += w;
    }
    // A stretch is closed only by the character after it, so the last one is still open here.
    // Empty text gives [0, 0).
    if (start < text.size() || text.empty()) {
        out.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(text.size())});
    }
}

std::size_t number_width(std::uint32_t largest) {
    std::size_t digits = 1;
    // 1234 has 4 digits and gives max(3, 3) + 2 = 5; 12345 gives 4 + 2 = 6.
    for (std::uint32_t v = std::max<std::uint32_t>(largest, 1); v >= 10; v /= 10) ++digits;
    // ⌊log10⌋ is one below the digits: max(⌊log10⌋, 3) + 2.
    return std::max<std::size_t>(digits - 1, 3) + 2;
}

bool side_by_side(std::size_t width, bool chosen) {
    return chosen && width > 99;
}

DiffIndex index_diff(const ostrel_core::git::FileDiff& diff, std::size_t width, bool side, std::size_t head) {
    using ostrel_core::git::DiffPair;
    using ostrel_core::git::DiffRow;
    DiffIndex x;
    x.width = std::max<std::size_t>(width, 1);
    x.side = side_by_side(x.width, side);
    x.head = head;
    x.n = number_width(diff.number);
    const std::size_t w = x.width;
    if (x.side) {
        // The 3 columns are the bar between the halves. At w = 100 and n = 5, half is 48 and m is
        // 43.
        const std::size_t half = (w - 3) / 2;
        x.m = std::max<std::size_t>(half > x.n ? half - x.n : 0, 1);
    } else {
        // Two number fields and a two-column sign come off the width: w = 80 and n = 5 leave m =
        // 68. The comparison keeps the unsigned subtraction from wrapping on a narrow page.
        x.m = std::max<std::size_t>(w > 2 * x.n + 2 ? w - (2 * x.n + 2) : 0, 1);
    }
    std::vector<Seg> left, right;
    auto segs_of = [&](std::optional<std::size_t> line, std::vector<Seg>& out) {
        out.clear();
        if (line && *line < diff.lines.size()) segments(diff.lines[*line].text, x.m, out);
    };
    auto push = [&](std::size_t row) {
        // The longer side sets the number of rows, and the shorter one has no stretch on the rest.
        // At least one row is made, so headers and markers, which have no stretches, still get
        // theirs.
        const std::size_t k = std::max<std::size_t>({left.size(), right.size(), 1});
        for (std::size_t i = 0; i < k; ++i) {
            At a;
            if (i < left.size()) a.left = left[i];
            if (i < right.size()) a.right = right[i];
            a.row = row;
            a.first = i == 0;
            x.at.push_back(a);
        }
    };
    if (x.side) {
        x.at.reserve(diff.pairs.size());
        for (std::size_t r = 0; r < diff.pairs.size(); ++r) {
            const DiffPair& p = diff.pairs[r];
            segs_of(p.kind == DiffPair::Pair ? p.left : std::nullopt, left);
            segs_of(p.kind == DiffPair::Pair ? p.right : std::nullopt, right);
            push(r);
        }
    } else {
        x.at.reserve(diff.rows.size());
        // One column wraps into left only; right stays empty, so push counts left alone.
        right.clear();
        for (std::size_t r = 0; r < diff.rows.size(); ++r) {
            const DiffRow& d = diff.rows[r];
            segs_of(d.kind == DiffRow::Line ? std::optional(d.index) : std::nullopt, left);
            push(r);
        }
    }
    return x;
}

}  // namespace ostrel_tui::git
