// Text objects: the region of a word, WORD, paragraph, quoted string or bracketed block around the
// cursor, in its inner or around form.
#pragma once

#include <optional>
#include <vector>

#include "tevrol/actions/vim/values.hpp"
#include "tevrol/lines.hpp"

namespace tevrol::state {
class EditorState;
}

namespace tevrol::actions::vim::object {

// The object's region around the (clamped) cursor; none where there is no such object. Words,
// paragraphs and bracket pairs take the count.
std::optional<Region> region(const TextObject& object, const state::EditorState& s,
                             std::optional<std::size_t> count);

// The columns of the row that hold the quote character and are not escaped by a backslash before them.
std::vector<std::size_t> quoted(const Line& row, char32_t quote);

}  // namespace tevrol::actions::vim::object
