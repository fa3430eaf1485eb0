// Keeping edits and ending a run: the quit's hold reasons and their order, the hang-up's account of what
// it could not keep, and the confirmed quit that asks again about losses the user has not seen.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/settings/store.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "support/core_setup.hpp"
#include "support/failures.hpp"
#include "support/held_lock.hpp"
#include "support/host_doubles.hpp"
#include "support/refused_writes.hpp"

namespace ending_test {

using ostrel_core::app::Ended;
using ostrel_core::app::Hold;
using ostrel_core::app::Loss;
using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::vault::Effects;
using ostrel_test::file_bytes;
using ostrel_test::put_file;
using namespace std::chrono_literals;

// The words in parentheses are the reason given by the double, so a test that expects this text
// has to pass "disk full" to `with_agent`.
constexpr std::string_view kAgentNotice =
    "The session of the agent could not be kept (disk full). Quitting now loses what was said in it since "
    "it was last kept.";

// Newer and Locked both keep the settings from being written, but for reasons told apart: a file
// of a later format is left alone, while a lock held by someone else may still be released.
enum class SettingsFile { Fine, Newer, Locked };

// A core with a settings folder, the vault v with a.md and b.md open, and a change of its own (a layout)
// that a settings write puts on disk.
struct Quitting : ostrel_test::CoreSetup {
    // The settings file has to be there before the core starts on the vault, and the lock is taken
    // last, so it hinders only the writes a test asks for and not the start. The layout is changed
    // in memory alone; finding it in the file later proves a write of the settings.
    explicit Quitting(SettingsFile file = SettingsFile::Fine) {
        std::filesystem::create_directories(home.settings().bytes());
        // A settings file that is there already: writing it again only needs its own folder.
        put_file(settings_file(), file == SettingsFile::Newer ? std::string("{\"version\": 2}\n")
                                                              : ostrel_core::settings::Settings{}.to_json());
        dir = folder("v", {"a.md", "b.md"});
        core.start_on(dir, docs);
        core.vault.watch.reset();
        core.layouts["mine"] = "true\tfalse\n";
        if (file == SettingsFile::Locked) lock = std::make_unique<ostrel_test::HeldLock>(home.settings());
    }
    Path settings_file() const { return home.settings() / Path("settings.json"); }
    // A file that is missing counts as not written. The search includes the quotes, so it finds
    // the layout's name as a whole string.
    bool layout_on_disk() const {
        const std::optional<std::string> text = file_bytes(settings_file());
        return text && text->find("\"mine\"") != std::string::npos;
    }
    // With no value in `fails` the agent keeps its sessions; otherwise the value is the reason it
    // gives. The reference names the double on the heap, so it outlives the move and lets a test
    // change the answer later.
    ostrel_test::AgentHostDouble& with_agent(std::optional<std::string> fails) {
        auto agent = std::make_unique<ostrel_test::AgentHostDouble>("agent", log);
        agent->keep_fails = std::move(fails);
        auto& ref = *agent;
        core.agent = std::move(agent);
        return ref;
    }
    // The vault and the recovery folder refuse every write; the settings folder takes them.
    std::unique_ptr<ostrel_test::RefusedWrites> refuse_writes() const {
        // Writes are refused for as long as the returned object lives, so the caller has to hold
        // on to it and reset it to let the disk work again.
        return std::make_unique<ostrel_test::RefusedWrites>(home.settings());
    }

    Path dir;
    ostrel_test::HostLog log;
    // Null except for Locked, where the lock is held until the struct goes away.
    std::unique_ptr<ostrel_test::HeldLock> lock;
};

using ostrel_test::failures;

TEST(CoreShutdown, HoldReasonsComeInTheirOrderAndAnUnkeptEditWritesNoSettings) {
    struct Case {
        std::string name;
        bool edit_unkept;
        std::optional<std::string> agent_fails;
        SettingsFile file;
        Hold reason;
        bool settings_written;
    };
    // The rows pair failures to show which is told first: an unkept edit comes before the agent,
    // and so does either problem with the settings. In the rows with an unkept edit the settings
    // file could be written, as its folder is exempt from the refusals, so the missing layout
    // there is a decision and not a failure.
    const Case cases[] = {
        {"all kept", false, std::nullopt, SettingsFile::Fine, Hold::None, true},
        {"agent unkept", false, "disk full", SettingsFile::Fine, Hold::Agent, true},
        {"settings unwritable before agent", false, "disk full", SettingsFile::Newer, Hold::Settings, false},
        {"settings locked before agent", false, "disk full", SettingsFile::Locked, Hold::Locked, false},
        {"edit unkept before everything", true, "disk full", SettingsFile::Fine, Hold::Unkept, false},
        {"edit unkept, lock free", true, std::nullopt, SettingsFile::Fine, Hold::Unkept, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quitting run(c.file);
        run.with_agent(c.agent_fails);
        run.core.vault.set_text(Path("a.md"), "typed");
        std::unique_ptr<ostrel_test::RefusedWrites> refused;
        if (c.edit_unkept) refused = run.refuse_writes();

        // Set by hand, so the check after the call shows that a shutdown clears it whether or not
        // the quit is held.
        run.core.busy = true;
        auto [reason, effects] = run.core.shutdown(run.docs);
        // Writes work again from here, yet the edit is still found only in memory: asking
        // `quit_held` does not try to save it once more.
        refused.reset();

        EXPECT_EQ(reason, c.reason);
        EXPECT_FALSE(run.core.busy);
        // The agent is always asked to keep its sessions, and a failure is told once.
        EXPECT_EQ(run.log, std::vector<std::string>{"agent keep"});
        const std::vector<std::string> told = failures(effects);
        EXPECT_EQ(std::count(told.begin(), told.end(), std::string(kAgentNotice)), c.agent_fails ? 1 : 0);
        EXPECT_EQ(run.layout_on_disk(), c.settings_written);
        if (c.edit_unkept) {
            // The edit stays in memory, and the file keeps its old text.
            EXPECT_EQ(run.core.vault.note(Path("a.md"))->text(), "typed");
            EXPECT_EQ(file_bytes(run.dir / "a.md"), "a.md");
            EXPECT_TRUE(run.core.quit_held(Hold::Unkept, run.docs));
        } else {
            EXPECT_EQ(file_bytes(run.dir / "a.md"), "typed");
            EXPECT_FALSE(run.core.quit_held(Hold::Unkept, run.docs));
        }
        // Asked again straight away, each reason still holds the quit, and None never does.
        EXPECT_EQ(run.core.quit_held(reason, run.docs), reason != Hold::None);
    }
}

TEST(CoreShutdown, AStartAloneAndAQuitLeaveTheSettingsFileAsItWas) {
    ostrel_test::CoreSetup s;
    const Path dir = s.folder("v", {"a.md"});
    std::filesystem::create_directories(s.home.settings().bytes());
    // Describes just the state that a start will bring about, one vault with a.md open, so that
    // neither the start nor the quit has anything new to record.
    ostrel_core::settings::Settings before;
    before.vault = dir;
    before.vaults = {dir};
    before.sessions[dir] = "0\ta.md\t0\n";
    const Path file = s.home.settings() / Path("settings.json");
    put_file(file, before.to_json());
    // With no folder given, the core opens the vault remembered in the settings; the fatal check
    // below makes sure that it did.
    s.core.start_on(std::nullopt, s.docs);
    s.core.vault.watch.reset();
    ASSERT_TRUE(s.core.is_open(dir));

    auto [reason, effects] = s.core.shutdown(s.docs);
    EXPECT_EQ(reason, Hold::None);
    // Compared as bytes, so a reordered key or a changed session line would also show.
    EXPECT_EQ(file_bytes(file), before.to_json());
    EXPECT_TRUE(s.core.shown);
}

TEST(CoreShutdown, WithoutAnAgentNothingIsHeldForIt) {
    Quitting run;
    EXPECT_EQ(run.core.shutdown(run.docs).value, Hold::None);
    EXPECT_FALSE(run.core.at_stake(run.docs).agent);
    EXPECT_FALSE(run.core.quit_held(Hold::Agent, run.docs));
    // `keep_sessions` returns the reason of a failure and adds its notice to the effects; with no
    // agent there is neither.
    Effects told;
    EXPECT_EQ(run.core.keep_sessions(told), std::nullopt);
    EXPECT_TRUE(told.empty());
}

TEST(CoreEnd, SaysWhatCouldNotBeKept) {
    struct Case {
        std::string name;
        bool edit_unkept;
        std::optional<std::string> agent_fails;
        SettingsFile file;
        bool kept;
        bool lost;
        bool settings_problem;
    };
    // `kept` speaks of edits alone: an agent's session that is lost or settings that cannot be
    // written leave it true and are reported in fields of their own.
    const Case cases[] = {
        {"everything kept", false, std::nullopt, SettingsFile::Fine, true, false, false},
        {"an edit kept nowhere", true, std::nullopt, SettingsFile::Fine, false, true, false},
        {"the agent's session unkept", false, "disk full", SettingsFile::Fine, true, false, false},
        {"settings locked past the budget", false, std::nullopt, SettingsFile::Locked, true, false, true},
        {"settings of a newer format", false, std::nullopt, SettingsFile::Newer, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quitting run(c.file);
        run.with_agent(c.agent_fails);
        run.core.vault.set_text(Path("a.md"), "typed");
        std::unique_ptr<ostrel_test::RefusedWrites> refused;
        if (c.edit_unkept) refused = run.refuse_writes();

        // The budget bounds the wait for the settings lock. In the locked row nobody releases it,
        // so the time runs out and the problem is reported.
        const Ended ended = run.core.end(100ms, run.docs);
        refused.reset();

        EXPECT_EQ(ended.kept, c.kept);
        if (c.lost) {
            // The texts of the failure notices met while keeping the edit, naming the file.
            ASSERT_FALSE(ended.lost.empty());
            // The agent keeps its session in this row, so the failures in the effects are those of
            // the edit alone and the two lists can be compared whole.
            EXPECT_EQ(ended.lost, failures(ended.effects));
            for (const std::string& text : ended.lost)
                EXPECT_NE(text.find("a.md"), std::string::npos) << text;
        } else {
            EXPECT_TRUE(ended.lost.empty());
        }
        // Holds the bare reason, "disk full", and not the sentence shown to the user.
        EXPECT_EQ(ended.agent, c.agent_fails);
        EXPECT_EQ(ended.settings.has_value(), c.settings_problem) << ended.settings.value_or("");
        EXPECT_EQ(ended.settings, run.core.store_problem);
        // The session of the open vault is kept for the next settings write, and this one wrote it
        // whenever it could.
        EXPECT_TRUE(run.core.places.contains(run.core.vault.key()));
        // Unlike a shutdown, which writes no settings while an edit is unkept, the end writes them
        // even then: the row with the lost edit expects the layout on disk.
        EXPECT_EQ(run.layout_on_disk(), !c.settings_problem);
    }
}

TEST(CoreLeave, AsksAgainOnlyAboutWhatTheUserHasNotAccepted) {
    struct Case {
        std::string name;
        Loss accepted;
        std::vector<std::string> unsaved;  // edits made after the question was shown
        SettingsFile file;
        // Empty when all that is at stake was accepted. Otherwise it is the whole loss and not
        // just what is new: after a.md was accepted and b.md became unsaved, both are asked about.
        std::optional<Loss> asked;
    };
    const Case cases[] = {
        {"the file shown is still at stake",
         Loss{{Path("a.md")}, false, false},
         {},
         SettingsFile::Fine,
         std::nullopt},
        {"a second file became unsaved",
         Loss{{Path("a.md")}, false, false},
         {"b.md"},
         SettingsFile::Fine,
         Loss{{Path("a.md"), Path("b.md")}, false, false}},
        {"the settings now fail too",
         Loss{{Path("a.md")}, false, false},
         {},
         SettingsFile::Newer,
         Loss{{Path("a.md")}, true, false}},
        {"settings accepted", Loss{{Path("a.md")}, true, false}, {}, SettingsFile::Newer, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Quitting run(c.file);
        run.core.vault.set_text(Path("a.md"), "typed");
        // Stays in force until the end of the row, so no edit can be saved during the call and
        // each edited file is still at stake.
        auto refused = run.refuse_writes();
        for (const std::string& p : c.unsaved) run.core.vault.set_text(Path(p), "typed too");

        auto [asked, effects] = run.core.leave(c.accepted, run.docs);
        EXPECT_EQ(asked, c.asked);
        // Nothing was given up: the edits are still there.
        EXPECT_EQ(run.core.vault.note(Path("a.md"))->text(), "typed");
    }
}

TEST(CoreAtStake, NamesTheFilesWithoutACopyTheSettingsAndTheAgent) {
    Quitting run(SettingsFile::Newer);
    auto& agent = run.with_agent("disk full");
    // Edited in the opposite order to the one expected below: the files at stake are named in the
    // order of their paths.
    run.core.vault.set_text(Path("b.md"), "typed");
    run.core.vault.set_text(Path("a.md"), "typed");
    {
        auto refused = run.refuse_writes();
        (void)run.core.shutdown(run.docs);
        // The settings are not at stake yet, although their file is of a newer format: the unkept
        // edit stopped this shutdown before it tried to write them, so no problem with them is
        // known.
        EXPECT_EQ(run.core.at_stake(run.docs), (Loss{{Path("a.md"), Path("b.md")}, false, true}));
    }
    // Once the disk takes writes again the edits are saved; the settings and the agent stay at stake
    // until they are kept.
    (void)run.core.shutdown(run.docs);
    // With the edits saved, the second shutdown gets as far as the settings and meets the newer
    // format, so that loss appears now.
    EXPECT_EQ(run.core.at_stake(run.docs), (Loss{{}, true, true}));
    EXPECT_TRUE(run.core.quit_held(Hold::Settings, run.docs));
    // The agent can keep its sessions from now on, but its loss goes away only with the call that
    // keeps them.
    agent.keep_fails.reset();
    Effects told;
    EXPECT_EQ(run.core.keep_sessions(told), std::nullopt);
    EXPECT_FALSE(run.core.quit_held(Hold::Agent, run.docs));
}

TEST(CoreSave, SavesEditsKeepsTheSessionAndWritesTheSettings) {
    Quitting run;
    run.core.vault.set_text(Path("a.md"), "typed");
    // As with a shutdown, the flag is set by hand to show that saving clears it.
    run.core.busy = true;
    Effects effects = run.core.save(run.docs);
    EXPECT_FALSE(run.core.busy);
    EXPECT_EQ(file_bytes(run.dir / "a.md"), "typed");
    EXPECT_TRUE(run.layout_on_disk());
    // The open tabs of the vault are remembered under its key although the vault stays open.
    EXPECT_TRUE(run.core.places.contains(run.core.vault.key()));
}

}  // namespace ending_test
