// The event loop of the session, over any application and screen with the shapes the shell's `App` and the
// terminal's `Term` have (tests drive it with fakes). One turn: read the size again when asked, draw when
// something may have changed (and tell the loop itself which questions the frame showed), suspend when
// asked, leave on quit, wait for one event until the application's deadline, handle it and whatever else is
// queued, draw at once when that was input, tick.
//
// What may have changed is the loop's to know, not the handlers': after a batch that held an input event
// (a key other than a release, a mouse report, a paste, a new size) the next turn draws, whatever the
// handlers did, so a handler that forgot to ask for a frame cannot leave the screen stale. Between events
// the App's tick says whether it changed anything (`dirty`: its counters compared, a time-aware page due, a
// message gone). The terminal writes only the cells that changed, so a frame that shows the same costs
// no output.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/term/events.hpp"
#include "termkit/input_reader.hpp"
#include "termkit/rect.hpp"

namespace ostrel_tui::term {

// The loop's error: the text the program prints after its name.
using LoopResult = std::expected<void, std::string>;

// Whether handling the event may change what the screen shows: every input but a key's release (the shell
// acts on presses and repeats only).
inline bool shows(const Ev& ev) {
    const auto* in = std::get_if<Input>(&ev);
    if (in == nullptr) return false;
    const auto* k = std::get_if<termkit::KeyEvent>(&in->event);
    return k == nullptr || k->kind != termkit::KeyKind::Release;
}

template <class App>
void handle(App& app, Ev& ev) {
    if (auto* in = std::get_if<Input>(&ev)) {
        if (auto* k = std::get_if<termkit::KeyEvent>(&in->event)) {
            // The shell's App takes its events through the input handlers; a stand-in has its own.
            if constexpr (requires { app.key(*k); }) {
                app.key(*k);
            } else {
                input::on_key(app, *k);
            }
        } else if (auto* m = std::get_if<termkit::MouseEvent>(&in->event)) {
            if constexpr (requires { app.mouse(*m); }) {
                app.mouse(*m);
            } else if constexpr (requires { input::on_mouse(app, *m); }) {
                input::on_mouse(app, *m);
            }
        } else if (auto* p = std::get_if<termkit::PasteEvent>(&in->event)) {
            if constexpr (requires { app.paste(std::move(p->text)); }) {
                app.paste(std::move(p->text));
            } else if constexpr (requires { input::on_paste(app, std::move(p->text)); }) {
                input::on_paste(app, std::move(p->text));
            }
        } else if (auto* r = std::get_if<termkit::ResizeEvent>(&in->event)) {
            app.resize(r->columns, r->rows);
        }
    } else if (auto* s = std::get_if<Signal>(&ev)) {
        if (s->stop) {
            app.suspend_wanted = true;
        } else {
            app.hangup();
        }
    } else if (auto* q = std::get_if<QuitDrawn>(&ev)) {
        if (q->stamp == app.quit_stamp) app.presented = q->stamp;
    } else if (auto* c = std::get_if<ConflictDrawn>(&ev)) {
        app.conflict_answerable(c->path);
    }
}

// Runs until the application quits or an error ends the loop. `self` is the loop's own sender (for the
// frame's confirmations); `now` gives the current instant.
template <class App, class Screen, class Now>
LoopResult run_loop(App& app, Screen& screen, Receiver& rx, const Sender& self, Now&& now) {
    // A hang-up ended the run: the terminal may be gone, and what cannot be drawn on it any more is no error.
    bool hung_up = false;
    // An input was handled since the last frame.
    bool input = false;
    // Draws the frame; an error ends the loop (none after a hang-up).
    const auto draw = [&]() -> std::optional<LoopResult> {
        if (auto drawn = screen.frame(app); !drawn) {
            if (hung_up) return LoopResult{};
            return LoopResult(std::unexpected(drawn.error().message));
        }
        app.dirty = false;
        input = false;
        if (app.quit_drawn && app.quit_drawn != app.presented) (void)self.send(QuitDrawn{*app.quit_drawn});
        if (auto path = app.conflict_shown()) (void)self.send(ConflictDrawn{std::move(*path)});
        return std::nullopt;
    };
    while (true) {
        if (app.resize_wanted) {
            auto size = screen.size();
            if (!size) return std::unexpected(size.error().message);
            screen.resize(*size);
            app.dirty = true;
            app.resize_wanted = false;
        }
        if (app.dirty || input) {
            if (auto ended = draw()) return *ended;
        }
        if (auto written = screen.write_queued(app); !written) {
            if (hung_up) return {};
            return std::unexpected(written.error().message);
        }
        if (app.suspend_wanted) {
            app.suspend_wanted = false;
            if (auto back = screen.suspend(app); !back) return std::unexpected(back.error().message);
            continue;
        }
        if (app.quit) return {};
        Ev ev;
        const Receiver::Got got = rx.wait(app.deadline(), ev);
        if (got == Receiver::Got::Gone) return std::unexpected(std::string("the input thread is gone"));
        if (got == Receiver::Got::Event) {
            while (true) {
                if (auto* failed = std::get_if<InputFailed>(&ev)) {
                    if (!termkit::terminal_gone(failed->error)) return std::unexpected(failed->error.message);
                    // The terminal went away: a hang-up, whether its signal or the end of its input came
                    // first.
                    app.hangup();
                    return {};
                }
                if (auto* s = std::get_if<Signal>(&ev); s && !s->stop) hung_up = true;
                input = input || shows(ev);
                handle(app, ev);
                if (app.quit || app.suspend_wanted) break;
                auto more = rx.try_take();
                if (!more) break;
                ev = std::move(*more);
            }
        }
        // What the user typed reaches the screen before the tick, whose hosts may take a while (a busy
        // script's calls). The tick may still carry out what the input asked for without saying so (a
        // command the core runs, a question it puts), so the next turn draws once more, as after any input.
        if (input && !app.quit && !app.suspend_wanted && !app.resize_wanted) {
            if (auto ended = draw()) return *ended;
            input = true;
        }
        app.tick(now());
    }
}

}  // namespace ostrel_tui::term
