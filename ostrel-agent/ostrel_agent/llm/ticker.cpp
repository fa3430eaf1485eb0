#include "ostrel_agent/llm/ticker.hpp"

namespace ostrel_agent::llm {

namespace {

class SystemTicker final : public Ticker {
  public:
    [[nodiscard]] Instant now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace

const Ticker& system_ticker() {
    static const SystemTicker ticker;
    return ticker;
}

}  // namespace ostrel_agent::llm
