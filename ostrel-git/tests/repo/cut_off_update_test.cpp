// A merge's update of the work tree killed at each of its steps (the record's writing, each file the
// check-out writes, the branch's move): the next reading finds the files and the branch either as before
// the merge or as after it, never a mix, and shows no change as the user's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/merge.hpp"
#include "ostrel_git/repo/reading.hpp"
#include "ostrel_git/repo/settle.hpp"
#include "ostrel_git/repo/update.hpp"
#include "support/as_user.hpp"
#include "support/die_at_change.hpp"
#include "support/git_fixture.hpp"
#include "support/upstream_pushed.hpp"
#include "support/users_matrix.hpp"

namespace cut_off_update_test {

using namespace ostrel_git::repo;
using Fixture = ostrel_git_test::GitFixture;
using CutOffUpdate = ostrel_git_test::CutOffUpdate;
using ostrel_git_test::upstream_pushed;

constexpr std::int64_t kTime = 1'700'000'000;

// The matrices are run by the test's own user and by nobody (every third point), who makes every file of
// them, the set-up too.
class CutOffEachUpdate : public testing::TestWithParam<ostrel_test::User> {};

TEST_P(CutOffEachUpdate, NextReadingFindsTheOldOrTheNewTree) {
    const auto matrix = [&] {
        Fixture base;
        upstream_pushed(base);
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
            whole.copy_of(base);
            c.make(whole);
            const std::string before = whole.files("w");
            const std::string head_before = whole.git("w", "rev-parse main");
            ASSERT_TRUE(merge(whole.path("w"), kTime, std::nullopt).has_value());
            const std::string after = whole.files("w");
            const std::string head_after = whole.git("w", "rev-parse main");
            ASSERT_NE(before, after);

            ostrel_test::KillRun ran;
            for (ostrel_test::KillWalk walk(ostrel_git_test::sample_for(GetParam())); !walk.done();
                 walk.next(ran)) {
                const std::uint64_t k = walk.k();
                ASSERT_LT(k, 100u) << "the merge never ends";
                SCOPED_TRACE("dies before step " + std::to_string(k));
                Fixture f;
                f.copy_of(base);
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
    };
    EXPECT_EQ(ostrel_git_test::failures_as(GetParam(), matrix), "");
}

// The settling itself killed at each of its steps (each file it writes, the record's removal): a later
// reading still finishes the update, and the files are the new tree's.
TEST_P(CutOffEachUpdate, ASettlingThatIsCutOffIsSettledAgain) {
    const auto matrix = [&] {
        Fixture base;
        upstream_pushed(base);
        Fixture whole;
        whole.copy_of(base);
        ASSERT_TRUE(merge(whole.path("w"), kTime, std::nullopt).has_value());
        const std::string after = whole.files("w");
        const std::string head_after = whole.git("w", "rev-parse main");

        ostrel_test::KillRun ran;
        for (ostrel_test::KillWalk walk(ostrel_git_test::sample_for(GetParam())); !walk.done();
             walk.next(ran)) {
            const std::uint64_t k = walk.k();
            ASSERT_LT(k, 100u) << "the settling never ends";
            SCOPED_TRACE("the settling dies before step " + std::to_string(k));
            Fixture f;
            f.copy_of(base);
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
    };
    EXPECT_EQ(ostrel_git_test::failures_as(GetParam(), matrix), "");
}

// An abort of a merge stopped at conflicts, killed at each of its steps (the record's writing, each file it
// puts back, the record's removal): the index is put back before the files, so a merge left in progress
// there would be concluded by a commit without the other side's changes. The next reading finds the merge
// still standing at its conflicts (the abort died before it changed anything) or the abort finished, the
// files and the branch as before the merge; it says so once.
TEST_P(CutOffEachUpdate, AnAbortCutOffIsFinishedAtTheNextReading) {
    const auto matrix = [&] {
        Fixture base;
        upstream_pushed(base);
        const auto stopped = [](const Fixture& f) {
            f.write("w/a.md", "ours\n");
            f.commit("w", "ours");
            const std::string files = f.files("w");
            const std::expected<MergeEnd, Problem> end = merge(f.path("w"), kTime, std::nullopt);
            EXPECT_TRUE(end && std::holds_alternative<Stopped>(*end));
            return files;
        };
        Fixture whole;
        whole.copy_of(base);
        const std::string before = stopped(whole);
        const std::string merging = whole.files("w");
        const std::string head = whole.git("w", "rev-parse main");
        ASSERT_NE(before, merging);
        ASSERT_TRUE(ostrel_git::repo::abort(whole.path("w")).has_value());
        ASSERT_EQ(whole.files("w"), before);
        ASSERT_FALSE(whole.step_left("w/.git"));

        ostrel_test::KillRun ran;
        for (ostrel_test::KillWalk walk(ostrel_git_test::sample_for(GetParam())); !walk.done();
             walk.next(ran)) {
            const std::uint64_t k = walk.k();
            ASSERT_LT(k, 100u) << "the abort never ends";
            SCOPED_TRACE("the abort dies before step " + std::to_string(k));
            Fixture f;
            f.copy_of(base);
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
                EXPECT_EQ(
                    read.settled->body,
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
    };
    EXPECT_EQ(ostrel_git_test::failures_as(GetParam(), matrix), "");
}

INSTANTIATE_TEST_SUITE_P(Users, CutOffEachUpdate,
                         testing::Values(ostrel_test::User::own, ostrel_test::User::nobody),
                         ostrel_test::user_name);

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

// The bytes of the file `rel` of the fixture; none when there is no file.
std::optional<std::string> bytes_of(const Fixture& f, const std::string& rel) {
    if (!std::filesystem::exists(f.root() / rel)) return std::nullopt;
    std::ifstream in(f.root() / rel, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fast-forward killed once it wrote a.md; then, with no app running, the user deletes a.md, renames it, or
// cuts it to a beginning of the pulled text. None of these is what the step wrote or was writing: the next
// start finishes the fast-forward but leaves a.md as the user made it, and names it.
struct UserAct {
    const char* name;
    std::function<void(const Fixture&)> act;
    const char* left;  // what a.md holds after the repair ("<none>": no file)
    const char* status;
};
const UserAct kUserActs[] = {
    {"deleted", [](const Fixture& f) { std::filesystem::remove(f.root() / "w/a.md"); }, "<none>", " D a.md"},
    {"renamed",
     [](const Fixture& f) { std::filesystem::rename(f.root() / "w/a.md", f.root() / "w/renamed.md"); },
     "<none>", " D a.md\n?? renamed.md"},
    {"cut to a beginning of the pulled text", [](const Fixture& f) { f.write("w/a.md", "the"); }, "the",
     " M a.md"},
};

// What the test sees of one case, a line each; the test's own user or nobody makes and runs all of it.
std::string forward_transcript(const UserAct& c) {
    std::string out;
    const auto note = [&](const std::string& key, const std::string& value) {
        out += key + ": " + value + "\n";
    };
    Fixture f;
    upstream_pushed(f);
    const std::string theirs = f.git("w", "rev-parse origin/main");
    const std::optional<ostrel_test::KillRun> killed =
        ostrel_test::ran_to_end(1000, ostrel_core::fs::real_calls(), [&] {
            hooks::hook() = [&f](hooks::At at) {
                if (at == hooks::At::WroteFile && bytes_of(f, "w/a.md") == "theirs\n") ::_exit(0);
            };
            (void)merge(f.path("w"), kTime, std::nullopt);
        });
    note("killed", killed && !killed->ended ? "yes" : "no");
    note("step left", f.step_left("w/.git") ? "yes" : "no");
    c.act(f);
    const Read read = state(f.path("w"));
    note("title", read.settled ? read.settled->title : "<none>");
    note("kept", read.settled && read.settled->kept ? "yes" : "no");
    note("named", read.settled && read.settled->body.find(
                                      "These files were changed after the app ended, and are left as "
                                      "they are: a.md.") != std::string::npos
                      ? "a.md"
                      : (read.settled ? read.settled->body : "<none>"));
    note("a.md", bytes_of(f, "w/a.md").value_or("<none>"));
    if (std::string(c.name) == "renamed") note("renamed.md", bytes_of(f, "w/renamed.md").value_or("<none>"));
    // The rest of the update is finished.
    note("branch", f.git("w", "rev-parse main") == theirs ? "theirs" : "other");
    note("new file",
         bytes_of(f, "w/media/theirs1.bin") == std::string(200'000, 'x') ? "written" : "not written");
    note("d.md", bytes_of(f, "w/d.md") ? "there" : "gone");
    note("status", f.git("w", "status --porcelain"));
    note("step", f.step_left("w/.git") ? "yes" : "no");
    note("fsck", f.git("w", "fsck --no-dangling"));
    return out;
}

class ForwardRepair : public testing::TestWithParam<ostrel_test::User> {};

TEST_P(ForwardRepair, LeavesAFileDeletedRenamedOrCutShort) {
    for (const UserAct& c : kUserActs) {
        SCOPED_TRACE(c.name);
        std::string expected =
            "killed: yes\nstep left: yes\ntitle: A pull or merge was cut off.\nkept: no\nnamed: "
            "a.md\na.md: " +
            std::string(c.left) + "\n";
        if (std::string(c.name) == "renamed") expected += "renamed.md: theirs\n\n";
        expected += "branch: theirs\nnew file: written\nd.md: gone\nstatus: " + std::string(c.status) +
                    "\nstep: no\nfsck: \n";
        EXPECT_EQ(ostrel_test::as_user(GetParam(), [&] { return forward_transcript(c); }), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Users, ForwardRepair,
                         testing::Values(ostrel_test::User::own, ostrel_test::User::nobody),
                         ostrel_test::user_name);

// A merge stopped at conflicts, killed once it wrote every conflicted file with its markers (or its abort,
// killed once it put the first file back); then, with no app running, the user resolves a file's first
// conflict by hand and leaves the second one's markers, and resolves another file whole. The next start
// takes the merge back (or finishes the abort), but a file that holds anything but what the step wrote or
// found is the user's: it keeps the typed text, and the notice names it.
constexpr std::string_view kC1Ours = "Alpha: ours\n2\n3\n4\n5\n6\n7\n8\n9\nOmega: ours\n";

void conflicting(const Fixture& f) {
    f.repo("w");
    f.identity("w");
    f.write("w/c1.md", "Alpha\n2\n3\n4\n5\n6\n7\n8\n9\nOmega\n");
    f.write("w/c2.md", "Beta\n");
    f.write("w/c3.md", "Gamma\n");
    f.commit("w", "base");
    f.bare_remote("w", "r.git");
    f.git("", "clone -q r.git c");
    f.write("c/c1.md", "Alpha: theirs\n2\n3\n4\n5\n6\n7\n8\n9\nOmega: theirs\n");
    f.write("c/c2.md", "Beta: theirs\n");
    f.write("c/c3.md", "Gamma: theirs\n");
    f.commit("c", "theirs");
    f.git("c", "push -q origin main");
    f.git("w", "fetch -q origin");
    f.write("w/c1.md", std::string(kC1Ours));
    f.write("w/c2.md", "Beta: ours\n");
    f.write("w/c3.md", "Gamma: ours\n");
    f.commit("w", "ours");
}

std::string take_back_transcript(bool abort) {
    std::string out;
    const auto note = [&](const std::string& key, const std::string& value) {
        out += key + ": " + value + "\n";
    };
    const auto marked = [](const Fixture& f, const char* rel) {
        const std::optional<std::string> now = bytes_of(f, rel);
        return now && now->find("<<<<<<<") != std::string::npos;
    };
    Fixture f;
    conflicting(f);
    const std::string head = f.git("w", "rev-parse main");
    if (abort && !merge(f.path("w"), kTime, std::nullopt)) return "the merge failed";
    const std::optional<ostrel_test::KillRun> killed =
        ostrel_test::ran_to_end(1000, ostrel_core::fs::real_calls(), [&] {
            hooks::hook() = [&](hooks::At at) {
                if (at != hooks::At::WroteFile) return;
                if (abort ? !marked(f, "w/c1.md")
                          : marked(f, "w/c1.md") && marked(f, "w/c2.md") && marked(f, "w/c3.md"))
                    ::_exit(0);
            };
            if (abort) {
                (void)ostrel_git::repo::abort(f.path("w"));
            } else {
                (void)merge(f.path("w"), kTime, std::nullopt);
            }
        });
    note("killed", killed && !killed->ended ? "yes" : "no");
    note("step left", f.step_left("w/.git") ? "yes" : "no");
    // The file the user resolves by hand: c1.md where the merge's writing was cut off, c2.md where the abort
    // was (c1.md is put back already).
    const std::string hand = abort ? "w/c2.md" : "w/c1.md";
    std::string typed = bytes_of(f, hand).value_or("");
    if (abort) {
        typed = "Beta: ours and theirs, merged by hand\n" + typed.substr(typed.find('\n') + 1);
    } else if (const std::size_t first = typed.find("<<<<<<<"), end = typed.find(">>>>>>>");
               first != std::string::npos && end != std::string::npos) {
        typed.replace(first, typed.find('\n', end) + 1 - first, "Alpha: ours and theirs, merged by hand\n");
    }
    note("a marker left", typed.find(">>>>>>>") != std::string::npos ? "yes" : "no");
    f.write(hand, typed);
    f.write("w/c3.md", "Gamma: resolved whole\n");

    const Read read = state(f.path("w"));
    note("title", read.settled ? read.settled->title : "<none>");
    note("kept", read.settled && read.settled->kept ? "yes" : "no");
    const std::string said = read.settled ? read.settled->body : "<none>";
    const std::string left = "These files were changed after the app ended, and are left as they are: ";
    note("named", said.find(left) != std::string::npos ? said.substr(said.find(left) + left.size()) : said);
    note("typed", bytes_of(f, hand) == typed ? "kept" : bytes_of(f, hand).value_or("<none>"));
    note("c3.md", bytes_of(f, "w/c3.md").value_or("<none>"));
    // The file nobody touched since is the branch's again.
    const std::string untouched = abort ? "w/c1.md" : "w/c2.md";
    note("untouched", bytes_of(f, untouched) == (abort ? std::string(kC1Ours) : "Beta: ours\n")
                          ? "the branch's"
                          : bytes_of(f, untouched).value_or("<none>"));
    note("branch", f.git("w", "rev-parse main") == head ? "as before" : "moved");
    note("merging", std::filesystem::exists(f.root() / "w/.git/MERGE_HEAD") ? "yes" : "no");
    note("status", f.git("w", "status --porcelain"));
    note("step", f.step_left("w/.git") ? "yes" : "no");
    return out;
}

class ConflictsTakeBack : public testing::TestWithParam<ostrel_test::User> {};

TEST_P(ConflictsTakeBack, LeavesAPartlyResolvedFileAsTheUserMadeIt) {
    for (const bool abort : {false, true}) {
        SCOPED_TRACE(abort ? "the abort" : "the merge's writing of its conflicts");
        const std::string expected =
            std::string("killed: yes\nstep left: yes\na marker left: yes\ntitle: ") +
            (abort ? "The abort of a merge was cut off." : "A pull or merge was cut off.") +
            "\nkept: no\nnamed: " + (abort ? "c2.md, c3.md." : "c1.md, c3.md.") +
            "\ntyped: kept\nc3.md: Gamma: resolved whole\n\nuntouched: the branch's\nbranch: as "
            "before\nmerging: "
            "no\nstatus: " +
            (abort ? " M c2.md\n M c3.md" : " M c1.md\n M c3.md") + "\nstep: no\n";
        EXPECT_EQ(ostrel_test::as_user(GetParam(), [&] { return take_back_transcript(abort); }), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Users, ConflictsTakeBack,
                         testing::Values(ostrel_test::User::own, ostrel_test::User::nobody),
                         ostrel_test::user_name);

// A merge killed the moment git's lock of the index appears, whoever makes it (a thread of the merge's
// process watches the git folder): the lock is the step's own, noted before it was there, so the next start
// removes it and repairs the step, and names no other program. The merge has many conflicting files, so that
// a lock taken unseen would be held a long while before it could be noted. As the test's own user and as
// nobody, who makes every file of it.
class CutOffConflicts : public testing::TestWithParam<ostrel_test::User> {};

TEST_P(CutOffConflicts, AMergeKilledAsTheIndexLockAppearsLeavesNoLockBehind) {
    const auto matrix = [&] {
        struct Case {
            const char* name;
            bool conflicts;
        };
        for (const Case c : {Case{"stopped at conflicts", true}, Case{"fast-forward", false}}) {
            SCOPED_TRACE(c.name);
            Fixture f;
            f.repo("w");
            f.identity("w");
            constexpr int kFiles = 300;
            for (int i = 0; i < kFiles; ++i) f.write("w/n" + std::to_string(i) + ".md", "base\n");
            f.commit("w", "base");
            f.bare_remote("w", "r.git");
            f.git("", "clone -q r.git c");
            for (int i = 0; i < kFiles; ++i) f.write("c/n" + std::to_string(i) + ".md", "theirs\n");
            f.commit("c", "theirs");
            f.git("c", "push -q origin main");
            f.git("w", "fetch -q origin");
            if (c.conflicts) {
                for (int i = 0; i < kFiles; ++i) f.write("w/n" + std::to_string(i) + ".md", "ours\n");
                f.commit("w", "ours");
            }
            const std::string head = f.git("w", "rev-parse main");
            const std::string files = f.files("w");
            const std::string git = (f.root() / "w/.git").string();
            const std::optional<ostrel_test::KillRun> killed =
                ostrel_test::ran_to_end(1000, ostrel_core::fs::real_calls(), [&] {
                    const int watch = ::inotify_init1(IN_CLOEXEC);
                    if (watch < 0 || ::inotify_add_watch(watch, git.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
                        ::_exit(4);
                    std::thread([watch] {
                        alignas(inotify_event) char buf[4096];
                        for (;;) {
                            const ssize_t n = ::read(watch, buf, sizeof buf);
                            if (n <= 0) continue;
                            for (ssize_t at = 0; at < n;) {
                                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                                if (e->len > 0 && std::string_view(e->name) == "index.lock") ::_exit(0);
                                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                            }
                        }
                    }).detach();
                    (void)merge(f.path("w"), kTime, std::nullopt);
                });
            ASSERT_TRUE(killed.has_value());
            ASSERT_FALSE(killed->ended) << "the merge took no lock of the index";
            ASSERT_TRUE(f.step_left("w/.git"));

            const Read read = state(f.path("w"));
            ASSERT_TRUE(read.settled.has_value());
            EXPECT_FALSE(read.settled->kept) << read.settled->body;
            EXPECT_EQ(read.settled->body.find("program"), std::string::npos) << read.settled->body;
            EXPECT_FALSE(std::filesystem::exists(f.root() / "w/.git/index.lock"));
            EXPECT_FALSE(std::filesystem::exists(f.root() / "w/.git/MERGE_HEAD"));
            EXPECT_FALSE(f.step_left("w/.git"));
            EXPECT_EQ(f.git("w", "status --porcelain"), "");
            if (c.conflicts) {
                EXPECT_EQ(f.files("w"), files);
                EXPECT_EQ(f.git("w", "rev-parse main"), head);
            } else {
                EXPECT_EQ(f.git("w", "rev-parse main"), f.git("w", "rev-parse origin/main"));
            }
            // Nothing is left in the way of the next merge.
            EXPECT_TRUE(merge(f.path("w"), kTime, std::nullopt).has_value());
        }
    };
    EXPECT_EQ(ostrel_git_test::failures_as(GetParam(), matrix), "");
}

INSTANTIATE_TEST_SUITE_P(Users, CutOffConflicts,
                         testing::Values(ostrel_test::User::own, ostrel_test::User::nobody),
                         ostrel_test::user_name);

}  // namespace cut_off_update_test
