// Where a vim motion leads from the cursor, and how an operator takes it.
#pragma once

#include <cstdint>
#include <optional>

#include "tevrol/actions/vim/values.hpp"
#include "tevrol/lines.hpp"

namespace tevrol::state {
class EditorState;
}

namespace tevrol::actions::vim::motion {

// How an operator takes the stretch up to a target.
enum class MotionKind : std::uint8_t { Exclusive, Inclusive, LineWise };

struct Target {
    Position pos;
    MotionKind kind = MotionKind::Exclusive;
    friend bool operator==(const Target&, const Target&) = default;
};

// The motion's target from the (clamped) cursor; none where the motion has nowhere to go. With
// `for_operator` the l and } targets may stand one past a row's last character, and w stays on its row
// in its last step.
std::optional<Target> target(const Motion& m, const state::EditorState& s, std::optional<std::size_t> count,
                             bool for_operator);

// The column of the count-th `ch` after (forward) or before `col` on the row, one short of it for a
// till; a repeated till starts one character further so that it does not stay put.
std::optional<std::size_t> find(const Lines& lines, std::size_t row, std::size_t col, char32_t ch,
                                bool forward, bool till, std::size_t count, bool repeat);

}  // namespace tevrol::actions::vim::motion
