/*
 * Turns the hunks of a diff into one flat list of lines and two layouts that refer to it by index.
 * One pass moves each line into the list, adds its one-column row at once, and holds removed and
 * added lines back until their block ends, when they are paired for the side-by-side layout.
 */
#include "ostrel_core/git/file_diff.hpp"

#include <algorithm>

namespace ostrel_core::git {

namespace file_diff {

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx: “é” is two
// bytes, C3 A9, and counts as one.
std::size_t chars(const std::string& text) {
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace file_diff

FileDiff FileDiff::make(std::vector<Hunk> hunks) {
    FileDiff d;
    // Sized once: a large diff's layouts would otherwise be copied as they grow.
    std::size_t line_count = 0, marks = 0;
    for (const Hunk& hunk : hunks) {
        line_count += hunk.lines.size();
        for (const DiffLine& line : hunk.lines) marks += line.eof;
    }
    d.headers.reserve(hunks.size());
    d.lines.reserve(line_count);
    // Exact for the rows, an upper bound for the pairs, since a pair can take up two lines and one
    // marker can serve both sides.
    d.rows.reserve(hunks.size() + line_count + marks);
    d.pairs.reserve(hunks.size() + line_count + marks);
    std::vector<std::size_t> removed, added;
    // Removed lines followed by added ones stand side by side, paired by position.
    auto flush = [&] {
        const std::size_t n = std::max(removed.size(), added.size());
        for (std::size_t k = 0; k < n; ++k) {
            DiffPair p;
            if (k < removed.size()) p.left = removed[k];
            if (k < added.size()) p.right = added[k];
            d.pairs.push_back(p);
            const bool l = p.left && d.lines[*p.left].eof, r = p.right && d.lines[*p.right].eof;
            if (l || r) d.pairs.push_back({DiffPair::Marker, 0, {}, {}, l, r});
        }
        removed.clear();
        added.clear();
    };
    for (Hunk& hunk : hunks) {
        const std::size_t h = d.headers.size();
        d.rows.push_back({DiffRow::Header, h});
        d.pairs.push_back({DiffPair::Header, h, {}, {}, false, false});
        d.headers.push_back(std::move(hunk.header));
        for (DiffLine& line : hunk.lines) {
            const std::size_t i = d.lines.size();
            d.rows.push_back({DiffRow::Line, i});
            if (line.eof) d.rows.push_back({DiffRow::Marker, i});
            d.widest = std::max(d.widest, file_diff::chars(line.text));
            if (line.old_no) d.number = std::max(d.number, *line.old_no);
            if (line.new_no) d.number = std::max(d.number, *line.new_no);
            const bool eof = line.eof;
            const DiffLine::Origin origin = line.origin;
            d.lines.push_back(std::move(line));
            switch (origin) {
                case DiffLine::Added:
                    added.push_back(i);
                    break;
                case DiffLine::Removed:
                    // A removed line after added ones begins a new block, so the finished block is
                    // paired first.
                    if (!added.empty()) flush();
                    removed.push_back(i);
                    break;
                case DiffLine::Context:
                    // Held lines come before this context line and must be laid out before it.
                    flush();
                    d.pairs.push_back({DiffPair::Pair, 0, i, i, false, false});
                    if (eof) d.pairs.push_back({DiffPair::Marker, 0, {}, {}, true, true});
                    break;
            }
        }
        // Pairs what is still held, so that no line ends up under the next hunk's header.
        flush();
    }
    return d;
}

}  // namespace ostrel_core::git
