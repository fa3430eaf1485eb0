#include "ostrel_tui/term/events.hpp"

#include <gtest/gtest.h>

#include <thread>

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

}  // namespace events_test
