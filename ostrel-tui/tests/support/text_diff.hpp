// The diff of two texts as the git service would hand it over, for tests of the git views: lines split at
// line feeds (a carriage return stays in its line; a last line without a line feed is marked), compared by
// longest common subsequence between the common first and last lines (or line by line when both texts have
// as many lines), and cut into hunks with three lines of context.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/git/file_diff.hpp"

namespace ostrel_tui::testing {

struct TextLine {
    std::string_view text;
    bool eof = false;
};

inline std::vector<TextLine> text_lines(std::string_view text) {
    std::vector<TextLine> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            out.push_back({text.substr(start), true});
            break;
        }
        out.push_back({text.substr(start, nl - start), false});
        start = nl + 1;
    }
    return out;
}

inline ostrel_core::git::FileDiff text_diff(std::string_view a_text, std::string_view b_text) {
    using ostrel_core::git::DiffLine;
    const std::vector<TextLine> a = text_lines(a_text), b = text_lines(b_text);
    auto same = [](const TextLine& x, const TextLine& y) { return x.text == y.text && x.eof == y.eof; };
    // The edit script: 0 both, 1 added (b), 2 removed (a); with the index on each side.
    struct Op {
        DiffLine::Origin origin;
        std::size_t i, j;
    };
    std::vector<Op> ops;
    if (a.size() == b.size()) {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (same(a[i], b[i])) {
                ops.push_back({DiffLine::Context, i, i});
            } else {
                ops.push_back({DiffLine::Removed, i, i});
                ops.push_back({DiffLine::Added, i, i});
            }
        }
    } else {
        std::size_t p = 0, s = 0;
        while (p < a.size() && p < b.size() && same(a[p], b[p])) ++p;
        while (s < a.size() - p && s < b.size() - p && same(a[a.size() - 1 - s], b[b.size() - 1 - s])) ++s;
        const std::size_t m = a.size() - p - s, n = b.size() - p - s;
        std::vector<std::vector<std::uint32_t>> L(m + 1, std::vector<std::uint32_t>(n + 1, 0));
        for (std::size_t i = m; i-- > 0;)
            for (std::size_t j = n; j-- > 0;)
                L[i][j] = same(a[p + i], b[p + j]) ? L[i + 1][j + 1] + 1 : std::max(L[i + 1][j], L[i][j + 1]);
        for (std::size_t i = 0; i < p; ++i) ops.push_back({DiffLine::Context, i, i});
        std::size_t i = 0, j = 0;
        while (i < m || j < n) {
            if (i < m && j < n && same(a[p + i], b[p + j])) {
                ops.push_back({DiffLine::Context, p + i++, p + j++});
            } else if (i < m && (j == n || L[i + 1][j] >= L[i][j + 1])) {
                ops.push_back({DiffLine::Removed, p + i++, p + j});
            } else {
                ops.push_back({DiffLine::Added, p + i, p + j++});
            }
        }
        for (std::size_t k = 0; k < s; ++k) ops.push_back({DiffLine::Context, p + m + k, p + n + k});
    }
    // Hunks: every changed op with three context lines around, runs that touch merged.
    std::vector<ostrel_core::git::Hunk> hunks;
    std::vector<bool> keep(ops.size(), false);
    for (std::size_t k = 0; k < ops.size(); ++k) {
        if (ops[k].origin == DiffLine::Context) continue;
        for (std::size_t q = k >= 3 ? k - 3 : 0; q < std::min(ops.size(), k + 4); ++q) keep[q] = true;
    }
    for (std::size_t k = 0; k < ops.size();) {
        if (!keep[k]) {
            ++k;
            continue;
        }
        ostrel_core::git::Hunk h;
        const std::size_t start = k;
        std::size_t olds = 0, news = 0;
        for (; k < ops.size() && keep[k]; ++k) {
            const Op& op = ops[k];
            DiffLine l;
            l.origin = op.origin;
            if (op.origin == DiffLine::Added) {
                l.text = std::string(b[op.j].text);
                l.eof = b[op.j].eof;
                l.new_no = static_cast<std::uint32_t>(op.j + 1);
                ++news;
            } else {
                l.text = std::string(a[op.i].text);
                l.eof = a[op.i].eof;
                l.old_no = static_cast<std::uint32_t>(op.i + 1);
                ++olds;
                if (op.origin == DiffLine::Context) {
                    l.new_no = static_cast<std::uint32_t>(op.j + 1);
                    ++news;
                }
            }
            h.lines.push_back(std::move(l));
        }
        h.header = "@@ -" + std::to_string(ops[start].i + 1) + "," + std::to_string(olds) + " +" +
                   std::to_string(ops[start].j + 1) + "," + std::to_string(news) + " @@";
        hunks.push_back(std::move(h));
    }
    ostrel_core::git::FileDiff d = ostrel_core::git::FileDiff::make(std::move(hunks));
    d.status = a_text.empty() && !b_text.empty()   ? ostrel_core::git::FileDiff::Added
               : b_text.empty() && !a_text.empty() ? ostrel_core::git::FileDiff::Deleted
                                                   : ostrel_core::git::FileDiff::Modified;
    return d;
}

}  // namespace ostrel_tui::testing
