// Enter and indenting in a note: Enter continues a list, a numbered list, a task list or a quote on the
// new line and ends it on an empty item; indent and outdent act on the caret's line after its quote prefix.
// Each changes the text in place and returns the new caret (character positions).
#pragma once

#include <cstddef>
#include <string>

#include "ostrel_core/edit/positions.hpp"

namespace ostrel_core::edit {

CharPos on_enter(std::string& text, CharPos caret);

// Indents (`indent` true) or outdents the caret's line.
CharPos indent_line(std::string& text, CharPos caret, bool indent);

}  // namespace ostrel_core::edit
