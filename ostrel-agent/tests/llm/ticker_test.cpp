// The agent's waits on its own clock: a fake one moved from another thread ends the wait at once, and a
// stop ends it within a poll, whatever time is left.
#include "ostrel_agent/llm/ticker.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace ticker_test {

using namespace std::chrono_literals;
using ostrel_agent::llm::FakeTicker;
using ostrel_agent::llm::wait_until;

TEST(Waiting, OnAFakeClockAndStopped) {
    FakeTicker ticker;
    std::atomic<bool> stopped{false};
    EXPECT_TRUE(wait_until(ticker, ticker.now(), stopped));  // already there

    const auto start = std::chrono::steady_clock::now();
    // The target is taken before the clock starts moving: a target read after the first move would lie
    // beyond the last one, and the wait would never end.
    const auto target = ticker.now() + 120s;
    std::thread mover([&] {
        for (int i = 0; i < 4; ++i) {
            std::this_thread::sleep_for(2ms);
            ticker.advance(30s);
        }
    });
    EXPECT_TRUE(wait_until(ticker, target, stopped));  // two minutes, passed in milliseconds
    mover.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    std::thread stopper([&] {
        std::this_thread::sleep_for(5ms);
        stopped = true;
    });
    EXPECT_FALSE(wait_until(ticker, ticker.now() + 16s, stopped));
    stopper.join();
    EXPECT_FALSE(wait_until(ostrel_agent::llm::system_ticker(), ostrel_agent::llm::system_ticker().now() + 1h,
                            stopped));
}

}  // namespace ticker_test
