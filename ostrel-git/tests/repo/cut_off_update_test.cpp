// A merge's update of the work tree killed at each of its steps (the record's writing, each file the
// check-out writes, the branch's move): the next reading finds the files and the branch either as before
// the merge or as after it, never a mix, and shows no change as the user's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/merge.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "ostrel_git/repo/settle.hpp"
#include "ostrel_git/repo/update.hpp"
#include "support/die_at_change.hpp"
#include "support/git_fixture.hpp"

namespace cut_off_update_test {

using namespace ostrel_git::repo;
using Fixture = ostrel_git_test::GitFixture;

constexpr std::int64_t kTime = 1'700'000'000;

// The vault's repository "w" (main with a.md and d.md, following origin/main) and a clone "c" of its remote
// that pushed a change of a.md, two new files in a new folder and the removal of d.md; "w" fetched it.
class CutOffUpdate : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        base_ = std::make_unique<Fixture>();
        const Fixture& f = *base_;
        f.repo("w");
        f.identity("w");
        f.write("w/d.md", "to go\n");
        f.commit("w", "d");
        f.bare_remote("w", "r.git");
        f.git("", "clone -q r.git c");
        f.git("c", "remote set-url origin ../r.git");
        f.write("c/a.md", "theirs\n");
        f.write("c/media/theirs1.bin", std::string(200'000, 'x'));
        f.write("c/media/theirs2.bin", std::string(300'000, 'y'));
        std::filesystem::remove(f.root() / "c/d.md");
        f.commit("c", "upstream");
        f.git("c", "push -q origin main");
        f.git("w", "fetch -q origin");
    }
    static void TearDownTestSuite() { base_.reset(); }
    static const Fixture& base() { return *base_; }

  private:
    static inline std::unique_ptr<Fixture> base_;
};

TEST_F(CutOffUpdate, NextReadingFindsTheOldOrTheNewTree) {
    struct Case {
        const char* name;
        std::function<void(const Fixture&)> make;
        bool conflicts;  // a whole run stops at conflicts (a killed one is taken back)
    };
    const Case cases[] = {
        {"fast-forward", [](const Fixture&) {}, false},
        {"merge commit (merge.ff false)", [](const Fixture& f) { f.git("w", "config merge.ff false"); },
         false},
        {"stopped at conflicts",
         [](const Fixture& f) {
             f.write("w/a.md", "ours\n");
             f.commit("w", "ours");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What the files are before the merge and after a whole run.
        Fixture whole;
        whole.copy_of(base());
        c.make(whole);
        const std::string before = whole.files("w");
        const std::string head_before = whole.git("w", "rev-parse main");
        ASSERT_TRUE(merge(whole.path("w"), kTime, std::nullopt).has_value());
        const std::string after = whole.files("w");
        const std::string head_after = whole.git("w", "rev-parse main");
        ASSERT_NE(before, after);

        ostrel_test::KillRun ran;
        for (ostrel_test::KillWalk walk; !walk.done(); walk.next(ran)) {
            const std::uint64_t k = walk.k();
            ASSERT_LT(k, 100u) << "the merge never ends";
            SCOPED_TRACE("dies before step " + std::to_string(k));
            Fixture f;
            f.copy_of(base());
            c.make(f);
            const std::optional<ostrel_test::KillRun> ended =
                ostrel_test::ran_to_end(k, ostrel_core::fs::real_calls(), [&] {
                    // Each file the check-out writes and the branch's move count as steps too.
                    hooks::hook() = [](hooks::At at) {
                        if (at == hooks::At::WroteFile || at == hooks::At::AfterCheckOut)
                            ostrel_test::DieAtChange::step();
                    };
                    (void)merge(f.path("w"), kTime, std::nullopt);
                });
            ASSERT_TRUE(ended.has_value()) << "the merge's child did not exit";
            ran = *ended;
            const bool marked = f.step_left("w/.git");

            const Read read = state(f.path("w"));
            const auto* repo = std::get_if<ostrel_core::git::Repo>(&read.state.kind);
            ASSERT_NE(repo, nullptr);
            EXPECT_FALSE(f.step_left("w/.git"));
            EXPECT_TRUE(marked || !read.settled.has_value());
            if (read.settled) {
                EXPECT_FALSE(read.settled->kept) << read.settled->body;
            }
            const std::string files = f.files("w");
            const std::string head = f.git("w", "rev-parse main");
            if (c.conflicts && ran.ended) {
                // The whole run: the merge stands at its conflicts.
                EXPECT_TRUE(repo->merging);
                EXPECT_EQ(files, after);
                continue;
            }
            EXPECT_FALSE(repo->merging);
            EXPECT_TRUE(repo->changes.entries.empty()) << "a change shown as the user's";
            EXPECT_EQ(f.git("w", "status --porcelain"), "");
            if (files == after) {
                EXPECT_FALSE(c.conflicts);
                EXPECT_EQ(head, head_after);
            } else {
                EXPECT_EQ(files, before) << "a mix of the two trees";
                EXPECT_EQ(head, head_before);
            }
            // Told once: the next reading has nothing to settle.
            EXPECT_FALSE(state(f.path("w")).settled.has_value());
        }
    }
}

// The settling itself killed at each of its steps (each file it writes, the record's removal): a later
// reading still finishes the update, and the files are the new tree's.
TEST_F(CutOffUpdate, ASettlingThatIsCutOffIsSettledAgain) {
    Fixture whole;
    whole.copy_of(base());
    ASSERT_TRUE(merge(whole.path("w"), kTime, std::nullopt).has_value());
    const std::string after = whole.files("w");
    const std::string head_after = whole.git("w", "rev-parse main");

    ostrel_test::KillRun ran;
    for (ostrel_test::KillWalk walk; !walk.done(); walk.next(ran)) {
        const std::uint64_t k = walk.k();
        ASSERT_LT(k, 100u) << "the settling never ends";
        SCOPED_TRACE("the settling dies before step " + std::to_string(k));
        Fixture f;
        f.copy_of(base());
        // The merge dies once the check-out wrote its first file.
        const std::optional<ostrel_test::KillRun> merged =
            ostrel_test::ran_to_end(1000, ostrel_core::fs::real_calls(), [&] {
                hooks::hook() = [](hooks::At at) {
                    if (at == hooks::At::WroteFile) ::_exit(0);
                };
                (void)merge(f.path("w"), kTime, std::nullopt);
            });
        ASSERT_TRUE(merged.has_value());
        ASSERT_NE(f.files("w"), after);
        ASSERT_TRUE(f.step_left("w/.git"));
        const std::optional<ostrel_test::KillRun> settled =
            ostrel_test::ran_to_end(k, ostrel_core::fs::real_calls(), [&] {
                hooks::hook() = [](hooks::At at) {
                    if (at == hooks::At::WroteFile) ostrel_test::DieAtChange::step();
                };
                (void)state(f.path("w"));
            });
        ASSERT_TRUE(settled.has_value()) << "the settling's child did not exit";
        ran = *settled;
        const Read read = state(f.path("w"));
        const auto* repo = std::get_if<ostrel_core::git::Repo>(&read.state.kind);
        ASSERT_NE(repo, nullptr);
        EXPECT_TRUE(repo->changes.entries.empty()) << "a change shown as the user's";
        EXPECT_EQ(f.files("w"), after);
        EXPECT_EQ(f.git("w", "rev-parse main"), head_after);
        EXPECT_FALSE(f.step_left("w/.git"));
    }
}

// An abort of a merge stopped at conflicts, killed at each of its steps (the record's writing, each file it
// puts back, the record's removal): the index is put back before the files, so a merge left in progress
// there would be concluded by a commit without the other side's changes. The next reading finds the merge
// still standing at its conflicts (the abort died before it changed anything) or the abort finished, the
// files and the branch as before the merge; it says so once.
TEST_F(CutOffUpdate, AnAbortCutOffIsFinishedAtTheNextReading) {
    const auto stopped = [](const Fixture& f) {
        f.write("w/a.md", "ours\n");
        f.commit("w", "ours");
        const std::string files = f.files("w");
        const std::expected<MergeEnd, Problem> end = merge(f.path("w"), kTime, std::nullopt);
        EXPECT_TRUE(end && std::holds_alternative<Stopped>(*end));
        return files;
    };
    Fixture whole;
    whole.copy_of(base());
    const std::string before = stopped(whole);
    const std::string merging = whole.files("w");
    const std::string head = whole.git("w", "rev-parse main");
    ASSERT_NE(before, merging);
    ASSERT_TRUE(ostrel_git::repo::abort(whole.path("w")).has_value());
    ASSERT_EQ(whole.files("w"), before);
    ASSERT_FALSE(whole.step_left("w/.git"));

    ostrel_test::KillRun ran;
    for (ostrel_test::KillWalk walk; !walk.done(); walk.next(ran)) {
        const std::uint64_t k = walk.k();
        ASSERT_LT(k, 100u) << "the abort never ends";
        SCOPED_TRACE("the abort dies before step " + std::to_string(k));
        Fixture f;
        f.copy_of(base());
        (void)stopped(f);
        const std::optional<ostrel_test::KillRun> ended =
            ostrel_test::ran_to_end(k, ostrel_core::fs::real_calls(), [&] {
                hooks::hook() = [](hooks::At at) {
                    if (at == hooks::At::WroteFile) ostrel_test::DieAtChange::step();
                };
                (void)ostrel_git::repo::abort(f.path("w"));
            });
        ASSERT_TRUE(ended.has_value()) << "the abort's child did not exit";
        ran = *ended;
        const bool marked = f.step_left("w/.git");

        const Read read = state(f.path("w"));
        const auto* repo = std::get_if<ostrel_core::git::Repo>(&read.state.kind);
        ASSERT_NE(repo, nullptr);
        EXPECT_FALSE(f.step_left("w/.git"));
        EXPECT_EQ(read.settled.has_value(), marked);
        if (read.settled) {
            EXPECT_EQ(read.settled->title, "The abort of a merge was cut off.");
            EXPECT_EQ(read.settled->body,
                      "The app ended while it aborted a merge. That abort is finished now: the files and the "
                      "branch are as they were before the merge.");
            EXPECT_TRUE(read.settled->files);
            EXPECT_FALSE(read.settled->kept);
        }
        EXPECT_EQ(f.git("w", "rev-parse main"), head);
        if (repo->merging) {
            // Died before its first change: the merge stands at its conflicts, untouched.
            EXPECT_FALSE(marked);
            EXPECT_EQ(f.files("w"), merging);
            EXPECT_NE(f.git("w", "ls-files -u"), "");
        } else {
            EXPECT_EQ(f.files("w"), before) << "a mix of the merge and the branch";
            EXPECT_TRUE(repo->changes.entries.empty()) << "a change shown as the user's";
            EXPECT_EQ(f.git("w", "status --porcelain"), "");
            EXPECT_FALSE(std::filesystem::exists(f.root() / "w/.git/MERGE_HEAD"));
        }
        // Told once: the next reading has nothing to settle.
        EXPECT_FALSE(state(f.path("w")).settled.has_value());
    }
}

// A merge's update killed once it had written one file; then, with no app running, the user changes a file
// (in a fast-forward, one the update wrote; at conflicts, the conflicted file resolved by hand). The next
// start finishes the fast-forward or takes the conflicts back, but writes no file the user changed since:
// that file keeps the user's text, its change shows against the branch, and the notice names it.
TEST_F(CutOffUpdate, ARepairLeavesAFileTheUserChangedSince) {
    struct Case {
        const char* name;
        bool conflicts;
        const char* title;
    };
    for (const Case c : {Case{"fast-forward", false, "A pull or merge was cut off."},
                         Case{"stopped at conflicts", true, "A pull or merge was cut off."}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        f.copy_of(base());
        if (c.conflicts) {
            f.write("w/a.md", "ours\n");
            f.commit("w", "ours");
        }
        const std::string head = f.git("w", "rev-parse main");
        const std::string theirs = f.git("w", "rev-parse origin/main");
        // Killed once a.md is written as the merge means it (theirs, or with its conflict markers).
        const std::optional<ostrel_test::KillRun> killed =
            ostrel_test::ran_to_end(1000, ostrel_core::fs::real_calls(), [&] {
                hooks::hook() = [&f](hooks::At at) {
                    if (at != hooks::At::WroteFile) return;
                    std::ifstream in(f.root() / "w/a.md");
                    const std::string now((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
                    if (now.starts_with("theirs") || now.find("<<<<<<<") != std::string::npos) ::_exit(0);
                };
                (void)merge(f.path("w"), kTime, std::nullopt);
            });
        ASSERT_TRUE(killed.has_value());
        ASSERT_TRUE(f.step_left("w/.git"));
        f.write("w/a.md", "mine, after the app ended\n");

        const Read read = state(f.path("w"));
        ASSERT_TRUE(read.settled.has_value());
        EXPECT_EQ(read.settled->title, c.title);
        EXPECT_FALSE(read.settled->kept) << read.settled->body;
        EXPECT_NE(read.settled->body.find(
                      "These files were changed after the app ended, and are left as they are: a.md."),
                  std::string::npos)
            << read.settled->body;
        std::ifstream in(f.root() / "w/a.md", std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                  "mine, after the app ended\n");
        EXPECT_EQ(f.git("w", "rev-parse main"), c.conflicts ? head : theirs);
        EXPECT_EQ(f.git("w", "status --porcelain"), " M a.md");
        EXPECT_FALSE(std::filesystem::exists(f.root() / "w/.git/MERGE_HEAD"));
        EXPECT_FALSE(f.step_left("w/.git"));
        EXPECT_EQ(f.git("w", "fsck --no-dangling"), "");
    }
}

// A record whose branch another program moved meanwhile is dropped and the files are left alone; a record
// cut short is dropped without a word.
TEST_F(CutOffUpdate, RecordsThatCannotBeSettled) {
    Fixture f;
    f.copy_of(base());
    const std::string head = f.git("w", "rev-parse main");
    const std::string theirs = f.git("w", "rev-parse origin/main");
    const WorkUpdate moved{
        "refs/heads/main", theirs, theirs, WorkUpdate::Kind::Forward, "merge origin/main: Fast-forward", 1};
    EXPECT_EQ(update_in(record_of(moved)), moved);
    const WorkUpdate aborting{"refs/heads/main", head, theirs, WorkUpdate::Kind::Abort, {}, 7};
    EXPECT_EQ(update_in(record_of(aborting)), aborting);
    const std::string files = f.files("w");

    f.write("w/.git/quondel-update", record_of(moved));
    const std::optional<Settled> left = state(f.path("w")).settled;
    ASSERT_TRUE(left.has_value());
    EXPECT_FALSE(left->files);
    EXPECT_EQ(f.files("w"), files);
    EXPECT_EQ(f.git("w", "rev-parse main"), head);

    const std::string record = record_of(moved);
    f.write("w/.git/quondel-update", record.substr(0, record.size() - 3));
    EXPECT_FALSE(state(f.path("w")).settled.has_value());
    EXPECT_FALSE(f.step_left("w/.git"));
}

}  // namespace cut_off_update_test
