#include "ostrel_content/sheets/grid.hpp"

#include <algorithm>
#include <utility>

namespace ostrel_content::sheets {

void Grid::use(std::uint64_t row, std::uint64_t col, std::uint64_t rows, std::uint64_t cols) {
    if (rows == 0 || cols == 0 || row >= kMaxRows) return;
    const std::uint64_t last_row = std::min(row + std::min(rows - 1, kMaxRows), kMaxRows - 1);
    const std::uint64_t last_col = col + std::min(cols - 1, UINT64_MAX - col);
    if (!any_) {
        any_ = true;
        row0_ = row;
        row1_ = last_row;
        col0_ = col;
        col1_ = last_col;
        return;
    }
    // A window that starts earlier ends earlier: cells kept past its new end are dropped in `prune`.
    if (row < row0_ || col < col0_) shrunk_ = true;
    row0_ = std::min(row0_, row);
    col0_ = std::min(col0_, col);
    row1_ = std::max(row1_, last_row);
    col1_ = std::max(col1_, last_col);
}

void Grid::put(std::uint64_t row, std::uint64_t col, std::string text) {
    kept_.push_back(Kept{row, col, std::move(text)});
    // Cells out of order can keep cells a later window drops; pruned now and then, they stay bounded.
    if (shrunk_ && kept_.size() >= 2 * pruned_at_ + 4096) prune();
}

void Grid::prune() {
    std::erase_if(kept_, [this](const Kept& k) { return !keeps(k.row, k.col); });
    pruned_at_ = kept_.size();
    shrunk_ = false;
}

Sheet Grid::finish(std::string name) && {
    Sheet sheet;
    sheet.name = std::move(name);
    sheet.table.delimiter = ',';
    if (!any_) return sheet;
    prune();
    const std::uint64_t height = row1_ - row0_ + 1;
    const std::uint64_t width = col1_ - col0_ + 1;
    sheet.more_rows = cap_ != 0 && height > cap_ ? height - cap_ : 0;
    sheet.more_cols = width > kMaxCols ? width - kMaxCols : 0;
    const std::uint64_t rows = cap_ != 0 && height > cap_ ? cap_ : height;
    // Stable, so of two texts for one cell the later one stays last.
    const auto by_place = [](const Kept& a, const Kept& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    };
    if (!std::is_sorted(kept_.begin(), kept_.end(), by_place))
        std::stable_sort(kept_.begin(), kept_.end(), by_place);
    auto& out = sheet.table.rows;
    out.resize(static_cast<std::size_t>(rows));
    for (Kept& k : kept_) {
        auto& row = out[static_cast<std::size_t>(k.row - row0_)];
        const auto col = static_cast<std::size_t>(k.col - col0_);
        if (row.size() <= col) row.resize(col + 1);
        row[col] = std::move(k.text);
    }
    kept_.clear();
    std::size_t longest = 0;
    for (auto& row : out) {
        while (!row.empty() && row.back().empty()) row.pop_back();
        longest = std::max(longest, row.size());
    }
    sheet.table.width = longest;
    return sheet;
}

}  // namespace ostrel_content::sheets
