#include "termkit/terminal.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "termkit/input_reader.hpp"
#include "termkit/tty.hpp"
#include "vterm_screen.hpp"

namespace termkit {
namespace {

// A pseudo-terminal: the program side (`slave`) and the terminal side (`master`) that shows and types.
class Pty {
  public:
    explicit Pty(Size size) {
        winsize ws{size.height, size.width, 0, 0};
        if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        ::close(slave);
    }
    void set_size(Size size) const {
        winsize ws{size.height, size.width, 0, 0};
        ::ioctl(master, TIOCSWINSZ, &ws);
    }
    void make_raw() const {
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    // Everything the program wrote so far.
    std::string drain() const {
        std::string out;
        char buf[4096];
        pollfd p{master, POLLIN, 0};
        while (::poll(&p, 1, 50) > 0) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    void type(std::string_view bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    int master = -1;
    int slave = -1;
};

TEST(TerminalSession, TakesAndGivesBackTheTerminal) {
    Pty pty({80, 24});
    termios before{};
    ::tcgetattr(pty.slave, &before);
    ASSERT_TRUE(before.c_lflag & ICANON);
    TerminalSession session(pty.slave, pty.slave);
    ASSERT_TRUE(session.take().has_value());
    termios raw{};
    ::tcgetattr(pty.slave, &raw);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_oflag & OPOST);
    EXPECT_EQ(pty.drain(), "\x1b[?1049h\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1015h\x1b[?1006h\x1b[?2004h");
    // Taking again (after a suspend) keeps the user's settings for the end.
    ASSERT_TRUE(session.take().has_value());
    pty.drain();
    ASSERT_TRUE(session.give_back().has_value());
    termios after{};
    ::tcgetattr(pty.slave, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    // OPOST is back on, so the terminal side sees the bytes as written (no line feeds in them).
    EXPECT_EQ(pty.drain(),
              "\x1b[?2004l\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1049l\x1b[?25h");
    EXPECT_FALSE(session.is_raw());
}

TEST(TerminalSession, ErrorsAreReported) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TerminalSession session(fds[0], fds[1]);  // a pipe is no terminal
    const auto taken = session.take();
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error().code, ENOTTY);
    EXPECT_FALSE(terminal_size(fds[0]).has_value());
    ::close(fds[0]);
    ::close(fds[1]);
    EXPECT_EQ(write_all(fds[1], "x").error().code, EBADF);
}

TEST(Terminal, DrawsFramesAndFollowsTheSize) {
    Pty pty({20, 5});
    pty.make_raw();
    auto opened = Terminal::open(pty.slave);
    ASSERT_TRUE(opened.has_value());
    Terminal& term = *opened;
    EXPECT_EQ(term.size(), (Size{20, 5}));
    testing::VtermScreen screen(5, 20);
    ASSERT_TRUE(term.draw([](Frame& f) {
                        f.buffer().put(0, 0, "hello", Style{}.with_fg(Color::green));
                        f.buffer().put(3, 4, "中文", {});
                        f.set_cursor({2, 1});
                    })
                    .has_value());
    screen.feed(pty.drain());
    EXPECT_EQ(screen.mismatch(term.shown()), "");
    EXPECT_EQ(screen.cursor(), (Position{2, 1}));
    EXPECT_TRUE(screen.cursor_visible());

    // An unchanged frame without a cursor writes only the hiding of the cursor.
    ASSERT_TRUE(term.draw([](Frame& f) {
                        f.buffer().put(0, 0, "hello", Style{}.with_fg(Color::green));
                        f.buffer().put(3, 4, "中文", {});
                    })
                    .has_value());
    EXPECT_EQ(pty.drain(), "\x1b[?25l");

    // The terminal grew: the next frame has the new size and repaints everything.
    pty.set_size({30, 6});
    testing::VtermScreen bigger(6, 30);
    ASSERT_TRUE(term.draw([](Frame& f) {
                        EXPECT_EQ(f.area(), (Rect{0, 0, 30, 6}));
                        f.buffer().put(25, 5, "end", {});
                    })
                    .has_value());
    EXPECT_EQ(term.size(), (Size{30, 6}));
    bigger.feed(pty.drain());
    EXPECT_EQ(bigger.mismatch(term.shown()), "");
    EXPECT_FALSE(bigger.cursor_visible());
}

TEST(Terminal, RepaintsAfterClearAndKeepsStateAcrossRawWrites) {
    Pty pty({12, 3});
    pty.make_raw();
    Terminal term(pty.slave, Size{12, 3});
    testing::VtermScreen screen(3, 12);
    const auto frame = [&](std::string_view text, Style style) {
        return term.draw([&](Frame& f) { f.buffer().put(1, 1, text, style); });
    };
    ASSERT_TRUE(frame("one", Style{}.with_bg(Color::red)).has_value());
    ASSERT_TRUE(term.write_raw("\x1b]52;c;YQ==\x07").has_value());  // a clipboard write between frames
    ASSERT_TRUE(frame("two", Style{}.with_bg(Color::red)).has_value());
    screen.feed(pty.drain());
    EXPECT_EQ(screen.mismatch(term.shown()), "");
    // Something else wrote over the screen; after clear() the next frame repaints all of it.
    screen.feed("\x1b[2;1Hgarbage!");
    term.clear();
    ASSERT_TRUE(frame("two", Style{}.with_bg(Color::red)).has_value());
    const std::string repaint = pty.drain();
    EXPECT_EQ(repaint.rfind("\x1b[0m\x1b[2J", 0), 0u);
    screen.feed(repaint);
    EXPECT_EQ(screen.mismatch(term.shown()), "");
}

TEST(InputReader, ReadsKeysTimeoutsAndResizes) {
    Pty pty({80, 24});
    pty.make_raw();
    auto reader = InputReader::open(pty.slave, pty.slave);
    ASSERT_TRUE(reader.has_value());

    pty.type("\x1b[Ax");
    EXPECT_EQ(std::get<KeyEvent>(*reader->read()).code, KeyCode::Up);
    EXPECT_EQ(std::get<KeyEvent>(*reader->read()).ch, U'x');

    pty.type("\x1b");  // a lone Esc: the reader decides after its timeout
    EXPECT_EQ(std::get<KeyEvent>(*reader->read()), (KeyEvent{KeyCode::Esc, 0, 0, {}, KeyKind::Press}));

    auto none = reader->poll(std::chrono::milliseconds(10));
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());

    pty.set_size({100, 30});
    ::raise(SIGWINCH);
    EXPECT_EQ(std::get<ResizeEvent>(*reader->read()), (ResizeEvent{100, 30}));

    ::close(pty.master);
    pty.master = -1;
    const auto ended = reader->read();
    EXPECT_FALSE(ended.has_value());
}

TEST(InputReader, AWakeDescriptorEndsAWaitAndLosesNoInput) {
    Pty pty({80, 24});
    pty.make_raw();
    auto reader = InputReader::open(pty.slave, pty.slave);
    ASSERT_TRUE(reader.has_value());
    int wake[2];
    ASSERT_EQ(::pipe(wake), 0);
    const auto drain_wake = [&] {
        char b;
        ASSERT_EQ(::read(wake[0], &b, 1), 1);
    };

    // A readable wake descriptor ends a wait without limit, with none; it is left unread.
    ASSERT_EQ(::write(wake[1], "w", 1), 1);
    auto woken = reader->poll(std::chrono::milliseconds(-1), wake[0]);
    ASSERT_TRUE(woken.has_value());
    EXPECT_FALSE(woken->has_value());
    woken = reader->poll(std::chrono::milliseconds(-1), wake[0]);
    ASSERT_TRUE(woken.has_value());
    EXPECT_FALSE(woken->has_value());
    drain_wake();

    // Keys read together: the first comes back, the rest wait decoded, taken without reading.
    pty.type("xy");
    auto first = reader->poll(std::chrono::milliseconds(-1), wake[0]);
    ASSERT_TRUE(first.has_value() && first->has_value());
    EXPECT_EQ(std::get<KeyEvent>(**first).ch, U'x');
    auto second = reader->take_decoded();
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(std::get<KeyEvent>(*second).ch, U'y');
    EXPECT_FALSE(reader->take_decoded().has_value());

    // A lone Esc whose wait a wake-up cuts short is still the Esc key afterwards.
    pty.type("\x1b");
    ASSERT_EQ(::write(wake[1], "w", 1), 1);
    std::optional<Event> esc;
    while (!esc) {
        auto got = reader->poll(std::chrono::milliseconds(-1), wake[0]);
        ASSERT_TRUE(got.has_value());
        if (*got) {
            esc = std::move(**got);
        } else {
            drain_wake();
        }
    }
    EXPECT_EQ(std::get<KeyEvent>(*esc), (KeyEvent{KeyCode::Esc, 0, 0, {}, KeyKind::Press}));
    ::close(wake[0]);
    ::close(wake[1]);
}

}  // namespace
}  // namespace termkit
