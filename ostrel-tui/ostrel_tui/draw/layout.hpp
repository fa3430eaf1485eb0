// The geometry of one frame: the tab bar, the path line, the main row with its side panes, and the
// status line. The frame draws into these areas, and the shell maps clicks, wheel turns and page sizes
// through the same function, so that drawing and hit testing agree.
#pragma once

#include <cstdint>
#include <optional>

#include "ostrel_tui/views/model.hpp"
#include "termkit/rect.hpp"

namespace ostrel_tui::draw {

// The smallest screen that has a layout.
inline constexpr std::uint16_t min_width = 30;
inline constexpr std::uint16_t min_height = 6;

// The areas of a frame.
struct Panes {
    std::optional<termkit::Rect> left;   // the left pane (file tree, search or bookmarks), when kept
    std::optional<termkit::Rect> right;  // the right sidebar, when kept
    termkit::Rect tabs;                  // one row
    termkit::Rect path;                  // one row
    termkit::Rect main;
    termkit::Rect status;  // one row, the screen's last
    // The main row is too narrow for a pane beside the main pane: the side pane with the focus covers
    // the whole main row (it and `main` are the same area), and the main pane is not drawn.
    bool narrow = false;
    friend bool operator==(const Panes&, const Panes&) = default;
};

// The panes of a screen; none when it is smaller than min_width × min_height.
std::optional<Panes> layout(termkit::Rect screen, const views::Model& model);

// The parts of a frame a click can land in.
enum class Pane : std::uint8_t { Tabs, Path, Left, Main, Right, Status };

// The part of the frame drawn at a screen cell, none outside the screen; in narrow mode the main row
// belongs to the side pane drawn over it.
std::optional<Pane> pane_at(const Panes& panes, termkit::Position cell);

}  // namespace ostrel_tui::draw
