// The box of every overlay and question: its place on the screen, its frame of single lines with the
// title in the top border and a hint in the bottom one, and the content area inside.
#pragma once

#include <cstdint>
#include <string_view>

#include "termkit/buffer.hpp"
#include "termkit/rect.hpp"
#include "termkit/style.hpp"

namespace ostrel_tui::draw {

// Where a box asked to be `width` × `height` stands on the screen: at most 4 columns narrower and 2 rows
// lower than the screen, at least 1 × 3, centred across and 2 rows below the top (fewer on a short screen).
termkit::Rect dialog_box(termkit::Rect screen, std::uint16_t width, std::uint16_t height);

// Clears the box of `dialog_box`, draws its border in `border`, the title (an English text, translated
// here) bold at the top left and the hint (drawn as it comes, empty for none) dim at the bottom right,
// and returns the content area: the inside of the border less one blank column on each side.
termkit::Rect dialog(termkit::Buffer& buf, termkit::Rect screen, std::uint16_t width, std::uint16_t height,
                     std::string_view title, std::string_view hint, const termkit::Style& border);

}  // namespace ostrel_tui::draw
