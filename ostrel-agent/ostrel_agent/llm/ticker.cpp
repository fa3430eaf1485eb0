#include "ostrel_agent/llm/ticker.hpp"

#include <algorithm>
#include <thread>

namespace ostrel_agent::llm {

namespace {

class SystemTicker final : public Ticker {
  public:
    [[nodiscard]] Instant now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const Ticker& system_ticker() {
    // Never destroyed: a request's thread that the program does not wait for may still read it while the
    // program ends.
    static const SystemTicker* const ticker = new SystemTicker;
    return *ticker;
}

bool wait_until(const Ticker& ticker, Ticker::Instant until, const std::atomic<bool>& stopped) {
    for (;;) {
        if (stopped.load()) return false;
        const auto now = ticker.now();
        if (now >= until) return true;
        // The system's clock is slept on to the end; a fake one is looked at again after a poll.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        std::this_thread::sleep_for(std::clamp(left, std::chrono::milliseconds(1), ticker.poll()));
    }
}

}  // namespace ostrel_agent::llm
