#include "ostrel_tui/term/loop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace loop_test {

using namespace ostrel_tui::term;
using Instant = std::chrono::steady_clock::time_point;
using ostrel_core::paths::Path;

// Records what the loop asks of it, in order; q quits, s asks to suspend, a frame shows the quit question
// when `question` is set.
struct FakeApp {
    bool dirty = true;
    bool resize_wanted = false;
    bool suspend_wanted = false;
    bool quit = false;
    std::uint64_t quit_stamp = 1;
    std::optional<std::uint64_t> quit_drawn;
    std::optional<std::uint64_t> presented;
    std::optional<Path> conflict_drawn;
    std::optional<Path> conflict_ready;
    std::optional<Instant> due;
    bool question = false;
    std::vector<std::string> clip;  // the clipboard's queued writes; y queues one
    std::vector<std::string> log;

    void key(const termkit::KeyEvent& k) {
        log.push_back("key " + std::string(1, static_cast<char>(k.ch)));
        if (k.ch == 'q') quit = true;
        if (k.ch == 's') suspend_wanted = true;
        if (k.ch == 'y') clip.push_back("osc");
        dirty = true;
    }
    void resize(std::uint16_t w, std::uint16_t h) {
        log.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
    }
    void hangup() {
        log.push_back("hangup");
        quit = true;
    }
    void tick(Instant) { log.push_back("tick"); }
    std::optional<Instant> deadline() const { return due; }
    std::optional<Path> conflict_shown() const {
        if (conflict_drawn && conflict_drawn != conflict_ready) return conflict_drawn;
        return std::nullopt;
    }
    void conflict_answerable(const Path& p) {
        log.push_back("conflict " + p.bytes());
        conflict_ready = p;
    }
};

struct FakeScreen {
    std::vector<std::string>& log;
    std::optional<termkit::Error> fail_frame;

    std::expected<termkit::Size, termkit::Error> size() const { return termkit::Size{100, 30}; }
    void resize(termkit::Size s) { log.push_back("size " + std::to_string(s.width)); }
    std::expected<void, termkit::Error> frame(FakeApp& app) {
        if (fail_frame) return std::unexpected(*fail_frame);
        log.push_back("frame");
        app.quit_drawn.reset();
        if (app.question) app.quit_drawn = app.quit_stamp;
        return {};
    }
    std::expected<void, termkit::Error> write_queued(FakeApp& app) {
        for (const std::string& w : app.clip) log.push_back(w);
        app.clip.clear();
        return {};
    }
    std::expected<void, termkit::Error> suspend(FakeApp&) {
        log.push_back("suspend");
        return {};
    }
};

termkit::Event key(char c) {
    return termkit::KeyEvent{termkit::KeyCode::Char, static_cast<char32_t>(c)};
}

struct Case {
    const char* name;
    std::vector<Ev> queued;
    std::vector<std::string> log;
    std::string error;  // empty: the loop ended well
};

TEST(EventLoop, TurnsInOrder) {
    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    const Case cases[] = {
        // The first turn draws; events already queued are taken in one batch before the tick; the quit is
        // left after one more frame.
        {"batch", {Input{key('a')}, Input{key('q')}}, {"frame", "key a", "key q", "tick", "frame"}, ""},
        // The batch stops at the quit: the key after it is never handled.
        {"stop at quit", {Input{key('q')}, Input{key('b')}}, {"frame", "key q", "tick", "frame"}, ""},
        // A stop suspends at the next turn, with no tick in that turn.
        {"suspend",
         {Signal{true}, Input{key('q')}},
         {"frame", "tick", "suspend", "key q", "tick", "frame"},
         ""},
        // A hang-up ends the run after a tick and a last frame.
        {"hang-up", {Signal{false}}, {"frame", "hangup", "tick"}, ""},
        {"resize",
         {Input{termkit::ResizeEvent{90, 20}}, Input{key('q')}},
         {"frame", "resize 90x20", "key q", "tick", "frame"},
         ""},
        {"input failed",
         {InputFailed{termkit::Error{5, "Input/output error"}}},
         {"frame"},
         "Input/output error"},
        // The terminal went away: a hang-up, ending well, whether or not its signal came first.
        {"input ended", {InputFailed{termkit::input_ended()}}, {"frame", "hangup"}, ""},
        // What the clipboard queued is written after the frame that follows it, never within one.
        {"clipboard",
         {Input{key('y')}, Input{key('q')}},
         {"frame", "key y", "key q", "tick", "frame", "osc"},
         ""},
        {"conflict",
         {ConflictDrawn{Path("a.md")}, Input{key('q')}},
         {"frame", "conflict a.md", "key q", "tick", "frame"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [sender, receiver] = channel();
        for (const Ev& e : c.queued) sender.send(e);
        FakeApp app;
        app.due = past;
        FakeScreen screen{app.log, std::nullopt};
        const LoopResult r = run_loop(app, screen, receiver, sender, [] { return Instant{}; });
        EXPECT_EQ(app.log, c.log);
        EXPECT_EQ(r ? "" : r.error(), c.error);
    }
}

TEST(EventLoop, InputIsDrawnBeforeTheTick) {
    // A key's frame comes before the tick (whose hosts may take a while). The tick may carry out what the
    // key asked for without marking the App changed, so the turn after it draws again either way.
    for (const bool tick_changes : {false, true}) {
        SCOPED_TRACE(tick_changes);
        auto [sender, receiver] = channel();
        sender.send(Input{key('a')});
        FakeApp app;
        app.due = std::chrono::steady_clock::now() - std::chrono::seconds(1);
        FakeScreen screen{app.log, std::nullopt};
        int ticks = 0;
        const auto now = [&] {
            if (++ticks == 2) app.quit = true;
            if (tick_changes && ticks == 1) app.dirty = true;
            return Instant{};
        };
        ASSERT_TRUE(run_loop(app, screen, receiver, sender, now));
        const std::vector<std::string> drawn = {"frame", "key a", "frame", "tick", "frame", "tick"};
        EXPECT_EQ(app.log, drawn);
    }
}

TEST(EventLoop, QuitQuestionIsConfirmedOnlyForTheStampDrawn) {
    auto [sender, receiver] = channel();
    FakeApp app;
    app.question = true;
    app.quit_stamp = 4;
    app.due = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    // A stale confirmation (an older stamp) changes nothing; the loop's own one for stamp 4 confirms.
    sender.send(QuitDrawn{3});
    FakeScreen screen{app.log, std::nullopt};
    int turns = 0;
    const auto now = [&] {
        if (++turns == 2) app.quit = true;
        return Instant{};
    };
    ASSERT_TRUE(run_loop(app, screen, receiver, sender, now));
    EXPECT_EQ(app.presented, std::optional<std::uint64_t>(4));
}

TEST(EventLoop, EndsWhenEverySenderIsGoneOrAFrameFails) {
    {
        auto [sender, receiver] = channel();
        FakeApp app;
        FakeScreen screen{app.log, std::nullopt};
        // The loop's own sender is gone too (moved away and dropped): nobody can send any more.
        Sender moved = std::move(sender);
        { auto dropped = std::move(moved); }
        const LoopResult r = run_loop(app, screen, receiver, sender, [] { return Instant{}; });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "the input thread is gone");
    }
    {
        auto [sender, receiver] = channel();
        FakeApp app;
        FakeScreen screen{app.log, termkit::Error{32, "Broken pipe"}};
        const LoopResult r = run_loop(app, screen, receiver, sender, [] { return Instant{}; });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Broken pipe");
    }
}

}  // namespace loop_test
