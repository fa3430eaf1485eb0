// The terminal of the loop: the toolkit's terminal over standard output with its two cell buffers. It draws
// the App's frames, writes the clipboard's queued strings, and stops the process for the shell's job
// control and comes back. Dropping it gives the terminal back.
#pragma once

#include <expected>

#include "ostrel_tui/draw/kept.hpp"
#include "termkit/error.hpp"
#include "termkit/rect.hpp"
#include "termkit/terminal.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::term {

class Term {
  public:
    // Takes the terminal and reads its size; on failure the terminal is given back and the error returned.
    [[nodiscard]] static std::expected<Term, termkit::Error> enter(int out_fd);
    Term(Term&&) noexcept;
    Term& operator=(Term&&) = delete;
    ~Term();

    [[nodiscard]] std::expected<termkit::Size, termkit::Error> size() const;
    void resize(termkit::Size size);
    // One frame of the App; only the cells that changed are written.
    [[nodiscard]] std::expected<void, termkit::Error> frame(app::App& app);
    // The OSC 52 strings the clipboard queued, written in order.
    [[nodiscard]] std::expected<void, termkit::Error> write_queued(app::App& app);
    // Stops the process until the shell continues it (refused without a job-control shell, and when an
    // edit could be kept nowhere), then takes the terminal again at its new size.
    [[nodiscard]] std::expected<void, termkit::Error> suspend(app::App& app);

  private:
    Term(int out_fd, termkit::Terminal terminal) : out_fd_(out_fd), terminal_(std::move(terminal)) {}
    int out_fd_;
    termkit::Terminal terminal_;
    draw::Kept kept_;
    bool owns_ = true;
};

}  // namespace ostrel_tui::term
