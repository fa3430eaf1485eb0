/*
 * Keeps two buffers and sends the terminal the difference between them. A frame starts by
 * following the terminal's size and resetting the back buffer, and ends by writing the changes and
 * swapping.
 */
#include "termkit/terminal.hpp"

#include "termkit/tty.hpp"

namespace termkit {

Terminal::Terminal(int out_fd, Size size) : fd_(out_fd) {
    resize(size);
}

std::expected<Terminal, Error> Terminal::open(int out_fd) {
    auto size = terminal_size(out_fd);
    if (!size) return std::unexpected(size.error());
    return Terminal(out_fd, *size);
}

void Terminal::resize(Size size) {
    const Rect area{0, 0, size.width, size.height};
    front_.resize(area);
    back_.resize(area);
    clear();
}

void Terminal::clear() {
    repaint_ = true;
    writer_.invalidate();
}

Frame& Terminal::begin_frame() {
    // If the size can't be read, the frame keeps the current one.
    if (auto size = terminal_size(fd_); size && *size != this->size()) resize(*size);
    back_.reset();
    frame_.emplace(back_);
    return *frame_;
}

std::expected<void, Error> Terminal::end_frame() {
    // Copied out first, since the reset destroys the frame that holds it.
    const std::optional<Position> cursor = frame_->cursor();
    frame_.reset();
    out_.clear();
    if (repaint_) {
        out_ += FrameWriter::clear_screen;
        writer_.invalidate();
        // The screen is being cleared, so the old frame must not serve as the base of the
        // comparison.
        front_.reset();
    }
    writer_.write(front_, back_, cursor, out_);
    last_bytes_ = out_.size();
    auto written = write_all(fd_, out_);
    if (!written) {
        clear();  // what the terminal shows is not known any more
        return written;
    }
    repaint_ = false;
    // Swapped only after a successful write, so that front_ stays what the terminal shows.
    std::swap(front_, back_);
    return {};
}

std::expected<void, Error> Terminal::write_raw(std::string_view bytes) {
    return write_all(fd_, bytes);
}

}  // namespace termkit
