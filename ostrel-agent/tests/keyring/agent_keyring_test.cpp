// The agent's key against the system's password store: gnome-keyring in a private D-Bus session (stored,
// moved in, saved; a locked keyring keeps nothing: a key typed is used for the run only and nothing lands in
// the clear, and a key written into the settings by hand is used), and a system without any bus
// (the key kept in the settings, as the key's row then says). The outer test runs this binary again in
// each of the two; run directly, the inner tests skip themselves.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>

#include "ostrel_agent/setup.hpp"
#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_core/secrets/system.hpp"
#include "support/agent_fixture.hpp"
#include "support/keyring_session.hpp"

namespace agent_keyring_test {

using namespace std::chrono_literals;
using ostrel_agent::Agent;
using ostrel_agent::KeyFailed;
using ostrel_agent::KeyKnown;
using ostrel_agent::KeyState;
using ostrel_core::effects::Effects;
using ostrel_core::secrets::Secret;

TEST(AgentKeyring, InAPrivateSessionAndWithoutABus) {
    ASSERT_TRUE(ostrel_test::on_path("dbus-run-session"))
        << "dbus-run-session is missing (package dbus-daemon)";
    ASSERT_TRUE(ostrel_test::on_path("gnome-keyring-daemon")) << "gnome-keyring-daemon is missing";
    ostrel_test::expect_passed(ostrel_test::run_inner("AgentKeyringSession.*", true));
    ostrel_test::expect_passed(ostrel_test::run_inner("AgentKeyringNoBus.*", false));
}

// Pumps the agent until its key's thread is done.
Effects settled(ostrel_core::app::Core& core) {
    Effects out;
    Agent& a = *ostrel_agent::agent_mut(core);
    for (int i = 0; i < 2500 && (a.key_reader || a.key_saver); ++i) {
        a.take_in_key(core, out);
        std::this_thread::sleep_for(4ms);
    }
    EXPECT_FALSE(a.key_reader || a.key_saver);
    return out;
}

// A fresh agent set up in `core` with the plain key `plain` in the settings, once its key was read.
Agent& set_up(ostrel_core::app::Core& core, std::string_view plain) {
    core.settings.agent_key = Secret(plain);
    ostrel_agent::install(core);
    ostrel_agent::setup(core);
    settled(core);
    return *ostrel_agent::agent_mut(core);
}

// The key the keyring holds for the address (as an app there takes it: one kept without an address too).
std::optional<std::string> stored(std::string_view base_url = "") {
    ostrel_core::secrets::System keyring;
    auto got = ostrel_core::secrets::read_agent_key(keyring, base_url);
    if (!got || !*got) return std::nullopt;
    return std::string((*got)->view());
}

TEST(AgentKeyringSession, StoredMovedSavedAndLocked) {
    if (std::getenv(ostrel_test::kSessionFlag) == nullptr)
        GTEST_SKIP() << "runs inside AgentKeyring's session";
    ostrel_core::app::Core core;
    Agent& a = set_up(core, "sk-plain");
    EXPECT_EQ(a.key_state, KeyState(KeyKnown{true, false}));
    EXPECT_EQ(a.key().view(), "sk-plain");
    EXPECT_TRUE(core.settings.agent_key.empty());  // moved into the store
    EXPECT_EQ(stored(), "sk-plain");

    ostrel_agent::save_settings(core, a.endpoint(), Secret("sk-new"));
    EXPECT_TRUE(settled(core).empty());
    EXPECT_EQ(a.key().view(), "sk-new");
    EXPECT_EQ(stored(), "sk-new");

    ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
    Agent& locked = set_up(core, "");
    EXPECT_EQ(locked.key_state, KeyState(KeyFailed{"The keyring is locked."}));
    EXPECT_TRUE(locked.key().empty());
    // A key typed now is used for this run, kept nowhere: a locked keyring never sends it into the clear.
    ostrel_agent::save_settings(core, locked.endpoint(), Secret("sk-typed"));
    EXPECT_EQ(locked.state().key, ostrel_core::agent::KeyState::InMemory);
    const Effects out = settled(core);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].kind(), ostrel_core::effects::Effect::Failed);
    const std::string& told = out[0].as<ostrel_core::effects::Failed>()->text;
    EXPECT_TRUE(told.starts_with("The password store cannot keep the key now (")) << told;
    EXPECT_TRUE(told.ends_with("it is used until the app ends, and asked for again next time.")) << told;
    EXPECT_TRUE(core.settings.agent_key.empty());
    EXPECT_EQ(locked.key().view(), "sk-typed");
    EXPECT_EQ(locked.key_state, KeyState(KeyKnown{true, false, true}));
    EXPECT_EQ(locked.state().key, ostrel_core::agent::KeyState::InMemory);
    // A key written into settings.json by hand is used while the keyring cannot give one.
    Agent& by_hand = set_up(core, "sk-by-hand");
    EXPECT_EQ(by_hand.key().view(), "sk-by-hand");
    EXPECT_EQ(by_hand.state().key, ostrel_core::agent::KeyState::FromSettings);
    EXPECT_EQ(core.settings.agent_key.view(), "sk-by-hand");
}

// A key typed while the keyring is locked replaces the one in settings.json and the one the keyring holds:
// the older key of the settings goes at once (and the notice says so), the keyring's as soon as it is
// unlocked, so that no start sends a key the user replaced; it finds no key and says why.
TEST(AgentKeyringSession, ALockedKeyringDropsTheReplacedKeyOfTheSettings) {
    if (std::getenv(ostrel_test::kSessionFlag) == nullptr)
        GTEST_SKIP() << "runs inside AgentKeyring's session";
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    // The keyring holds only the key an earlier build kept (none left by a test before for the address).
    ASSERT_TRUE(ostrel_core::secrets::System().set(ostrel_core::secrets::agent_key_for(""), ""));
    ASSERT_TRUE(ostrel_core::secrets::System().set(ostrel_core::secrets::kAgentKey, "sk-stored"));
    ASSERT_EQ(stored(), "sk-stored");
    ostrel_core::app::Core core;
    ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
    Agent& a = set_up(core, "sk-old");
    ASSERT_EQ(a.state().key, ostrel_core::agent::KeyState::FromSettings);
    ostrel_agent::save_settings(core, a.endpoint(), Secret("sk-new"));
    const Effects out = settled(core);
    const auto failed = std::find_if(out.begin(), out.end(), [](const ostrel_core::effects::Effect& e) {
        return e.kind() == ostrel_core::effects::Effect::Failed;
    });
    ASSERT_NE(failed, out.end());
    const std::string& told = failed->as<ostrel_core::effects::Failed>()->text;
    EXPECT_TRUE(told.ends_with("and asked for again next time. The older key in settings.json was removed."))
        << told;
    EXPECT_EQ(a.key().view(), "sk-new");
    EXPECT_EQ(a.state().key, ostrel_core::agent::KeyState::InMemory);
    EXPECT_TRUE(core.settings.agent_key.empty());
    EXPECT_TRUE(core.settings.agent_key_replaced);

    Agent& next = set_up(core, core.settings.agent_key.view());
    EXPECT_TRUE(next.key().empty());
    EXPECT_EQ(next.state().key, ostrel_core::agent::KeyState::Failed);
    EXPECT_TRUE(core.settings.agent_key_replaced);

    // Unlocked again: the replaced key leaves the keyring instead of being used.
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    Agent& unlocked = set_up(core, core.settings.agent_key.view());
    EXPECT_TRUE(unlocked.key().empty());
    EXPECT_EQ(unlocked.state().key, ostrel_core::agent::KeyState::None);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_FALSE(core.settings.agent_key_replaced);

    // A key the keyring takes later is used as always.
    ostrel_agent::save_settings(core, unlocked.endpoint(), Secret("sk-later"));
    EXPECT_TRUE(settled(core).empty());
    EXPECT_EQ(stored(), "sk-later");
    EXPECT_EQ(set_up(core, "").key().view(), "sk-later");
}

// A key typed while the keyring is locked, then one the keyring takes: the word that the keyring's key was
// replaced goes with the second, and the second key is the one used.
TEST(AgentKeyringSession, AKeyTheKeyringTakesEndsTheReplacement) {
    if (std::getenv(ostrel_test::kSessionFlag) == nullptr)
        GTEST_SKIP() << "runs inside AgentKeyring's session";
    ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
    ostrel_core::app::Core core;
    Agent& a = set_up(core, "");
    ostrel_agent::save_settings(core, a.endpoint(), Secret("sk-typed"));
    settled(core);
    ASSERT_TRUE(core.settings.agent_key_replaced);
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    ostrel_agent::save_settings(core, a.endpoint(), Secret("sk-kept"));
    EXPECT_TRUE(settled(core).empty());
    EXPECT_FALSE(core.settings.agent_key_replaced);
    EXPECT_EQ(stored(), "sk-kept");
    EXPECT_EQ(set_up(core, "").key().view(), "sk-kept");
}

// Two running apps on the same keyring: the key the first one puts in place of the old is the one the
// second sends with its next request, though it read the old one at its start.
TEST(AgentKeyringSession, ASecondAppSendsTheKeyTheFirstOneReplaced) {
    if (std::getenv(ostrel_test::kSessionFlag) == nullptr)
        GTEST_SKIP() << "runs inside AgentKeyring's session";
    ASSERT_NO_FATAL_FAILURE(ostrel_test::unlock_default_keyring());
    ASSERT_TRUE(ostrel_core::secrets::System().set(ostrel_core::secrets::kAgentKey, "sk-one"));
    agent_test::FakeServer server;
    server.fallback(agent_test::streamed_answer("Hello"));
    ostrel_core::app::Core first;
    ostrel_core::app::Core second;
    // Both on the one endpoint: the key is that address' key.
    for (ostrel_core::app::Core* core : {&first, &second})
        *core->settings.agent =
            nlohmann::json{{"kind", "openai"}, {"base_url", server.url("/v1")}, {"model", "m"}};
    Agent& a = set_up(first, "");
    Agent& b = set_up(second, "");
    ASSERT_EQ(b.key().view(), "sk-one");
    b.configure(ostrel_agent::config::Endpoint{ostrel_agent::config::Kind::OpenAi, server.url("/v1"), "m",
                                               std::nullopt, ostrel_agent::config::Effort::Default},
                Secret(b.key()));

    ostrel_agent::save_settings(first, a.endpoint(), Secret("sk-two"));
    EXPECT_TRUE(settled(first).empty());
    ASSERT_EQ(stored(server.url("/v1")), "sk-two");

    ostrel_test::FakeDocs docs;
    ASSERT_TRUE(b.send(second, "Hi", std::nullopt, std::nullopt, ""));
    for (int i = 0; i < 5000 && b.turn; ++i) {
        Effects out;
        b.pump(second, ostrel_core::agent::Host::Instant{}, docs, out);
        std::this_thread::sleep_for(4ms);
    }
    EXPECT_FALSE(b.turn);
    const auto log = server.log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].header("authorization"), "Bearer sk-two");
    server.stop();
}

TEST(AgentKeyringNoBus, TheKeyLivesInTheSettings) {
    if (std::getenv(ostrel_test::kNoBusFlag) == nullptr)
        GTEST_SKIP() << "runs without a bus, started by AgentKeyring";
    ostrel_core::app::Core core;
    Agent& a = set_up(core, "sk-plain");
    EXPECT_EQ(a.key_state, KeyState(KeyKnown{true, true}));
    EXPECT_EQ(a.key().view(), "sk-plain");
    EXPECT_EQ(a.state().key, ostrel_core::agent::KeyState::InSettings);
    EXPECT_EQ(core.settings.agent_key.view(), "sk-plain");

    ostrel_agent::save_settings(core, a.endpoint(), Secret("sk-2"));
    EXPECT_TRUE(settled(core).empty());
    EXPECT_EQ(a.key_state, KeyState(KeyKnown{true, true}));
    EXPECT_EQ(core.settings.agent_key.view(), "sk-2");
}

}  // namespace agent_keyring_test
