// What a line of an editor's text depends on from the lines above it, kept for the rows walked so far at
// every 16th row: the state of the source marks (front matter, fenced code) and that of the typographic
// fix, which skips code and front matter. Typing on line 50,000 then costs a walk from the nearest kept
// row instead of one from the top: the memo keeps the version of the text it walked and drops only the
// states past the first row that changed since, as the text's record tells it (all of them when the
// record does not reach back so far). It keeps no copy of the rows: one would share the row being typed
// into, and the next key would copy that row whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
    // Rows longer than this are marked through `long_row_marks`.
    static constexpr std::size_t long_row = 4096;

    // The state at the start of `row` of `lines` (a row past the end counts as the end).
    RowState at(const tevrol::Lines& lines, std::size_t row);
    // The source marks of row `row` of `lines`, read up to its first `reach` characters, whose marks state
    // at its start is `state`: what a walk of that row alone gives. Kept for the last row asked; after
    // a change of that row (typing at the end of a 1 MB line) it is encoded and scanned again only from
    // shortly before the changed place, as the text's record tells it (from its start when the record
    // does not tell, and every time while the row holds other than ASCII characters).
    const std::vector<ostrel_core::md::SourceMark>& long_row_marks(const tevrol::Lines& lines,
                                                                   std::size_t row, std::size_t reach,
                                                                   const ostrel_core::md::MarkState& state);

  private:
    struct LongRow {
        std::uint64_t version = 0;
        std::size_t row = static_cast<std::size_t>(-1);
        ostrel_core::md::MarkState state;
        std::string text;    // the row's characters read, as UTF-8
        bool ascii = false;  // all of `text` is ASCII (byte and character positions agree)
        bool whole = false;  // the row was marked whole (code or a heading)
        std::vector<ostrel_core::md::SourceMark> marks;
        std::size_t open = static_cast<std::size_t>(-1);  // the first opener the row does not close
    };
    LongRow long_;

    std::uint64_t seen_ = 0;      // the version of the text walked
    std::vector<RowState> kept_;  // the states at rows 0, step, 2 × step, …
};

}  // namespace ostrel_tui::editor
