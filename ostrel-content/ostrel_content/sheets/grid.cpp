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

bool Grid::hold(std::uint64_t row, std::size_t more) {
    slots_ += more;
    if (slots_ <= max_held_ / sizeof(std::string)) return true;
    end_rows_at(row);
    return false;
}

bool Grid::put(std::uint64_t row, std::uint64_t col, std::string text) {
    // Short texts live inside their strings, whose number `hold` bounds.
    if (text.size() >= sizeof(std::string)) held_ += text.size();
    if (held_ > max_held_) return false;
    if (!keeps_row(row)) return true;
    if (lines_.empty() || lines_.back().row != row) {
        if (!lines_.empty() && lines_.back().row > row) sorted_ = false;
        // Lines outside a window that moved up or left are dropped now and then, so that cells out of
        // order cannot pile up.
        if (shrunk_ && lines_.size() >= 2 * pruned_at_ + 1024) prune();
        // Rows tend to be as long as the one before: one allocation per row.
        const std::size_t room = lines_.empty() ? 1 : std::max<std::size_t>(1, lines_.back().cells.size());
        lines_.push_back(Line{row, col, {}});
        lines_.back().cells.reserve(room);
    }
    Line& line = lines_.back();
    if (col < line.base) {
        // A cell left of the row's first: the row moves right, or starts afresh when all it held lies
        // past the window that now starts at `col`.
        const std::uint64_t shift = line.base - col;
        if (shift >= kMaxCols) {
            line.cells.clear();
        } else {
            if (!hold(row, static_cast<std::size_t>(shift))) return true;
            line.cells.insert(line.cells.begin(), static_cast<std::size_t>(shift), std::string());
        }
        line.base = col;
    }
    const auto i = static_cast<std::size_t>(col - line.base);
    if (i >= line.cells.size() && !hold(row, i + 1 - line.cells.size())) return true;
    if (i == line.cells.size()) {
        // The next cell of the row, as almost every cell comes.
        line.cells.push_back(std::move(text));
        return true;
    }
    if (i > line.cells.size()) line.cells.resize(i + 1);
    line.cells[i] = std::move(text);
    return true;
}

bool Grid::put_row(std::uint64_t row, std::uint64_t col, std::vector<std::string> cells) {
    if (!lines_.empty() && lines_.back().row >= row) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (!put(row, col + i, std::move(cells[i]))) return false;
        }
        return true;
    }
    for (const std::string& text : cells) {
        if (text.size() >= sizeof(std::string)) held_ += text.size();
    }
    if (held_ > max_held_) return false;
    if (cells.empty() || !keeps_row(row)) return true;
    if (!hold(row, cells.size())) return true;
    if (shrunk_ && lines_.size() >= 2 * pruned_at_ + 1024) prune();
    lines_.push_back(Line{row, col, std::move(cells)});
    return true;
}

std::uint64_t Grid::kept_cols(std::uint64_t col, std::uint64_t cols) const {
    const std::uint64_t first = std::max(col, col0_);
    if (cols == 0 || first - col >= cols || first - col0_ >= kMaxCols) return 0;
    return std::min(cols - (first - col), kMaxCols - (first - col0_));
}

void Grid::prune() {
    std::erase_if(lines_, [this](const Line& l) { return !keeps_row(l.row); });
    pruned_at_ = lines_.size();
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
    std::uint64_t rows = cap_ != 0 && height > cap_ ? cap_ : height;
    if (end_ != UINT64_MAX) rows = std::min(rows, end_ > row0_ ? end_ - row0_ : 0);
    if (!sorted_) {
        std::stable_sort(lines_.begin(), lines_.end(),
                         [](const Line& a, const Line& b) { return a.row < b.row; });
    }
    // Every row starts at the sheet's first column: rows that start further right grow by the cells
    // before them, and the rows end where the table would hold more cells than `hold` allows.
    std::size_t cells = 0;
    for (const Line& line : lines_) {
        const std::uint64_t shift = line.base - col0_;
        if (shift >= kMaxCols) continue;
        cells += static_cast<std::size_t>(std::min<std::uint64_t>(shift + line.cells.size(), kMaxCols));
        if (cells > max_held_ / sizeof(std::string)) {
            rows = std::min(rows, line.row - row0_);
            break;
        }
    }
    sheet.more_rows = height - rows;
    sheet.more_cols = width > kMaxCols ? width - kMaxCols : 0;
    auto& out = sheet.table.rows;
    out.resize(static_cast<std::size_t>(rows));
    for (Line& line : lines_) {
        if (line.row - row0_ >= rows) break;
        // Every line starts at the sheet's first column, then is cut to the window's width.
        if (line.base > col0_) {
            const std::uint64_t shift = line.base - col0_;
            if (shift >= kMaxCols) continue;
            line.cells.insert(line.cells.begin(), static_cast<std::size_t>(shift), std::string());
        }
        if (line.cells.size() > kMaxCols) line.cells.resize(kMaxCols);
        auto& row = out[static_cast<std::size_t>(line.row - row0_)];
        if (row.empty()) {
            row = std::move(line.cells);
            continue;
        }
        // The same row twice (rows out of order): the later texts go over the earlier ones.
        if (row.size() < line.cells.size()) row.resize(line.cells.size());
        for (std::size_t i = 0; i < line.cells.size(); ++i) {
            if (!line.cells[i].empty()) row[i] = std::move(line.cells[i]);
        }
    }
    lines_.clear();
    std::size_t longest = 0;
    for (auto& row : out) {
        while (!row.empty() && row.back().empty()) row.pop_back();
        longest = std::max(longest, row.size());
    }
    sheet.table.width = longest;
    return sheet;
}

}  // namespace ostrel_content::sheets
