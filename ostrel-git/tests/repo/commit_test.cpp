// Committing the vault's changes, on repositories the git CLI built, read back with the git CLI: what the
// commit holds, what stays staged, and what is refused without a change.
#include "ostrel_git/repo/commit.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/settle.hpp"
#include "support/git_fixture.hpp"
#include "support/hooked.hpp"

namespace commit_test {

using namespace ostrel_git::repo;
namespace fsys = std::filesystem;
using Fixture = ostrel_git_test::GitFixture;

// Handed to `commit` as its time instead of the clock's, so the log can be compared with a fixed
// text: `%at` must print exactly 1700000000.
constexpr std::int64_t kTime = 1'700'000'000;

// Reads in binary mode, so two readings of the index compare byte for byte. A file that cannot be
// opened reads as an empty string, so compare only files that the set-up has made.
std::string read_file(const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A repository "w" with v/a.md, v/deep/x.md and out.md committed, and an identity to commit with.
void base(const Fixture& f) {
    // Called without `false`, `repo` already leaves a commit with a top-level a.md. That is why
    // the tree listings below name an a.md that this function never writes.
    f.repo("w");
    f.identity("w");
    f.write("w/v/a.md", "a\n");
    f.write("w/v/deep/x.md", "x\n");
    f.write("w/out.md", "out\n");
    f.commit("w", "base");
}

// After `base`: a merge of the branch "other" stopped at a conflict in v/a.md.
void stopped_merge(const Fixture& f) {
    // Both sides replace the single line "a" of the base commit, "ours" on main and "theirs" on
    // other, so git cannot merge them by itself.
    f.write("w/v/a.md", "ours\n");
    f.commit("w", "ours");
    // HEAD~1 is the commit made by `base`: the branch has to start before "ours", or the merge
    // would be a plain fast-forward without a conflict.
    f.git("w", "checkout -q -b other HEAD~1");
    f.write("w/v/a.md", "theirs\n");
    f.commit("w", "theirs");
    f.git("w", "checkout -q main");
    f.git("w", "merge -q other");
}

using ostrel_git_test::Hooked;

// Each case gets its own repository: `base`, then the case's `make`, then one `commit` on the
// case's vault folder. The result's ids are compared with what git says of HEAD before the case's
// own `check` runs.
TEST(Commit, RecordsTheVaultsChanges) {
    struct Case {
        const char* name;
        const char* vault;
        std::function<void(const Fixture&)> make;  // after `base`
        std::string message;
        std::function<void(const Fixture&)> check;  // after a commit made
        // Null skips this comparison; an empty string is a real demand, that nothing is staged,
        // changed or untracked afterwards.
        const char* status;                         // `git status --porcelain` afterwards
    };
    const Case cases[] = {
        {"a sub-folder vault leaves a change staged outside as it is", "w/v",
         [](const Fixture& f) {
             f.write("w/v/a.md", "a, edited\n");
             f.write("w/v/new.md", "new\n");
             f.write("w/out.md", "out, staged\n");
             // Staged but outside the vault, so the commit has to pass it by and also keep it
             // staged: the expected status has its M in the first column, the one for the index.
             f.git("w", "add out.md");
         },
         "vault notes",
         [](const Fixture& f) {
             // Equal blob ids in the new commit and its parent show that the staged text of out.md
             // did not slip into the commit.
             EXPECT_EQ(f.git("w", "rev-parse HEAD:out.md"), f.git("w", "rev-parse HEAD~1:out.md"));
             EXPECT_EQ(f.git("w", "show HEAD:v/a.md"), "a, edited");
             EXPECT_EQ(f.git("w", "show HEAD:v/new.md"), "new");
             EXPECT_EQ(f.git("w", "reflog -1 --format=%gs main"), "commit: vault notes");
             EXPECT_EQ(f.git("w", "log -1 --format='%an <%ae> %at %s'"),
                       "Ann <ann@example.org> 1700000000 vault notes");
         },
         "M  out.md"},
        {"the whole work tree; stage folders and nested repositories left out", "w",
         [](const Fixture& f) {
             f.write("w/v/a.md", "a, edited\n");
             // Deleted on disk and never staged: with the whole work tree as the vault, the commit
             // must record the removal by itself.
             fsys::remove(f.root() / "w/out.md");
             // The folder's name and its owner record come from the same functions of the stage
             // library, so it stands for a save in progress and not for a folder that merely looks
             // like one.
             const std::string stage = ostrel_core::stage::folder_name("b.md", 1);
             f.write("w/" + stage + "/owner",
                     ostrel_core::stage::owner_record_v2(ostrel_core::stage::Kind::Save, "b.md"));
             f.write("w/" + stage + "/new", "x");
             f.repo("w/nested");
         },
         "all",
         [](const Fixture& f) {
             // out.md is gone, while neither the stage folder's files nor `nested` have come in.
             // Those stay on disk, so this case asks for no particular status.
             EXPECT_EQ(f.git("w", "ls-tree -r --name-only HEAD"), "a.md\nv/a.md\nv/deep/x.md");
         },
         nullptr},
        {"a vault folder with [ in its name", "w/n[1]",
         [](const Fixture& f) {
             f.write("w/n[1]/b.md", "b\n");
             f.write("w/n1/c.md", "not the vault\n");
         },
         "bracket",
         [](const Fixture& f) {
             EXPECT_EQ(f.git("w", "ls-tree -r --name-only HEAD"),
                       "a.md\nn[1]/b.md\nout.md\nv/a.md\nv/deep/x.md");
         },
         "?? n1/"},
        {"an emptied folder leaves the tree with its parents", "w/v/deep",
         [](const Fixture& f) { fsys::remove(f.root() / "w/v/deep/x.md"); }, "emptied",
         [](const Fixture& f) {
             // Git's trees hold no empty folders, so v/deep must vanish from the tree with its
             // last file; v stays because it still holds a.md.
             EXPECT_EQ(f.git("w", "ls-tree -r --name-only HEAD"), "a.md\nout.md\nv/a.md");
         },
         ""},
        {"a merge concluded with an empty message", "w",
         [](const Fixture& f) {
             stopped_merge(f);
             f.write("w/v/a.md", "both\n");
             f.git("w", "add v/a.md");
         },
         "  \n",
         [](const Fixture& f) {
             // A message of blanks is accepted here, though it is refused outside a merge: git's
             // prepared merge message takes its place. The exact comparison also shows that no
             // comment lines about conflicts came along with it.
             EXPECT_EQ(f.git("w", "log -1 --format=%B"), "Merge branch 'other'");
             EXPECT_EQ(f.git("w", "rev-parse HEAD^2"), f.git("w", "rev-parse other"));
             EXPECT_EQ(f.git("w", "reflog -1 --format=%gs main"), "commit (merge): Merge branch 'other'");
             // While MERGE_HEAD exists, git takes the merge to be still in progress, so concluding
             // it has to remove the file.
             EXPECT_FALSE(fsys::exists(f.root() / "w/.git/MERGE_HEAD"));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        base(f);
        c.make(f);
        std::expected<Committed, Problem> done = commit(f.path(c.vault), c.message, kTime);
        // A failed ASSERT leaves the whole test, so the later cases do not run; going on would
        // read a result that is not there.
        ASSERT_TRUE(done.has_value()) << done.error().text();
        EXPECT_EQ(done->id, f.git("w", "rev-parse HEAD"));
        EXPECT_EQ(done->short_id, f.git("w", "rev-parse --short HEAD"));
        EXPECT_EQ(done->remark, std::nullopt);
        c.check(f);
        if (c.status != nullptr) {
            EXPECT_EQ(f.git("w", "status --porcelain"), c.status);
        }
    }
}

TEST(Commit, ABranchWithoutCommitsAndASubmodule) {
    Fixture f;
    f.repo("lib");
    // `false` leaves the branch without a commit, so the commit below has no parent and its reflog
    // entry must say "initial".
    f.repo("w", false);
    f.identity("w");
    f.write("w/a.md", "a\n");
    std::expected<Committed, Problem> done = commit(f.path("w"), "first", kTime);
    ASSERT_TRUE(done.has_value()) << done.error().text();
    EXPECT_EQ(f.git("w", "reflog -1 --format=%gs main"), "commit (initial): first");
    EXPECT_EQ(f.git("w", "rev-list --count HEAD"), "1");

    // The submodule's checked-out commit moves on: the commit keeps the one the branch records.
    f.submodule("w", "lib", "sub");
    // Taken before the submodule moves on: the tree entry for `sub` is a commit id, and it must be
    // the same after the next commit.
    const std::string recorded = f.git("w", "rev-parse HEAD:sub");
    f.write("w/sub/b.md", "b\n");
    f.commit("w/sub", "moved on");
    f.write("w/a.md", "a, edited\n");
    done = commit(f.path("w"), "edited", kTime);
    ASSERT_TRUE(done.has_value()) << done.error().text();
    EXPECT_EQ(f.git("w", "rev-parse HEAD:sub"), recorded);
    EXPECT_EQ(f.git("w", "show HEAD:a.md"), "a, edited");
}

TEST(Commit, RefusesAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(const Fixture&)> make;  // after `base`
        std::string message;
        // The whole text of the refusal, compared exactly: a changed wording has to be changed
        // here too.
        std::string want;
    };
    const Case cases[] = {
        {"nothing changed", [](const Fixture&) {}, "m",
         "Nothing changed since the last commit: there is nothing to commit."},
        {"a NUL in the message", [](const Fixture& f) { f.write("w/v/a.md", "b\n"); }, std::string("a\0b", 3),
         "A commit message cannot hold a NUL character."},
        {"an empty message", [](const Fixture& f) { f.write("w/v/a.md", "b\n"); }, " \n",
         "A commit needs a message that says what changed."},
        {"a detached HEAD",
         [](const Fixture& f) {
             f.git("w", "checkout -q --detach");
             f.write("w/v/a.md", "b\n");
         },
         "m",
         "No branch is checked out (a detached HEAD): a commit made now would belong to no branch. Check out "
         "a "
         "branch with your git tool first."},
        {"no identity",
         [](const Fixture& f) {
             // Only the name is taken away; the e-mail address alone is not enough to commit with.
             f.git("w", "config --unset user.name");
             f.write("w/v/a.md", "b\n");
         },
         "m", "Git does not know your name and e-mail address yet: a commit says who made it."},
        {"markers in a file resolved during a merge",
         [](const Fixture& f) {
             stopped_merge(f);
             f.write("w/v/a.md", "settled\n");
             f.git("w", "add v/a.md");
             // The index holds "settled" without markers and only the file on disk has one, so the
             // marker came after the file was marked as resolved. A single opening marker is
             // enough for the refusal.
             f.write("w/v/a.md", "settled\n<<<<<<< HEAD\nagain\n");
         },
         "m",
         ostrel_core::git::with(
             "“{}” has conflict markers (<<<<<<<, >>>>>>>) that were not in it when it was "
             "marked as resolved. Edit them away, or use “Git: Mark file resolved (keep "
             "conflict markers)”.",
             "v/a.md")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        base(f);
        c.make(f);
        // Both are taken after `make`, which may itself commit, detach HEAD or stage files; only
        // what `commit` does is measured.
        const std::string head = f.git("w", "rev-parse HEAD");
        const std::string index = read_file(f.root() / "w/.git/index");
        std::expected<Committed, Problem> done = commit(f.path("w"), c.message, kTime);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error().text(), c.want);
        EXPECT_EQ(f.git("w", "rev-parse HEAD"), head);
        // Compared as bytes, which is stricter than comparing the entries: even rewriting the
        // index with the same files and new time stamps would show.
        EXPECT_EQ(read_file(f.root() / "w/.git/index"), index);
    }
}

TEST(Commit, MarkersKeptOnPurposePass) {
    Fixture f;
    base(f);
    stopped_merge(f);
    // `true` keeps the conflict markers on purpose. They are then part of the version marked as
    // resolved, so the commit finds none that were added later.
    ASSERT_TRUE(resolve(f.path("w"), Path("v/a.md"), true).has_value());
    std::expected<Committed, Problem> done = commit(f.path("w"), "kept", kTime);
    ASSERT_TRUE(done.has_value()) << done.error().text();
    EXPECT_NE(f.git("w", "show HEAD:v/a.md").find(">>>>>>> other"), std::string::npos);
    EXPECT_EQ(f.git("w", "status --porcelain"), "");
}

TEST(Commit, AnotherProgramMeanwhile) {
    // It commits just before the branch moves: nothing committed, the index file as it was.
    {
        Fixture f;
        base(f);
        f.write("w/v/a.md", "b\n");
        // Read before the hook's own commit as well, so the comparison below covers both that
        // commit and the refused one.
        const std::string index = read_file(f.root() / "w/.git/index");
        std::string cli;
        const Hooked hooked(hooks::At::BeforePublish, [&] {
            // Moves the branch away from the commit that ours was built on. Nothing is staged,
            // hence `--allow-empty`.
            f.git("w", "commit -q --allow-empty -m cli");
            cli = f.git("w", "rev-parse HEAD");
        });
        std::expected<Committed, Problem> done = commit(f.path("w"), "m", kTime);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error().text(),
                  "The repository changed meanwhile (another program committed or checked out a branch). "
                  "Nothing was "
                  "committed; try again.");
        // The branch still points to the other program's commit: it was neither overwritten nor
        // built upon.
        EXPECT_EQ(f.git("w", "rev-parse HEAD"), cli);
        EXPECT_EQ(read_file(f.root() / "w/.git/index"), index);
    }
    // It makes the first commit of a branch that had none: nothing committed.
    {
        Fixture f;
        f.repo("w", false);
        f.identity("w");
        f.write("w/a.md", "a\n");
        // Here there is no older commit to compare with: what must be noticed is that the branch
        // exists now and did not before.
        const Hooked hooked(hooks::At::BeforePublish, [&] { f.git("w", "commit -q --allow-empty -m cli"); });
        std::expected<Committed, Problem> done = commit(f.path("w"), "m", kTime);
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(
            done.error().text(),
            "The repository changed meanwhile (another program committed or checked out a branch). Nothing "
            "was committed; try again.");
        EXPECT_EQ(f.git("w", "log --format=%s"), "cli");
    }
    // It rewrites the index file during each attempt to tell the index: the commit stands, with a remark.
    {
        Fixture f;
        base(f);
        f.write("w/v/a.md", "b\n");
        int rewrites = 0;
        const Hooked hooked(hooks::At::BetweenIndexReads, [&] {
            ++rewrites;
            // The number makes the text new each time ("out 1", "out 2", "out 3"), so each `add`
            // stages a different blob and really changes the index.
            f.write("w/out.md", "out " + std::to_string(rewrites) + "\n");
            f.git("w", "add out.md");
        });
        std::expected<Committed, Problem> done = commit(f.path("w"), "m", kTime);
        ASSERT_TRUE(done.has_value()) << done.error().text();
        // Three attempts are made to update the index, and then it is given up. The branch has
        // moved by then, so the result is a success with a remark and not an error.
        EXPECT_EQ(rewrites, 3);
        EXPECT_EQ(done->remark,
                  ostrel_core::git::with(
                      "The commit was made, but git's list of staged files could not be brought up "
                      "to date ({}). Other git tools show the committed files as staged until that "
                      "is done; nothing is lost.",
                      "Another git program is working on this repository (its index is locked). "
                      "Try again when it is done."));
        EXPECT_EQ(f.git("w", "show HEAD:v/a.md"), "b");
    }
}

// One change of each kind (v/a.md edited, v/deep/x.md deleted, v/c.md new) has to reach the index
// after the commit, except where another program has staged something else meanwhile.
TEST(TellIndex, LeavesWhatAnotherProgramStagedAlone) {
    Fixture f;
    base(f);
    f.write("w/v/a.md", "a, edited\n");
    fsys::remove(f.root() / "w/v/deep/x.md");
    f.write("w/v/c.md", "c\n");
    // Another program stages its own version of v/c.md just after the commit's snapshot.
    const Hooked hooked(hooks::At::BeforePublish, [&] {
        f.write("w/v/c.md", "theirs\n");
        f.git("w", "add v/c.md");
        // Puts the committed text back on disk, so that "theirs" lives in the index alone and
        // would be lost if its entry were overwritten.
        f.write("w/v/c.md", "c\n");
    });
    std::expected<Committed, Problem> done = commit(f.path("w"), "m", kTime);
    ASSERT_TRUE(done.has_value()) << done.error().text();
    // Leaving the other program's entry alone is the intended outcome and not a failure, so there
    // is nothing to remark.
    EXPECT_EQ(done->remark, std::nullopt);
    // Compares the index with HEAD: v/c.md differs because "theirs" is still staged over the
    // committed "c", while the edit and the deletion no longer show as staged.
    EXPECT_EQ(f.git("w", "diff --cached --name-status"), "M\tv/c.md");
    EXPECT_EQ(f.git("w", "ls-files v"), "v/a.md\nv/c.md");
}

}  // namespace commit_test
