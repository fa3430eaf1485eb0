/*
 * Compares two texts line by line: the shared start and end are trimmed, and a longest common
 * subsequence is sought in the middle. The table is filled from the end, so the walk that writes
 * the result can run forwards. The result holds views, so both texts must outlive it.
 */
#include "ostrel_core/snapshots/diff.hpp"

#include <algorithm>
#include <unordered_map>

#include "ostrel_core/text/lines.hpp"

namespace ostrel_core::snapshots {

namespace {

// Bounds the table at 16 MB of 32-bit cells.
constexpr std::uint64_t kMostPairs = 4'000'000;

}  // namespace

std::vector<DiffLine> line_diff(std::string_view a_text, std::string_view b_text) {
    std::vector<std::string_view> a = text::split_lines(a_text);
    std::vector<std::string_view> b = text::split_lines(b_text);
    std::size_t p = 0;
    while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
    // The shared end stops where the shared start ended, so no line counts twice: "x", "x" against
    // "x" gives p = 1, s = 0 and one removed line.
    std::size_t s = 0;
    while (s < a.size() - p && s < b.size() - p && a[a.size() - 1 - s] == b[b.size() - 1 - s]) ++s;
    std::size_t m = a.size() - p - s;
    std::size_t n = b.size() - p - s;

    std::vector<DiffLine> out;
    out.reserve(a.size() + n);
    for (std::size_t i = 0; i < p; ++i) out.emplace_back(Diff::Same, a[i]);

    // Dividing keeps m * n from overflowing, and m == 0 is tested first. With m = 2000, n = 2000
    // still gets a table and n = 2001 does not.
    if (m == 0 || n <= kMostPairs / m) {
        // Lines become numbers first, so the table compares integers instead of strings.
        std::unordered_map<std::string_view, std::uint32_t> ids;
        ids.reserve(m + n);
        std::vector<std::uint32_t> ai(m), bi(n);
        auto id_of = [&](std::string_view line) {
            return ids.try_emplace(line, static_cast<std::uint32_t>(ids.size())).first->second;
        };
        for (std::size_t i = 0; i < m; ++i) ai[i] = id_of(a[p + i]);
        for (std::size_t j = 0; j < n; ++j) bi[j] = id_of(b[p + j]);

        std::size_t w = n + 1;
        // The extra row and column stay 0 for an exhausted side, so the lookups at i + 1 and j + 1
        // need no bounds check.
        std::vector<std::uint32_t> table((m + 1) * w, 0);
        auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return table[i * w + j]; };
        // Cell (i, j) becomes the length of the longest common subsequence of the middle lines
        // from i and from j on.
        for (std::size_t i = m; i-- > 0;) {
            const std::uint32_t* below = &table[(i + 1) * w];
            std::uint32_t* row = &table[i * w];
            for (std::size_t j = n; j-- > 0;) {
                row[j] = ai[i] == bi[j] ? below[j + 1] + 1 : std::max(below[j], row[j + 1]);
            }
        }
        std::size_t i = 0, j = 0;
        while (i < m || j < n) {
            if (i < m && j < n && ai[i] == bi[j]) {
                out.emplace_back(Diff::Same, a[p + i]);
                ++i;
                ++j;
            } else if (i < m && (j == n || at(i + 1, j) >= at(i, j + 1))) {
                // A tie goes to the removal: for "x" changed to "y" both neighbours are 0, so "x"
                // is removed before "y" is added.
                out.emplace_back(Diff::Removed, a[p + i]);
                ++i;
            } else {
                out.emplace_back(Diff::Added, b[p + j]);
                ++j;
            }
        }
    } else {
        for (std::size_t i = 0; i < m; ++i) out.emplace_back(Diff::Removed, a[p + i]);
        for (std::size_t j = 0; j < n; ++j) out.emplace_back(Diff::Added, b[p + j]);
    }

    for (std::size_t i = a.size() - s; i < a.size(); ++i) out.emplace_back(Diff::Same, a[i]);
    return out;
}

}  // namespace ostrel_core::snapshots
