#include "ostrel_tui/term/events.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>
#include <utility>

namespace events_test {

using namespace ostrel_tui::term;
using namespace std::chrono_literals;

TEST(EventChannel, DeliversInOrderAndTellsWhenSendersAreGone) {
    auto [sender, receiver] = channel();
    {
        const Sender other = sender;
        EXPECT_TRUE(other.send(Signal{true}));
        EXPECT_TRUE(sender.send(QuitDrawn{7}));
    }
    Ev ev;
    ASSERT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Event);
    EXPECT_TRUE(std::get<Signal>(ev).stop);
    ASSERT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Event);
    EXPECT_EQ(std::get<QuitDrawn>(ev).stamp, 7u);
    // A deadline already passed does not block.
    EXPECT_EQ(receiver.wait(Receiver::Clock::now() - 1s, ev), Receiver::Got::Timeout);
    // The last sender gone from another thread wakes a receiver that waits without limit.
    std::thread t([s = std::move(sender)]() mutable { auto dropped = std::move(s); });
    EXPECT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Gone);
    t.join();
}

TEST(EventChannel, SendingFailsOnceTheReceiverIsGone) {
    auto [sender, receiver] = channel();
    { auto gone = std::move(receiver); }
    EXPECT_FALSE(sender.send(Wake{}));
}

// The terminal side (`master`) and the program side (`slave`) of a raw pseudo-terminal.
struct EventsPty {
    EventsPty() {
        winsize ws{24, 80, 0, 0};
        if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
        termios t{};
        ::tcgetattr(slave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave, TCSANOW, &t);
    }
    ~EventsPty() {
        if (master >= 0) ::close(master);
        ::close(slave);
    }
    void type(std::string_view bytes) const {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    int master = -1;
    int slave = -1;
};

// A channel whose receiver reads the pseudo-terminal's program side itself.
std::pair<Sender, Receiver> reading(const EventsPty& pty) {
    auto reader = termkit::InputReader::open(pty.slave, pty.slave);
    if (!reader) throw std::runtime_error("no input reader: " + reader.error().message);
    auto made = channel();
    if (!made.second.read_input(std::move(*reader))) throw std::runtime_error("the channel reads no input");
    return made;
}

char32_t typed(const Ev& ev) {
    const auto* in = std::get_if<Input>(&ev);
    const auto* key = in != nullptr ? std::get_if<termkit::KeyEvent>(&in->event) : nullptr;
    return key != nullptr ? key->ch : U'\0';
}

TEST(EventChannel, ReadsTheTerminalItselfBesideTheSenders) {
    EventsPty pty;
    auto [sender, receiver] = reading(pty);
    Ev ev;

    // Keys read together: one by waiting, the next without.
    pty.type("ab");
    ASSERT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Event);
    EXPECT_EQ(typed(ev), U'a');
    std::optional<Ev> more = receiver.try_take();
    ASSERT_TRUE(more.has_value());
    EXPECT_EQ(typed(*more), U'b');
    EXPECT_FALSE(receiver.try_take().has_value());

    // A deadline passed with nothing to read; then a sender on another thread wakes a wait without limit,
    // again and again, and every key typed between comes through in its turn.
    EXPECT_EQ(receiver.wait(Receiver::Clock::now() - 1s, ev), Receiver::Got::Timeout);
    for (std::uint64_t i = 0; i < 20; ++i) {
        std::thread t([&s = sender, i] { EXPECT_TRUE(s.send(QuitDrawn{i})); });
        ASSERT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Event);
        t.join();
        ASSERT_TRUE(std::holds_alternative<QuitDrawn>(ev));
        EXPECT_EQ(std::get<QuitDrawn>(ev).stamp, i);
        pty.type("c");
        ASSERT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Event);
        EXPECT_EQ(typed(ev), U'c');
    }

    // The end of the terminal's input is one failure; the queue then works on as before.
    ::close(pty.master);
    pty.master = -1;
    ASSERT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Event);
    EXPECT_TRUE(std::holds_alternative<InputFailed>(ev));
    EXPECT_TRUE(sender.send(Wake{}));
    ASSERT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Event);
    EXPECT_TRUE(std::holds_alternative<Wake>(ev));
    { auto gone = std::move(sender); }
    EXPECT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Gone);
}

TEST(EventChannel, WakeUpsComeOnceAfterTheQueueAndAKeyTyped) {
    // A sender that wakes the loop without pause (a busy script's thread) keeps neither the other events
    // nor the keys waiting: its wake-ups are one, taken after them.
    EventsPty pty;
    auto [sender, receiver] = reading(pty);
    Ev ev;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sender.send(Wake{}));
    EXPECT_TRUE(sender.send(QuitDrawn{5}));
    pty.type("k");
    ASSERT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Event);
    EXPECT_EQ(std::get<QuitDrawn>(ev).stamp, 5u);
    ASSERT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Event);
    EXPECT_EQ(typed(ev), U'k');
    ASSERT_EQ(receiver.wait(std::nullopt, ev), Receiver::Got::Event);
    EXPECT_TRUE(std::holds_alternative<Wake>(ev));
    EXPECT_EQ(receiver.wait(Receiver::Clock::now() - 1s, ev), Receiver::Got::Timeout);
    EXPECT_FALSE(receiver.try_take().has_value());
    // Without the terminal read here, the wake-ups are one as well.
    auto [s2, r2] = channel();
    EXPECT_TRUE(s2.send(Wake{}));
    EXPECT_TRUE(s2.send(Wake{}));
    ASSERT_EQ(r2.wait(std::nullopt, ev), Receiver::Got::Event);
    EXPECT_TRUE(std::holds_alternative<Wake>(ev));
    EXPECT_EQ(r2.wait(Receiver::Clock::now() - 1s, ev), Receiver::Got::Timeout);
}

}  // namespace events_test
