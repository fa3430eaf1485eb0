// The agent's own clock for waiting: instants to measure how long a stream was silent. The system's steady
// clock by default; tests put a fake one in its place and move it on by hand, so a limit of minutes is
// passed at once.
#pragma once

#include <atomic>
#include <chrono>

namespace ostrel_agent::llm {

class Ticker {
  public:
    using Instant = std::chrono::steady_clock::time_point;
    virtual ~Ticker() = default;
    [[nodiscard]] virtual Instant now() const = 0;
    // How long a waiter sleeps between two looks at `now` (a fake clock moves while nobody is told).
    [[nodiscard]] virtual std::chrono::milliseconds poll() const { return std::chrono::milliseconds(200); }
};

// The steady clock of the system.
const Ticker& system_ticker();

// Waits until the ticker's clock reaches `until`, looking at `stopped` at every poll: a worker told to
// stop (its turn dropped) leaves the wait within one poll. True when the time came, false when stopped.
bool wait_until(const Ticker& ticker, Ticker::Instant until, const std::atomic<bool>& stopped);

// A clock that stands still until moved; safe to move from another thread.
class FakeTicker final : public Ticker {
  public:
    [[nodiscard]] Instant now() const override { return Instant(Instant::duration(ticks_.load())); }
    [[nodiscard]] std::chrono::milliseconds poll() const override { return std::chrono::milliseconds(5); }
    void advance(std::chrono::steady_clock::duration by) { ticks_ += by.count(); }

  private:
    std::atomic<Instant::rep> ticks_{0};
};

}  // namespace ostrel_agent::llm
