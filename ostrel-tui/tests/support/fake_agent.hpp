// An agent for tests of what the shell shows of it: an agent host whose state, kept sessions and found
// endpoints the test sets, and which counts how often its settings rows were shown.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/agent/panel.hpp"
#include "support/quiet_agent_host.hpp"

namespace ostrel_tui::testing {

class FakeAgent final : public ostrel_test::QuietAgentHost, public ostrel_core::agent::Panel {
  public:
    ostrel_core::agent::State shown;
    std::vector<ostrel_core::agent::Session> kept;
    std::expected<std::vector<ostrel_core::agent::Imported>, std::string> found;
    mutable int settings_seen = 0;

    bool ready() const override { return !shown.endpoint.base_url.empty(); }
    bool set_up() const override { return !shown.endpoint.base_url.empty(); }

    const ostrel_core::agent::State& state() const override { return shown; }
    std::vector<ostrel_core::agent::Session> sessions() const override { return kept; }
    std::expected<std::vector<ostrel_core::agent::Imported>, std::string> imports() const override {
        return found;
    }
    void settings_shown() const override { ++settings_seen; }
};

}  // namespace ostrel_tui::testing
