// The agent installed into a core, set up from its settings with the key read on a thread of its own, given
// new settings and keys, and reached through the core's slot. Stores are in memory; one of them blocks
// until the test lets it go on, as a password store asking to be unlocked does.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "ostrel_agent/setup.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/secrets/memory_store.hpp"
#include "support/gated_store.hpp"
#include "support/quiet_agent_host.hpp"

namespace agent_setup_test {

using namespace std::chrono_literals;
using ostrel_agent::Agent;
using ostrel_agent::KeyFailed;
using ostrel_agent::KeyKnown;
using ostrel_agent::KeyPlace;
using ostrel_agent::KeyReading;
using ostrel_agent::KeyState;
using ostrel_core::app::Core;
using ostrel_core::effects::Effect;
using ostrel_core::effects::Effects;
using ostrel_core::errors::ErrorKind;
using ostrel_core::secrets::MemoryStore;
using ostrel_core::secrets::Secret;
using Endpoint = ostrel_agent::config::Endpoint;
using ostrel_test::GatedStore;

// A store handle for the key's thread that forwards to the test's store.
class Handle final : public ostrel_core::secrets::Store {
  public:
    // Holds a reference and owns nothing, so the store behind it has to outlive the handle. The
    // agent gets the handle as a unique_ptr and may destroy it on the key's thread, while the
    // store itself stays with the fixture.
    explicit Handle(ostrel_core::secrets::Store& to) : to_(to) {}
    ostrel_core::errors::Result<std::optional<Secret>> get(std::string_view name) override {
        return to_.get(name);
    }
    ostrel_core::errors::Status set(std::string_view name, std::string_view value) override {
        return to_.set(name, value);
    }

  private:
    ostrel_core::secrets::Store& to_;
};

// Member order matters here: gated is built over memory, so memory is declared first and destroyed
// last. The detached threads reach gated and the counters through this fixture, which is why
// TearDown has to see them finished before the members go.
struct Fixture : ::testing::Test {
    MemoryStore memory;
    GatedStore gated{memory};
    Core core;
    // Atomic because the wake callback runs on the key's thread while the test reads the count.
    std::atomic<int> wakes{0};
    std::atomic<int> threads{0};
    KeyPlace place;

    void SetUp() override {
        core.wake = [this] { ++wakes; };
        // Each call makes a new handle over the same gated store, so a key written through one
        // handle is found by the next one and by kept().
        place.store = [this] { return std::make_unique<Handle>(gated); };
        place.spawn = [this](std::move_only_function<void()> work) {
            // Counted before the thread exists. Counting inside the thread would let TearDown read
            // 0 while a thread is still about to start.
            ++threads;
            std::thread([work = std::move(work), this]() mutable {
                {
                    // The work is moved into this inner block so that it and what it captured are
                    // destroyed before the count drops. Without the block a waiter could see 0
                    // while a handle or a secret is still being released on this thread.
                    auto mine = std::move(work);
                    mine();
                }
                // The last use of the fixture on this thread. Once the count is 0 the fixture may
                // be destroyed, so nothing that touches it may come after this.
                --threads;
            }).detach();
            // Tells the agent that a thread was started, so it keeps waiting for a result. A test
            // below returns false instead and finds no reader.
            return true;
        };
        // Installs the agent without setting it up: each test first fills the stores and the
        // settings, then calls setup itself.
        ostrel_agent::install(core);
    }
    void TearDown() override {
        // Lets a thread still blocked in the store go on, also when a test stopped early at a
        // failed assertion. The threads are detached and cannot be joined, so the count is polled
        // instead, for 500 rounds of 2 ms, about one second.
        gated.release();
        for (int i = 0; i < 500 && threads.load() > 0; ++i) std::this_thread::sleep_for(2ms);
        EXPECT_EQ(threads.load(), 0);
    }

    // Dereferenced without a check, so it may be used only while the core's slot holds an Agent.
    // The test that puts another host there calls ostrel_agent::agent(core) instead, which gives
    // null.
    Agent& agent() { return *ostrel_agent::agent_mut(core); }

    // Pumps until the key's thread is done (its reader and saver gone) or two seconds passed.
    Effects settle() {
        // Gathers the effects of all rounds, so a caller sees a notice whichever round produced
        // it.
        Effects out;
        for (int i = 0; i < 1000; ++i) {
            // Taken in before the check for the end, so at least one round runs and a result that
            // is already waiting is picked up without a sleep.
            agent().take_in_key(core, out);
            if (!agent().key_reader && !agent().key_saver) break;
            std::this_thread::sleep_for(2ms);
        }
        // Running out of rounds does not stop the test by itself; these two checks are what report
        // a reader or saver that is still there.
        EXPECT_FALSE(agent().key_reader.has_value());
        EXPECT_FALSE(agent().key_saver.has_value());
        return out;
    }

    // Reads memory directly instead of going through gated, so it cannot block. A failing store
    // and a missing entry both come out as nullopt, so the tests lift an injected failure before
    // they call this.
    std::optional<std::string> kept() {
        // Kept with the address of the endpoint the settings hold.
        const nlohmann::json& endpoint = *core.settings.agent;
        // The settings value may be JSON null, and value() throws on anything but an object, hence
        // the check first.
        const std::string base_url = endpoint.is_object() ? endpoint.value("base_url", std::string()) : "";
        auto got = memory.get(ostrel_core::secrets::agent_key_for(base_url));
        if (!got || !*got) return std::nullopt;
        return std::string((*got)->view());
    }
};

using AgentSetup = Fixture;

// Each row gives what the store and the settings hold before setup, and what the agent, the
// settings and the store hold once the key's thread is done.
TEST_F(AgentSetup, KeyFromTheStoreTheSettingsOrNeither) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        std::string plain;
        std::optional<ErrorKind> fails;
        // As the rows use KeyKnown, the first flag tells that there is a key, the second that it
        // lies in the settings in plain form, and the third that a store which runs refused. A
        // locked keyring with a plain key gives true, true, true; with no password store the third
        // flag stays unset.
        KeyState state;
        std::string key;
        std::string plain_after;
        std::optional<std::string> stored_after;
    };
    const Case cases[] = {
        {"a stored key", "sk-1", "", std::nullopt, KeyKnown{true, false}, "sk-1", "", "sk-1"},
        {"no key anywhere", std::nullopt, "", std::nullopt, KeyKnown{false, false}, "", "", std::nullopt},
        {"a plain key moves into the store", std::nullopt, "sk-plain", std::nullopt, KeyKnown{true, false},
         "sk-plain", "", "sk-plain"},
        {"the stored key wins over a stale plain one", "sk-new", "sk-old", std::nullopt,
         KeyKnown{true, false}, "sk-new", "", "sk-new"},
        // A store that runs but cannot give a key (locked, no keyring): the key written into the settings
        // by hand is the one to use, and stays where it is.
        {"a locked keyring: the key in the settings is used", std::nullopt, "sk-plain", ErrorKind::Other,
         KeyKnown{true, true, true}, "sk-plain", "sk-plain", std::nullopt},
        {"a locked keyring and no key in the settings", std::nullopt, "", ErrorKind::Other,
         KeyFailed{"The keyring is locked."}, "", "", std::nullopt},
        {"no password store: the plain key works", std::nullopt, "sk-plain", ErrorKind::Unavailable,
         KeyKnown{true, true}, "sk-plain", "sk-plain", std::nullopt},
        {"no password store and no plain key", std::nullopt, "", ErrorKind::Unavailable,
         KeyKnown{false, false}, "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Lifts the failure the row before may have left, or the two writes below would be
        // refused.
        memory.fail_with(std::nullopt);
        // The store holds only what an earlier build kept, without an address.
        ASSERT_TRUE(memory.set(ostrel_core::secrets::agent_key_for("http://127.0.0.1:1"), ""));
        // Writing an empty value leaves no entry, so a row without a stored key also clears what
        // the row before kept under this name.
        ASSERT_TRUE(memory.set(ostrel_core::secrets::kAgentKey, c.stored.value_or("")));
        // Injected only after the store has been filled, because a failing store would refuse the
        // filling too.
        if (c.fails)
            memory.fail_with(c.fails == ErrorKind::Other ? "The keyring is locked." : "no bus", *c.fails);
        core.settings.agent_key = Secret(c.plain);
        *core.settings.agent = nlohmann::json{{"base_url", "http://127.0.0.1:1"}};
        // A new agent for each row, so no key or state of the row before is carried over.
        ostrel_agent::install(core);
        ostrel_agent::setup(core, place);
        // The thread may already have finished here, but its result counts only once take_in_key
        // picks it up. That makes this check and the ones up to settle() independent of timing.
        EXPECT_EQ(agent().key_state, KeyState(KeyReading{}));
        EXPECT_TRUE(agent().reopen);
        EXPECT_FALSE(agent().ready());
        EXPECT_EQ(agent().state().notice,
                  "The agent is getting ready: its key is read from the password store.");
        settle();
        EXPECT_EQ(agent().key_state, c.state);
        EXPECT_EQ(agent().key().view(), c.key);
        EXPECT_EQ(core.settings.agent_key.view(), c.plain_after);
        memory.fail_with(std::nullopt);
        // kept() looks under the name for the address, while the row's key was stored under the
        // name without one. Finding sk-1 here shows that reading the key also moved it to the name
        // for the address.
        EXPECT_EQ(kept(), c.stored_after);
        EXPECT_TRUE(agent().ready());  // a store that could not be asked leaves it without a key
        EXPECT_EQ(agent().state().notice, std::nullopt);
    }
}

TEST_F(AgentSetup, SetupNeverWaitsForTheStore) {
    // Held before setup, so the key's thread is sure to block in the store. If setup read the
    // store itself, it would not come back, since the release is further down on this same thread.
    gated.hold();
    core.settings.agent_key = Secret("sk-plain");
    const auto start = std::chrono::steady_clock::now();
    ostrel_agent::setup(core, place);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    Effects out;
    // With no result sent yet, taking in changes nothing and returns at once; the state below is
    // still KeyReading.
    agent().take_in_key(core, out);
    EXPECT_EQ(agent().key_state, KeyState(KeyReading{}));
    EXPECT_EQ(agent().state().key, ostrel_core::agent::KeyState::Reading);
    // The thread is still blocked in the store, so it cannot have handed over a result or woken
    // the core.
    EXPECT_EQ(wakes.load(), 0);
    gated.release();
    settle();
    // The key's thread wakes the core after handing its result over, so the wake may come a moment later.
    for (int i = 0; i < 1000 && wakes.load() == 0; ++i) std::this_thread::sleep_for(2ms);
    // At least one wake, not exactly one: the test does not fix how often the core is woken for a
    // single result.
    EXPECT_GE(wakes.load(), 1);
    EXPECT_EQ(agent().key_state, KeyState(KeyKnown{true, false}));
    EXPECT_EQ(agent().state().key, ostrel_core::agent::KeyState::InStore);
    EXPECT_TRUE(core.settings.agent_key.empty());
}

TEST_F(AgentSetup, AThreadThatNeverRunsOrEndsWithoutAResult) {
    // A spawn that returns false leaves no reader behind, and the state stays KeyReading with an
    // empty key.
    place.spawn = [](std::move_only_function<void()>) { return false; };
    ostrel_agent::setup(core, place);
    EXPECT_EQ(agent().key_state, KeyState(KeyReading{}));
    EXPECT_FALSE(agent().key_reader.has_value());
    EXPECT_TRUE(agent().key().empty());

    place.spawn = [](std::move_only_function<void()> work) {
        // The work is destroyed at the end of this function without having run. As true is
        // returned, the agent holds a reader, and that reader finds its other end gone and turns
        // this into KeyFailed instead of waiting on.
        auto dropped = std::move(work);  // started, but gone before it sent anything
        return true;
    };
    ostrel_agent::setup(core, place);
    ASSERT_TRUE(agent().key_reader.has_value());
    settle();
    EXPECT_EQ(agent().key_state, KeyState(KeyFailed{"The request could not be started."}));
    EXPECT_EQ(agent().state().key, ostrel_core::agent::KeyState::Failed);
    EXPECT_EQ(agent().state().key_error, "The request could not be started.");
}

TEST_F(AgentSetup, AKeySavedWhileTheStoreIsStillReadWins) {
    ASSERT_TRUE(memory.set(ostrel_core::secrets::kAgentKey, "sk-old"));
    // Keeps the reading of sk-old under way until after the save, so both the old and the new key
    // are on their way at the same time.
    gated.hold();
    ostrel_agent::setup(core, place);
    Endpoint e;
    e.base_url = "https://api.example";
    ostrel_agent::save_settings(core, e, Secret("sk-new"), place);
    EXPECT_FALSE(agent().key_reader.has_value());  // the reading is abandoned
    gated.release();
    Effects out = settle();
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(agent().key().view(), "sk-new");
    EXPECT_EQ(agent().key_state, KeyState(KeyKnown{true, false}));
    // The save also changed the address in the settings, and kept() follows it, so this looks at
    // the entry for the new address.
    EXPECT_EQ(kept(), "sk-new");
    // The late reading changes nothing, however long after it comes.
    std::this_thread::sleep_for(20ms);
    settle();
    EXPECT_EQ(agent().key().view(), "sk-new");
}

// Each row starts from an agent that holds sk-1 from the store, then saves a key while the store
// works, is absent or refuses. In the two failing rows sk-1 stays in the store, because the write
// that would replace it fails.
TEST_F(AgentSetup, SavingKeysAndTheStoresThatRefuse) {
    struct Case {
        const char* what;
        std::optional<ErrorKind> fails;
        std::string key;
        KeyState state;
        std::string agent_key;
        std::string plain_after;
        std::optional<std::string> stored_after;
        std::string notice;
    };
    const Case cases[] = {
        {"kept in the store", std::nullopt, "sk-2", KeyKnown{true, false}, "sk-2", "", "sk-2", ""},
        {"an empty key removes the entry", std::nullopt, "", KeyKnown{false, false}, "", "", std::nullopt,
         ""},
        {"no password store: kept in the settings", ErrorKind::Unavailable, "sk-2", KeyKnown{true, true},
         "sk-2", "sk-2", "sk-1", ""},
        // The store runs but cannot keep it: the key typed is used until the app ends, in memory only.
        {"a locked keyring refuses: used for this run, nothing in the clear", ErrorKind::Other, "sk-2",
         KeyKnown{true, false, true}, "sk-2", "", "sk-1",
         "The password store cannot keep the key now (The keyring is locked.): it is used until the app "
         "ends, "
         "and asked for again next time."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        memory.fail_with(std::nullopt);
        // An earlier build's key, for the address the settings hold.
        ASSERT_TRUE(memory.set(ostrel_core::secrets::agent_key_for("https://api.example"), ""));
        ASSERT_TRUE(memory.set(ostrel_core::secrets::kAgentKey, "sk-1"));
        core.settings.agent_key = Secret();
        *core.settings.agent = nlohmann::json{{"base_url", "https://api.example"}, {"model", "m"}};
        ostrel_agent::install(core);
        ostrel_agent::setup(core, place);
        settle();
        // The precondition of each row: sk-1 has been read and moved to the entry for this
        // address. The failure is injected after this, so it hits the save and not the reading.
        ASSERT_EQ(agent().key().view(), "sk-1");
        if (c.fails)
            memory.fail_with(c.fails == ErrorKind::Other ? "The keyring is locked." : "no bus", *c.fails);
        Endpoint e;
        e.base_url = "https://api.example";
        e.model = "m";
        ostrel_agent::save_settings(core, e, Secret(c.key), place);
        // The endpoint is saved and applied at once, whatever the store does with the key.
        EXPECT_EQ(agent().endpoint(), e);
        EXPECT_EQ(ostrel_agent::config::read(*core.settings.agent), e);
        // Holds the effects of the save alone; those of the setup above were dropped with the
        // result of the earlier settle().
        Effects out = settle();
        EXPECT_EQ(agent().key_state, c.state);
        EXPECT_EQ(agent().key().view(), c.agent_key);
        EXPECT_EQ(core.settings.agent_key.view(), c.plain_after);
        memory.fail_with(std::nullopt);
        EXPECT_EQ(kept(), c.stored_after);
        if (c.notice.empty()) {
            EXPECT_TRUE(out.empty());
        } else {
            // An assertion that ends the test, since out[0] is read next and an empty list would
            // make that invalid.
            ASSERT_EQ(out.size(), 1u);
            ASSERT_EQ(out[0].kind(), Effect::Failed);
            EXPECT_EQ(out[0].as<ostrel_core::effects::Failed>()->text, c.notice);
        }
    }
}

// Settings saved without a key keep the agent's key while the address stays; another address takes the key
// kept for it (here none), never the one of the address before.
TEST_F(AgentSetup, SettingsWithoutAKeyKeepTheAgentsKey) {
    struct Case {
        const char* what;
        const char* base_url;
        const char* key;
    };
    for (const Case c : {Case{"another model", "http://localhost:11434/v1", "sk-1"},
                         Case{"another address", "http://elsewhere:11434/v1", ""}}) {
        SCOPED_TRACE(c.what);
        // Stored under the name for the first address. The second row saves a different address,
        // whose name has no entry, so its key comes out empty.
        ASSERT_TRUE(memory.set(ostrel_core::secrets::agent_key_for("http://localhost:11434/v1"), "sk-1"));
        *core.settings.agent = nlohmann::json{{"base_url", "http://localhost:11434/v1"}, {"model", "m"}};
        ostrel_agent::install(core);
        ostrel_agent::setup(core, place);
        settle();
        ASSERT_EQ(agent().key().view(), "sk-1");
        Endpoint e;
        e.base_url = c.base_url;
        e.model = "n";
        // nullopt means that no key was typed, unlike an empty Secret, which removes the stored
        // one. So no saver is started, as the next check shows.
        ostrel_agent::save_settings(core, e, std::nullopt, place);
        EXPECT_FALSE(agent().key_saver.has_value());
        settle();
        EXPECT_EQ(agent().key().view(), c.key);
        EXPECT_EQ(agent().endpoint(), e);
    }
}

TEST_F(AgentSetup, UnreadableOrMissingEndpointMeansNotSetUp) {
    for (const char* value :
         {"null", R"({"kind":"OpenAI","base_url":"http://x"})", R"({"base_url":"   "})"}) {
        SCOPED_TRACE(value);
        *core.settings.agent = nlohmann::json::parse(value);
        ostrel_agent::install(core);
        ostrel_agent::setup(core, place);
        settle();
        // True for an empty address and for one of spaces only. In the second row the address
        // itself is filled in, yet the endpoint comes out blank: a value that cannot be read is
        // dropped whole, not field by field.
        EXPECT_EQ(agent().endpoint().base_url.find_first_not_of(' '), std::string::npos);
        EXPECT_FALSE(agent().set_up());
        EXPECT_FALSE(agent().ready());
        EXPECT_EQ(agent().state().notice, "The agent is not set up: give it an endpoint in the settings.");
    }
    // The settings value is left as it was until the next save.
    EXPECT_EQ(core.settings.agent->dump(), R"({"base_url":"   "})");
}

// Each row changes one thing and tells whether the reach, the check under way and the time of the
// next check survive. Values are compared as written: one slash added to the base URL is a change,
// and a context size of 0 differs from none.
TEST_F(AgentSetup, ConfigureForgetsTheReachOnlyWhenSomethingChanged) {
    Endpoint base{Endpoint::Kind::OpenAi, "https://h/v1", "m", 8000u, Endpoint::Effort::Low};
    struct Case {
        const char* what;
        void (*change)(Endpoint&, std::string&);
        bool kept;
    };
    const Case cases[] = {
        {"nothing", [](Endpoint&, std::string&) {}, true},
        {"kind", [](Endpoint& e, std::string&) { e.kind = Endpoint::Kind::Anthropic; }, false},
        {"base URL", [](Endpoint& e, std::string&) { e.base_url += "/"; }, false},
        {"model", [](Endpoint& e, std::string&) { e.model = "n"; }, false},
        {"context size", [](Endpoint& e, std::string&) { e.context_size = 8001u; }, false},
        {"context size absent", [](Endpoint& e, std::string&) { e.context_size.reset(); }, false},
        {"context size 0 against absent", [](Endpoint& e, std::string&) { e.context_size = 0u; }, false},
        {"effort", [](Endpoint& e, std::string&) { e.effort = Endpoint::Effort::High; }, false},
        {"key", [](Endpoint&, std::string& k) { k = "sk-other"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Agent& a = agent();
        Endpoint start = base;
        // This row needs a start without a size, or it would compare 0 with 8000 and not with an
        // absent value.
        if (std::string(c.what) == "context size 0 against absent") start.context_size.reset();
        a.configure(start, Secret("sk"));
        // Plants a known reach, a check under way and a time for the next one, so that each can be
        // seen to be dropped or kept by the second configure.
        a.reach = ostrel_agent::Silent{"HttpError: refused"};
        a.checking.emplace();
        a.next_check = Agent::Instant{} + 15s;
        Endpoint e = start;
        std::string key = "sk";
        c.change(e, key);
        a.configure(e, Secret(key));
        EXPECT_EQ(a.checking.has_value(), c.kept);
        EXPECT_EQ(a.next_check.has_value(), c.kept);
        EXPECT_EQ(std::holds_alternative<ostrel_agent::Silent>(a.reach), c.kept);
        EXPECT_EQ(a.endpoint(), e);
        EXPECT_EQ(a.key().view(), key);
    }
}

TEST_F(AgentSetup, SavingEqualSettingsKeepsACheckUnderWay) {
    Endpoint e{Endpoint::Kind::OpenAi, "https://h/v1", "m", std::nullopt, Endpoint::Effort::Default};
    // The first save moves the agent from its installed state to this endpoint. Only the second
    // one saves equal settings, so the check is planted between the two.
    ostrel_agent::save_settings(core, e, std::nullopt, place);
    agent().checking.emplace();
    ostrel_agent::save_settings(core, e, std::nullopt, place);
    EXPECT_TRUE(agent().checking.has_value());
}

// A host of another kind in the agent slot.
class OtherHost final : public ostrel_test::QuietAgentHost {};

// Three states of the slot are tried: holding the agent, holding a host of another kind, and
// empty. The operation runs in the first one only.
TEST_F(AgentSetup, WithAgentLendsTheAgentAndPutsItBack) {
    Agent* installed = &agent();
    auto seen = ostrel_agent::with_agent(core, [&](Agent& a, Core& c) {
        EXPECT_EQ(c.agent, nullptr);  // taken out while the operation runs
        // Puts another host into the slot while the agent is lent out. The agent still goes back
        // afterwards, in place of this host, as the two checks below show.
        c.agent = std::make_unique<OtherHost>();
        return &a;
    });
    EXPECT_EQ(seen, installed);
    EXPECT_EQ(ostrel_agent::agent(core), installed);

    core.agent = std::make_unique<OtherHost>();
    // The operation returns nothing, so the result only tells whether it ran. The host of another
    // kind stays in the slot untouched.
    EXPECT_FALSE(ostrel_agent::with_agent(core, [](Agent&, Core&) { ADD_FAILURE(); }));
    EXPECT_NE(dynamic_cast<OtherHost*>(core.agent.get()), nullptr);
    EXPECT_EQ(ostrel_agent::agent(core), nullptr);

    core.agent.reset();
    EXPECT_EQ(ostrel_agent::with_agent(core, [](Agent&, Core&) { return 1; }), std::nullopt);
    EXPECT_EQ(core.agent, nullptr);
    ostrel_agent::setup(core, place);  // no agent: nothing happens
    EXPECT_EQ(threads.load(), 0);
}

// Every buffer of a secret released while the hook is in place; one that is not all zeros is counted.
std::atomic<int> released_secrets{0};
// Global because the hook is a plain function without captures, and atomic because secrets are
// released on the key's thread as well.
std::atomic<int> unwiped_secrets{0};
// Counts a buffer once as unwiped, at its first byte that is not zero, however many more follow.
void count_release(const char* bytes, std::size_t size) {
    ++released_secrets;
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            ++unwiped_secrets;
            return;
        }
    }
}

TEST_F(AgentSetup, KeysHandedToTheThreadLeaveOnlyZeros) {
    ostrel_core::secrets::detail::set_release_hook(count_release);
    core.settings.agent_key = Secret("sk-plain-key");
    ostrel_agent::setup(core, place);
    settle();
    ostrel_agent::save_settings(core, Endpoint{}, Secret("sk-saved-key"), place);
    settle();
    // settle() returns once the result has been taken in, which can be before the thread has
    // destroyed its copies. Waiting for the count makes sure those releases reach the hook too.
    for (int i = 0; i < 500 && threads.load() > 0; ++i) std::this_thread::sleep_for(2ms);
    ostrel_agent::install(core);  // the agent and its key go
    // The hook is global, so it is taken out before the checks and would otherwise go on counting
    // in later tests.
    ostrel_core::secrets::detail::set_release_hook(nullptr);
    // Shows that the hook was really called. Without this, no unwiped buffer would also be the
    // outcome if nothing had been counted.
    EXPECT_GT(released_secrets.load(), 4);
    EXPECT_EQ(unwiped_secrets.load(), 0);
}

}  // namespace agent_setup_test
