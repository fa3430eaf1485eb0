#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "ostrel_core/settings/store.hpp"
#include "support/core_setup.hpp"
#include "support/failures.hpp"
#include "support/held_lock.hpp"

namespace store_into_test {

using ostrel_core::effects::Effect;
using ostrel_core::paths::Path;
using ostrel_core::settings::Settings;
using ostrel_core::vault::Effects;
using ostrel_test::file_bytes;
using ostrel_test::put_file;
using namespace std::chrono_literals;

constexpr std::string_view kBusyNotice =
    "The settings could not be saved. (another program is writing the settings)";

std::vector<std::string> notices(const Effects& effects) {
    std::vector<std::string> out;
    for (const Effect& e : effects) {
        if (e.kind() == Effect::Notice) out.push_back(ostrel_test::text_of(e));
    }
    return out;
}

bool has(const Effects& effects, Effect::Kind kind) {
    return std::any_of(effects.begin(), effects.end(), [&](const Effect& e) { return e.kind() == kind; });
}

// The core reads and writes the real settings store in the temporary settings folder.
class CoreStoreInto : public ostrel_test::CoreSetup, public testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(home.settings().bytes());
        dir = folder("v", {"a.md"});
        core.start_on(dir, docs);
        ASSERT_TRUE(core.store);
        now = std::chrono::steady_clock::now();
    }
    Settings on_disk() const {
        auto text = file_bytes(file());
        if (!text) return {};
        return ostrel_core::settings::read_text(*text)->settings;
    }
    Path file() const { return home.settings() / Path("settings.json"); }
    Path dir;
    std::chrono::steady_clock::time_point now;
};

TEST_F(CoreStoreInto, AChangeIsWrittenWithTheCoreState) {
    core.layouts["work"] = "true\tfalse\n0";
    core.workspace.reading = true;
    Effects out;
    core.store_into(true, std::nullopt, now, out);
    EXPECT_TRUE(out.empty());
    const Settings s = on_disk();
    EXPECT_EQ(s.workspaces.at("work"), "true\tfalse\n0");
    EXPECT_TRUE(s.reading);
    EXPECT_EQ(s.vault, dir);
    EXPECT_EQ(s.vaults, std::vector<Path>{dir});
    EXPECT_FALSE(core.store_due);
    EXPECT_FALSE(core.store_problem);
}

TEST_F(CoreStoreInto, AWriteWaitingForTheLockIsRetriedByTheTick) {
    struct Case {
        std::string name;
        std::chrono::seconds held_for;  // how long after the first try the lock is let go
        bool written;
        std::vector<std::string> told;
    };
    const Case cases[] = {
        {"held 3 s: written later without a word", 3s, true, {}},
        {"held 12 s: given up and told once", 12s, false, {std::string(kBusyNotice)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(file().bytes().c_str());
        core.store_problem.reset();
        core.layouts[c.name] = "x";
        ostrel_test::HeldLock lock(home.settings());
        ASSERT_TRUE(lock.held());

        Effects first;
        core.store_into(true, std::nullopt, now, first);
        EXPECT_EQ(first, Effects{Effect::wake(20ms)});
        ASSERT_TRUE(core.store_due);
        EXPECT_TRUE(core.store_keep);

        Effects all;
        for (auto at = now + 1s; at < now + std::min<std::chrono::seconds>(c.held_for, 10s); at += 1s) {
            Effects ticked = core.tick(at, docs);
            EXPECT_TRUE(has(ticked, Effect::Wake));
            all.insert(all.end(), ticked.begin(), ticked.end());
        }
        if (c.written) lock.let_go();
        Effects last = core.tick(now + c.held_for, docs);
        all.insert(all.end(), last.begin(), last.end());

        EXPECT_EQ(notices(all), c.told);
        EXPECT_FALSE(core.store_due);
        EXPECT_EQ(on_disk().workspaces.contains(c.name), c.written);
        // Nothing is due any more: the next tick neither writes nor wakes.
        lock.let_go();
        EXPECT_FALSE(has(core.tick(now + c.held_for + 1s, docs), Effect::Wake));
    }
}

TEST_F(CoreStoreInto, ARepeatedFailureIsToldOnceAndASuccessWithdrawsIt) {
    // A settings file of a newer format is never written over.
    put_file(file(), "{\"version\": 2}\n");
    core.store.emplace(home.settings());
    (void)core.store->load();
    const std::string problem =
        "The settings could not be saved. (settings.json was written by a newer version of Quondel (format "
        "2, "
        "this one writes 1); it is left as it is)";
    struct Step {
        std::string name;
        bool telling;
        std::vector<std::string> told;
        bool cleared;
    };
    const Step steps[] = {
        {"first failure: told", false, {problem}, false},
        {"the same failure again: quiet", false, {}, false},
        {"asked to tell: told again", true, {problem}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        core.layouts[s.name] = "x";
        Effects out;
        core.store_into(s.telling, std::nullopt, now, out);
        EXPECT_EQ(notices(out), s.told);
        EXPECT_EQ(has(out, Effect::ClearNotice), s.cleared);
        EXPECT_TRUE(core.store_problem);
    }
    EXPECT_EQ(file_bytes(file()), "{\"version\": 2}\n");

    ::unlink(file().bytes().c_str());
    Effects out;
    core.store_into(false, std::nullopt, now, out);
    EXPECT_EQ(out, Effects{Effect::clear_notice()});
    EXPECT_FALSE(core.store_problem);
}

// Another copy of the program writes the settings while this one is on another vault: coming back to the
// vault it started on, this one writes that vault as the last one open, and keeps what the other wrote of
// the rest. A vault opened that the settings already name is this copy's change all the same.
TEST_F(CoreStoreInto, TheVaultOpenedAgainIsTheLastOneWhateverAnotherCopyWroteMeanwhile) {
    Effects out;
    core.store_into(true, std::nullopt, now, out);
    ASSERT_EQ(on_disk().vault, dir);
    const Path other = folder("w", {"b.md"});
    const Path third = folder("x", {"c.md"});
    ASSERT_TRUE(core.switch_vault(other, docs).value);
    // The other copy opened a third vault and turned the reading view on.
    Settings theirs = on_disk();
    theirs.vault = third;
    theirs.reading = true;
    put_file(file(), theirs.to_json());
    ASSERT_TRUE(core.switch_vault(dir, docs).value);
    core.store_into(true, std::nullopt, now, out);
    EXPECT_TRUE(out.empty());
    const Settings s = on_disk();
    EXPECT_EQ(s.vault, dir);
    EXPECT_TRUE(s.reading);
}

TEST(CoreStoreStart, TheOlderFolderIsAdoptedAndAStartAloneRewritesNothing) {
    ostrel_test::CoreSetup s;
    const Path old_dir = s.home.temp().path("data/Velmar");
    std::filesystem::create_directories(old_dir.bytes());
    const Path a = s.folder("a", {"a.md"});
    put_file(old_dir / Path("app.ron"), "{\"reading\": \"true\", \"vault\": \"" + a.bytes() +
                                            "\", \"vaults\": \"" + a.bytes() + "\n" +
                                            s.dirs.path("gone").bytes() + "\"}");
    auto [warning, effects] = s.core.start_on(std::nullopt, s.docs);
    EXPECT_EQ(warning, std::nullopt);
    EXPECT_TRUE(s.core.settings.reading);
    ASSERT_TRUE(s.core.is_open(a));
    EXPECT_EQ(s.core.vaults, std::vector<Path>{a});  // the folder that is gone is not offered

    // The converted settings were written at once; the start's own changes (a dropped vault, the session
    // of the vault opened) do not reach the file.
    const Path file = s.home.settings() / Path("settings.json");
    const std::optional<std::string> before = file_bytes(file);
    ASSERT_TRUE(before);
    Effects out;
    s.core.store_into(true, std::nullopt, std::chrono::steady_clock::now(), out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(file_bytes(file), before);
    EXPECT_TRUE(s.core.shown);
}

}  // namespace store_into_test
