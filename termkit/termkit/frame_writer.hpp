// Turns one frame into terminal output: the cells that differ between what the terminal shows and the
// next buffer, as cursor moves, SGR changes and text, plus the terminal cursor's place and visibility.
// It remembers the cursor and the pen (the current colours and modifiers) between frames, so a frame
// that changes one cell writes a few bytes; `invalidate` forgets both after anything else wrote.
#pragma once

#include <optional>
#include <string>

#include "termkit/buffer.hpp"

namespace termkit {

class FrameWriter {
  public:
    // Appends to `out` the bytes that turn the screen showing `prev` into one showing `next` (both of the
    // same area, which is the whole screen), then places the cursor at `cursor` and shows it, or hides
    // it when there is none. The pen is back at the default when the bytes end.
    void write(const Buffer& prev, const Buffer& next, std::optional<Position> cursor, std::string& out);

    // The terminal's cursor, pen and cursor visibility are unknown from now on (after a resize, after
    // the terminal was taken again or written to by others).
    void invalidate();

    // Bytes that erase the whole screen to the default colours; what the terminal then shows is a
    // blank buffer (`Buffer` of the screen's area).
    static constexpr std::string_view clear_screen = "\x1b[0m\x1b[2J";

  private:
    void move_to(std::uint16_t x, std::uint16_t y, std::string& out);
    void set_pen(const Cell& cell, std::string& out);

    bool pos_known_ = false;
    std::uint32_t cx_ = 0;
    std::uint32_t cy_ = 0;
    bool pen_known_ = false;
    Cell pen_;  // symbol unused
    enum class Shown : std::uint8_t { Unknown, Shown, Hidden } shown_ = Shown::Unknown;
};

// The SGR sequences that change the pen `from` into `to`, empty when they are alike. Exposed for tests.
std::string sgr_change(const Cell& from, const Cell& to);

}  // namespace termkit
