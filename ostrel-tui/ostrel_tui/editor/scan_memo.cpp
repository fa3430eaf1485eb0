#include "ostrel_tui/editor/scan_memo.hpp"

#include <algorithm>
#include <string>

#include "tevrol/helper/unicode.hpp"

namespace ostrel_tui::editor {

namespace scan_memo_cpp {

constexpr std::size_t step = 16;

void step_over(RowState& s, const std::string& line, std::size_t index) {
    (void)s.marks.take(line, index);
    (void)s.smart_fence.take(line);
    if (index > 0 && line.starts_with("---")) s.smart_front = false;
}

}  // namespace scan_memo_cpp

RowState ScanMemo::at(const tevrol::Lines& lines, std::size_t row) {
    using namespace scan_memo_cpp;
    row = std::min(row, lines.size());
    // A kept state at row k depends on rows [0, k) only.
    const std::size_t same = kept_.empty() ? 0 : lines.shared_head(seen_);
    const std::size_t valid = kept_.empty() ? 0 : std::min(kept_.size(), same / step + 1);
    kept_.resize(valid);
    seen_ = lines;
    if (kept_.empty()) {
        const std::string line0 = lines.empty() ? std::string() : tevrol::helper::to_utf8(lines[0]);
        RowState s;
        s.marks = ostrel_core::md::MarkState::start(line0);
        s.smart_front = line0 == "---";
        kept_.push_back(s);
    }
    std::size_t at = std::min((kept_.size() - 1) * step, row - row % step);
    RowState s = kept_[at / step];
    for (std::size_t r = at; r < row; ++r) {
        step_over(s, tevrol::helper::to_utf8(lines[r]), r);
        if ((r + 1) % step == 0 && (r + 1) / step == kept_.size()) kept_.push_back(s);
    }
    return s;
}

}  // namespace ostrel_tui::editor
