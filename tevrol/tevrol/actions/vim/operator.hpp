// The eight operators applied to a region of an editor's text.
#pragma once

#include <cstddef>

#include "tevrol/actions/vim/values.hpp"

namespace tevrol::state {
class EditorState;
}

namespace tevrol::actions::vim::operators {

// Applies the operator to the region, with the clipboard, undo snapshot, cursor and mode each operator
// calls for; `count` repeats Indent and Outdent only (more than 100 does nothing).
void apply(state::EditorState& s, Operator op, const Region& region, std::size_t count);

}  // namespace tevrol::actions::vim::operators
