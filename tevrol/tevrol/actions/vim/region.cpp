/*
 * Reads, removes or rewrites the text a region covers. A region is either whole rows, first to
 * last inclusive, or characters from a start position up to but not including an end position. The
 * three region functions limit the rows through clamp_rows first, so a region running past the
 * text is shortened and one starting below it does nothing.
 */
#include "tevrol/actions/vim/region.hpp"

#include <algorithm>

#include "tevrol/helper/unicode.hpp"

namespace tevrol::actions::vim {

namespace {

// The region's rows clamped to the text; false when none of it lies in the text.
bool clamp_rows(const Lines& lines, std::size_t& first, std::size_t& last) {
    // The first row is refused rather than clamped, because pulling it back would act on rows
    // outside the region.
    if (lines.empty() || first >= lines.size()) return false;
    last = std::min(last, lines.size() - 1);
    return first <= last;
}

}  // namespace

std::u32string region_text(const Lines& lines, const Region& region) {
    std::u32string out;
    if (region.kind == Region::Kind::Lines) {
        std::size_t first = region.first, last = region.last;
        if (!clamp_rows(lines, first, last)) return out;
        for (std::size_t r = first; r <= last; ++r) {
            // The feed goes before each row, so rows "a" and "b" give "\na\nb", and a single row
            // can be told from the same characters taken without a break.
            out += U'\n';
            out += lines[r];
        }
        return out;
    }
    std::size_t first = region.start.row, last = region.end.row;
    if (!clamp_rows(lines, first, last)) return out;
    for (std::size_t r = first; r <= last; ++r) {
        const Line& l = lines[r];
        const std::size_t from = r == region.start.row ? std::min(region.start.col, l.size()) : 0;
        // If the end row was clamped away, no row matches it and the last row is taken to its full
        // length.
        const std::size_t to = r == region.end.row ? std::min(region.end.col, l.size()) : l.size();
        if (r > first) out += U'\n';
        if (from < to) out.append(l, from, to - from);
    }
    return out;
}

void region_remove(Lines& lines, const Region& region) {
    if (region.kind == Region::Kind::Lines) {
        std::size_t first = region.first, last = region.last;
        if (clamp_rows(lines, first, last)) lines.remove(first, last - first + 1);
        // Other code takes size() - 1 as the last row after a removal, so the text must not be
        // left without rows.
        if (lines.empty()) lines.push_back({});
        return;
    }
    std::size_t first = region.start.row, last = region.end.row;
    if (!clamp_rows(lines, first, last)) return;
    const std::size_t end_col =
        last == region.end.row ? std::min(region.end.col, lines.len(last)) : lines.len(last);
    // The tail is copied before its row is removed. Removing (0, 2) to (1, 3) from "hello" and
    // "world" keeps "ld" and leaves the row "held".
    Line kept = lines[last].substr(end_col);
    if (last > first) lines.remove(first + 1, last - first);
    Line& row = lines.edit(first);
    row.erase(std::min(region.start.col, row.size()));
    row += kept;
}

void region_map(Lines& lines, const Region& region, const std::function<char32_t(char32_t)>& f) {
    std::size_t first, last;
    if (region.kind == Region::Kind::Lines) {
        first = region.first;
        last = region.last;
    } else {
        first = region.start.row;
        last = region.end.row;
    }
    if (!clamp_rows(lines, first, last)) return;
    for (std::size_t r = first; r <= last; ++r) {
        std::size_t from = 0, to = lines.len(r);
        if (region.kind == Region::Kind::Chars) {
            if (r == region.start.row) from = std::min(region.start.col, to);
            if (r == region.end.row) to = std::min(region.end.col, to);
        }
        // Rows with nothing to map are passed over before edit is called on them.
        if (from >= to) continue;
        Line& l = lines.edit(r);
        for (std::size_t i = from; i < to; ++i) l[i] = f(l[i]);
    }
}

char32_t toggle_case(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (c >= U'A' && c <= U'Z') return c + 32;
    // Past the ASCII letters, U+00AA is the first character with a case property, so anything
    // below it needs no lookup.
    if (c < 0xAA) return c;
    // A character without a one-character counterpart is returned unchanged, which keeps the row's
    // length.
    if (helper::is_lowercase(c)) return helper::upper_one(c).value_or(c);
    if (c >= 0xC0 && helper::is_uppercase(c)) return helper::lower_one(c).value_or(c);
    return c;
}

}  // namespace tevrol::actions::vim
