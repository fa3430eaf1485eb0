/*
 * Calls Core::tick by hand with a chosen time and checks what it saves, which hosts it pumps and
 * which wake-up it asks for. The fixture starts the core on a two-note vault; the tests then set
 * pending, held, the host slots or retry_at directly and pass `now` or an offset of it, so nothing
 * here sleeps. Results come back as a list of Effects, compared whole where the exact list matters
 * and searched where others may be mixed in. The retry test calls blind_into itself instead of
 * going through tick.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/core_setup.hpp"
#include "support/fake_git_host.hpp"
#include "support/host_doubles.hpp"

namespace tick_test {

using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::vault::Effects;
using namespace std::chrono_literals;

class CoreTick : public ostrel_test::CoreSetup, public testing::Test {
  protected:
    void SetUp() override {
        dir = folder("v", {"a.md", "b.md"});
        core.start_on(dir, docs);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // core that has no open vault.
        ASSERT_TRUE(core.vault.root);
        now = std::chrono::steady_clock::now();
    }
    Path dir;
    std::chrono::steady_clock::time_point now;
};

TEST_F(CoreTick, AsksForAWakeUpOnlyWhileAnEditIsUnsavedAndNotHeld) {
    struct Case {
        std::string name;
        std::vector<std::string> pending;
        std::vector<std::string> held;
        bool wake;
    };
    const Case cases[] = {
        {"idle", {}, {}, false},
        {"one unsaved edit", {"a.md"}, {}, true},
        // Their texts are still to be copied beside their files while the question waits.
        {"all held by conflicts", {"a.md", "b.md"}, {"a.md", "b.md"}, true},
        {"one held, one not", {"a.md", "b.md"}, {"a.md"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One core serves all cases, so both lists are emptied first; what an earlier case left
        // would otherwise change the wake answer.
        core.vault.pending.clear();
        core.vault.held.clear();
        // Edits just made: not due for saving at this tick.
        for (const auto& p : c.pending) core.vault.pending[Path(p)] = now;
        for (const auto& p : c.held) core.vault.held.push_back(Path(p));
        // Set beforehand so that the check after the call proves that tick clears it.
        core.busy = true;
        Effects got = core.tick(now, docs);
        EXPECT_FALSE(core.busy);
        if (c.wake) {
            EXPECT_EQ(got, Effects{Effect::wake(400ms)});
        } else {
            EXPECT_TRUE(got.empty());  // an idle program is not woken
        }
    }
}

TEST(CoreTickWithoutVault, DoesNothingAndAsksNothing) {
    ostrel_test::FakeDocs docs;
    ostrel_core::app::Core core;
    EXPECT_TRUE(core.tick(std::chrono::steady_clock::now(), docs).empty());
    EXPECT_TRUE(core.workspace.tabs.empty());
    Effects out;
    core.open_into(Path("a.md"), true, docs,
                   out);  // nothing to file it under: the tab is shown, no recent entry
    EXPECT_TRUE(core.workspace.recent.empty());
    EXPECT_TRUE(core.mark_keys().empty());
}

TEST_F(CoreTick, SavesDueEditsAndSettlesTheirEffects) {
    core.vault.set_text(Path("a.md"), "typed");
    // One second past the fixture's moment is enough to make the edit due without waiting for real
    // time.
    Effects got = core.tick(now + 1s, docs);
    EXPECT_EQ(ostrel_test::file_bytes(dir / "a.md"), "typed");
    EXPECT_TRUE(
        std::any_of(got.begin(), got.end(), [](const Effect& e) { return e.kind() == Effect::Saved; }));
    EXPECT_TRUE(core.vault.pending.empty());
    EXPECT_TRUE(
        std::none_of(got.begin(), got.end(), [](const Effect& e) { return e.kind() == Effect::Wake; }));
}

TEST_F(CoreTick, PumpsTheHostsInOrderEachOutOfItsSlotDuringTheCall) {
    ostrel_test::HostLog log;
    auto script = std::make_unique<ostrel_test::ScriptHostDouble>(log);
    auto git = std::make_unique<ostrel_test::GitHostDouble>("git", log);
    auto agent = std::make_unique<ostrel_test::AgentHostDouble>("agent", log);
    // Taken before the move into the slot, to prove later that the same object came back.
    auto* git_raw = git.get();
    script->pumped = {Effect::notice("from script")};
    agent->pumped = {Effect::notice("from agent")};
    std::vector<bool> slots_empty;
    script->during_pump = [&](ostrel_core::app::Core& c) {
        slots_empty.push_back(!c.scripts && c.git && c.agent);
    };
    // A host put into the git slot during its own call is dropped; the lent one comes back.
    git->during_pump = [&](ostrel_core::app::Core& c) {
        // The slot is looked at before the intruder goes in; the other way round it would read as
        // occupied.
        slots_empty.push_back(!c.git);
        c.git = std::make_unique<ostrel_test::GitHostDouble>("intruder", log);
    };
    agent->during_pump = [&](ostrel_core::app::Core& c) { slots_empty.push_back(!c.agent); };
    core.scripts = std::move(script);
    core.git = std::move(git);
    core.agent = std::move(agent);

    Effects got = core.tick(now, docs);
    EXPECT_EQ(log, (ostrel_test::HostLog{"script pump", "git pump", "agent pump"}));
    EXPECT_EQ(slots_empty, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(got, (Effects{Effect::notice("from script"), Effect::notice("from agent")}));
    EXPECT_EQ(core.git.get(), git_raw);
    log.clear();
    // A second round shows that all three slots were refilled; `git pump` in the log, not the
    // intruder's name, shows which host stayed.
    core.tick(now, docs);
    EXPECT_EQ(log, (ostrel_test::HostLog{"script pump", "git pump", "agent pump"}));
}

TEST_F(CoreTick, EmptySlotsAreSkipped) {
    ostrel_test::HostLog log;
    core.agent = std::make_unique<ostrel_test::AgentHostDouble>("agent", log);
    core.tick(now, docs);
    EXPECT_EQ(log, ostrel_test::HostLog{"agent pump"});
}

TEST_F(CoreTick, UnreadablePlacesAreReadAgainOnlyWhenTheirRetryHasCome) {
    struct Case {
        std::string name;
        std::chrono::seconds retry_in;
        bool still_unreadable;
        bool rescanned;
        bool wake;
    };
    const Case cases[] = {
        {"not yet", 3s, false, false, true},
        {"due, readable now", -1s, false, true, false},
        {"due, still unreadable", -1s, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(dirs.root() / "v" / "locked");
        core.rescan(docs);
        core.vault.unreadable_folders = {Path("locked")};
        core.vault.retry_at = now + c.retry_in;
        // Locked only after the rescan and unlocked right after the call, so that the next case
        // can read the folder again.
        if (c.still_unreadable) ::chmod((dirs.root() / "v" / "locked").c_str(), 0);
        const bool root = ::geteuid() == 0;  // root reads any folder
        Effects got;
        core.blind_into(now, docs, got);
        ::chmod((dirs.root() / "v" / "locked").c_str(), 0755);
        EXPECT_EQ(std::any_of(got.begin(), got.end(),
                              [](const Effect& e) { return e.kind() == Effect::Rescanned; }),
                  c.rescanned);
        // For root the chmod changes nothing and the folder reads fine, so no further wake is due
        // and that one expectation is left out.
        if (!(c.still_unreadable && root)) {
            // The wake is 5 s in both waiting cases, even where the retry is only 3 s away.
            EXPECT_EQ(
                std::any_of(got.begin(), got.end(), [](const Effect& e) { return e == Effect::wake(5s); }),
                c.wake);
        }
    }
}

}  // namespace tick_test
