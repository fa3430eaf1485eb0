/*
 * Ties holding the terminal to the lifetime of one object and draws the App through it. Entering
 * takes the terminal first and then opens the toolkit's terminal over it; the destructor gives it
 * back from whichever object the moves left as owner. Suspending repeats the give-back and the
 * take around the stop, while that object lives on.
 */
#include "ostrel_tui/term/term.hpp"

#include <unistd.h>

#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/frame/frame.hpp"
#include "ostrel_tui/input/ctx.hpp"
#include "ostrel_tui/term/signals.hpp"
#include "ostrel_tui/term/stage.hpp"
#include "termkit/tty.hpp"

namespace ostrel_tui::term {

std::expected<Term, termkit::Error> Term::enter(int out_fd) {
    // A failed take still leaves the stage marked as taken, and no Term exists yet whose
    // destructor would restore it.
    if (auto taken = take_terminal(); !taken) {
        (void)restore();
        return std::unexpected(taken.error());
    }
    auto terminal = termkit::Terminal::open(out_fd);
    if (!terminal) {
        (void)restore();
        return std::unexpected(terminal.error());
    }
    return Term(out_fd, std::move(*terminal));
}

Term::Term(Term&& other) noexcept
    : out_fd_(other.out_fd_),
      terminal_(std::move(other.terminal_)),
      kept_(std::move(other.kept_)),
      owns_(other.owns_) {
    // Otherwise destroying the moved-from object would give the terminal back while the new owner
    // still draws on it.
    other.owns_ = false;
}

Term::~Term() {
    if (owns_) (void)restore();
}

std::expected<termkit::Size, termkit::Error> Term::size() const {
    return termkit::terminal_size(out_fd_);
}

void Term::resize(termkit::Size size) {
    terminal_.resize(size);
}

std::expected<void, termkit::Error> Term::frame(app::App& app) {
    // What the program put up since the last key may stand aside for the text being typed: the frame says so.
    app.forget_turned();
    app.aside = input::aside(app);
    return terminal_.draw([&](termkit::Frame& f) {
        if (const std::optional<termkit::Position> at = frame::draw(app, f.buffer(), kept_))
            f.set_cursor(*at);
    });
}

std::expected<void, termkit::Error> Term::write_queued(app::App& app) {
    const std::vector<std::string> queued = app.clip.take_queue();
    for (const std::string& s : queued) {
        if (auto w = terminal_.write_raw(s); !w) return w;
    }
    return {};
}

std::expected<void, termkit::Error> Term::suspend(app::App& app) {
    // A process that leads its own group's session has no job-control shell to continue it.
    if (::getpgrp() == ::getsid(0)) {
        app.note("Not suspended: no shell is there to continue the program.");
        app.dirty = true;
        return {};
    }
    // A refusal returns success with the terminal still taken, so the caller simply goes on.
    if (!app.before_stop()) return {};
    // This comes before the stop, so that the shell gets its normal screen and input mode.
    if (auto given = restore(); !given) return given;
    stop_process();
    if (auto taken = take_terminal(); !taken) return taken;
    // The window may have changed size during the stop; the cell buffers and the App must both
    // learn it.
    auto size = termkit::terminal_size(out_fd_);
    if (!size) return std::unexpected(size.error());
    terminal_.resize(*size);
    app.resize(size->width, size->height);
    app.after_stop();
    return {};
}

}  // namespace ostrel_tui::term
