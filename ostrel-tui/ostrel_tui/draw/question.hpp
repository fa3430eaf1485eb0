// The questions asked before the system acts (delete a file, remove a property, restore a snapshot, abort a
// merge, start an agent chat, settle merge conflicts) and the dialog about a file changed on disk while it
// was being edited here. Each is drawn anew in every frame while it is open; the changed-on-disk dialog
// stands over every other overlay.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::draw {

// The wrap width of the questions on a screen `width` columns wide: the content width of a 64-column
// dialog, at least 1.
std::size_t question_width(std::uint16_t width);

// A keys line: each choice a key letter (cyan and bold) with a blank and its translated label; the first
// choice is followed by four blanks, the third comes after four more. A choice without a label is left out.
termkit::Line choices(bool colours, const std::vector<std::pair<std::string_view, std::string_view>>& keys);

// Draws the open question over the screen, laid out in `room`; `hint`, when given, in its bottom border.
void question(Frame& frame, bool colours, const views::QuestionShown& q, const Room& room,
              std::string_view hint = {});

// What a box the program put up by itself says while it stands aside for the text the user types.
std::string aside_words();

// Draws the dialog about `path`, changed on disk while it was being edited here, laid out in `room`;
// `aside` while it stands aside for the text the user types, which it then says.
void changed_on_disk(Frame& frame, bool colours, std::string_view path, bool aside, const Room& room);

}  // namespace ostrel_tui::draw
