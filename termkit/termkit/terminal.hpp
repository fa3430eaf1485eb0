// The screen of a full-screen program: two cell buffers, the one the terminal shows and the one the next
// frame is drawn into. Drawing a frame fills the back buffer, writes the cells that differ in one write,
// places or hides the cursor and swaps the buffers.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "termkit/buffer.hpp"
#include "termkit/error.hpp"
#include "termkit/frame_writer.hpp"

namespace termkit {

// One frame being drawn: the buffer, its area (the whole screen) and where the terminal cursor goes.
class Frame {
  public:
    explicit Frame(Buffer& buf) : buf_(buf) {}
    Buffer& buffer() { return buf_; }
    Rect area() const { return buf_.area(); }
    // Shows the terminal cursor at that cell after the frame; without it the cursor stays hidden.
    void set_cursor(Position p) { cursor_ = p; }
    std::optional<Position> cursor() const { return cursor_; }

  private:
    Buffer& buf_;
    std::optional<Position> cursor_;
};

class Terminal {
  public:
    // A terminal on `out_fd` (not owned) of the given size. The first frame repaints the whole screen.
    Terminal(int out_fd, Size size);
    // Reads the size from `out_fd` first.
    [[nodiscard]] static std::expected<Terminal, Error> open(int out_fd);

    Size size() const { return {back_.area().width, back_.area().height}; }
    // New buffers of that size; the next frame repaints the whole screen.
    void resize(Size size);
    // The next frame repaints the whole screen (after something else wrote to it, or on request).
    void clear();

    // Draws one frame. When the terminal's size (read from `out_fd`) changed since the last frame, the
    // buffers follow it first. `draw` is called with the frame; then the bytes go out in one write. After
    // a failed write the next frame repaints everything.
    template <class Draw>
    [[nodiscard]] std::expected<void, Error> draw(Draw&& draw) {
        Frame& frame = begin_frame();
        std::forward<Draw>(draw)(frame);
        return end_frame();
    }

    // Writes bytes of one's own (OSC 52 clipboard strings) between frames.
    [[nodiscard]] std::expected<void, Error> write_raw(std::string_view bytes);

    // What the terminal shows after the last frame.
    const Buffer& shown() const { return front_; }
    // The bytes of the last frame (for measuring).
    std::size_t last_frame_bytes() const { return last_bytes_; }

  private:
    Frame& begin_frame();
    std::expected<void, Error> end_frame();

    int fd_;
    Buffer front_;
    Buffer back_;
    FrameWriter writer_;
    std::optional<Frame> frame_;
    std::string out_;
    bool repaint_ = true;
    std::size_t last_bytes_ = 0;
};

}  // namespace termkit
