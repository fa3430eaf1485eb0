// What a line of an editor's text depends on from the lines above it, kept for the rows walked so far at
// every 16th row: the state of the source marks (front matter, fenced code) and that of the typographic
// fix, which skips code and front matter. Typing on line 50,000 then costs a walk from the nearest kept
// row instead of one from the top: the memo keeps a copy of the rows it walked (their rows are shared,
// so the copy is cheap) and drops only the states past the first row that changed since.
#pragma once

#include <cstddef>
#include <vector>

#include "ostrel_core/md/fence.hpp"
#include "ostrel_core/md/source_marks.hpp"
#include "tevrol/lines.hpp"

namespace ostrel_tui::editor {

// The state at the start of a row.
struct RowState {
    ostrel_core::md::MarkState marks;
    // Fed every line above, front matter included, as the typographic fix looks for code.
    ostrel_core::md::Fence smart_fence;
    // The text opens with "---" and no line since row 1 began with "---" (for rows after the first).
    bool smart_front = false;
};

class ScanMemo {
  public:
    // The state at the start of `row` of `lines` (a row past the end counts as the end).
    RowState at(const tevrol::Lines& lines, std::size_t row);

  private:
    tevrol::Lines seen_;
    std::vector<RowState> kept_;  // the states at rows 0, step, 2 × step, …
};

}  // namespace ostrel_tui::editor
