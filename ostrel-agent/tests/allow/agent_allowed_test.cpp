// The agent's settings rows follow the always-allowed kinds that another running app writes: each pump
// follows the open vault without reading the file again, and a view's refresh reads it at most once a second.
#include <gtest/gtest.h>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "support/data_home.hpp"
#include "support/fake_docs.hpp"

namespace agent_allowed_test {

using ostrel_agent::allow::Change;
using ostrel_core::paths::Path;
using namespace std::chrono_literals;

TEST(AgentAllowed, SettingsRowsFollowAnotherApp) {
    ostrel_test::DataHome home;
    const Path file = home.settings() / std::string_view("agent-allowed.json");
    ASSERT_TRUE(ostrel_core::fs::make_folders(home.settings()));
    auto other_app_writes = [&](std::string_view bytes) {
        ASSERT_TRUE(ostrel_core::fs::write_replacing(file, bytes));
    };
    ostrel_core::app::Core core;
    core.vault.root = Path("/Vaults/Journal");
    ostrel_agent::Agent agent;
    ostrel_test::FakeDocs docs;
    ostrel_core::effects::Effects out;
    const auto t0 = std::chrono::steady_clock::time_point() + 1h;
    auto pump = [&](std::chrono::milliseconds at) { agent.pump(core, t0 + at, docs, out); };

    other_app_writes("{\"/Vaults/Journal\": [\"git\"]}");
    pump(0ms);
    EXPECT_EQ(agent.state().always, std::vector{Change::Git});
    other_app_writes("{\"/Vaults/Journal\": [\"edit\", \"git\"]}");
    pump(1ms);  // loaded: nothing read
    EXPECT_EQ(agent.state().always, std::vector{Change::Git});
    agent.settings_shown();
    pump(2ms);
    EXPECT_EQ(agent.state().always, (std::vector{Change::Edit, Change::Git}));
    other_app_writes("{}");
    agent.settings_shown();
    pump(500ms);  // not yet a second since the last reading
    EXPECT_EQ(agent.state().always.size(), 2u);
    agent.settings_shown();
    pump(1002ms);
    EXPECT_TRUE(agent.state().always.empty());
    EXPECT_TRUE(out.empty());
}

}  // namespace agent_allowed_test
