// The rows and panes that make up a frame, each drawn into its own area of the layout. `draw` calls them
// in order; they are declared here so that each can be tested on its own.
#pragma once

#include <string>

#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::draw {

// A rectangle from wide sums, each side capped at the terminal's 16 bits.
inline termkit::Rect rect_of(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    using termkit::Rect;
    return {Rect::clamp16(x), Rect::clamp16(y), Rect::clamp16(w), Rect::clamp16(h)};
}

// The tab bar: the strip of tabs scrolled so that the current one shows, clipped cluster by cluster at
// both edges (a wide character cut by an edge shows as blanks).
void tab_bar(Frame& frame, const views::Model& model, termkit::Rect area);

// The path line: back and forward arrows, then the folders and name of the file shown, or the tab's title.
termkit::Line path_line(const views::Model& model);

// The left pane (views line, then the file tree, the search line and results, or the bookmarks) and the
// right sidebar (views line, then its list or the git views).
void left_pane(Frame& frame, const views::Model& model, termkit::Rect area);
void right_pane(Frame& frame, const views::Model& model, termkit::Rect area, const Painters& painters);

// The file tree inside its list area.
void file_tree(Frame& frame, const views::Model& model, termkit::Rect area);

// The status line for a screen `width` columns wide: mode, save state, running scripts, the message
// area and, at the right edge, the counts and the vault's name.
termkit::Line status_line(const views::Model& model, std::uint16_t width);

// The key help, a picker, a prompt or a question over the screen, as the model's overlay says, laid out in
// `room`. The picker or prompt that has the keys reports its query line and box as what is typed into.
void overlay(Frame& frame, const views::Model& model, const Room& room, views::Drawn& drawn);

}  // namespace ostrel_tui::draw
