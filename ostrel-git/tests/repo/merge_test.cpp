// Merging the upstream into the checked-out branch, on repositories the git CLI built: a bare remote
// "origin" that a clone pushes to, fetched into the vault's repository before each merge.
#include "ostrel_git/repo/merge.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "ostrel_core/git/texts.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/write.hpp"
#include "support/git_fixture.hpp"
#include "support/hooked.hpp"

namespace merge_test {

using namespace ostrel_git::repo;
namespace fsys = std::filesystem;
using Fixture = ostrel_git_test::GitFixture;

// Handed to `merge` as its time in these tests, so that a merge commit's date can be foretold: the
// case with two parents reads it back through %at as 1700000000.
constexpr std::int64_t kTime = 1'700'000'000;

// The vault's repository "w" (main with a.md, following origin/main) and a clone "c" of its remote.
void remote_and_clone(const Fixture& f) {
    f.repo("w");
    f.identity("w");
    f.bare_remote("w", "r.git");
    // The clone needs the bare remote to exist, so it comes after `bare_remote`.
    f.git("", "clone -q r.git c");
    // Git notes the absolute path of a local clone source. Made relative, the address follows the
    // directory: in a copy of the base, "c" pushes to the r.git beside it and not to the one
    // shared by the suite.
    f.git("c", "remote set-url origin ../r.git");
}

// The repositories of `remote_and_clone` made once for the suite; each case works on a copy.
class Merge : public testing::Test {
  protected:
    // Building these repositories takes many git runs, so it happens once before the first case.
    // Cases must not write to `base_` itself, or they would see each other's commits.
    static void SetUpTestSuite() {
        base_ = std::make_unique<Fixture>();
        remote_and_clone(*base_);
    }
    static void TearDownTestSuite() { base_.reset(); }
    static void from_base(const Fixture& f) { f.copy_of(*base_); }

  private:
    static inline std::unique_ptr<Fixture> base_;
};

// The clone commits `files` (path, text) and pushes; the vault's repository fetches. The new commit's id.
std::string upstream_commits(const Fixture& f,
                             const std::vector<std::pair<std::string, std::string>>& files) {
    // The files all go into one commit, so the upstream moves on by a single commit per call
    // however many files are given.
    for (const auto& [path, text] : files) f.write("c/" + path, text);
    const std::string id = f.commit("c", "upstream");
    f.git("c", "push -q origin main");
    // A fetch moves refs/remotes/origin/main and leaves the vault's own branch, index and files as
    // they were, which is what leaves `merge` something to do.
    f.git("w", "fetch -q origin");
    return id;
}

std::string text_of(const Problem& p) {
    return p.text();
}

std::string sentence(std::string_view english, std::string_view value = {}) {
    return ostrel_core::git::with(english, value);
}

using ostrel_git_test::Hooked;

// Each case prepares its own copy, runs one merge without a confirmed commit, and hands the ending
// to its `check`. The endings told apart are `UpToDate`, `Updated`, `Merged` and `Stopped`; a
// `Problem` here is a failure.
TEST_F(Merge, MovesForwardMakesACommitOrStops) {
    struct Case {
        const char* name;
        std::function<void(const Fixture&)> make;  // after remote_and_clone
        std::function<void(const Fixture&, const MergeEnd&)> check;
    };
    const Case cases[] = {
        {"up to date, even with changes in the vault",
         [](const Fixture& f) { f.write("w/a.md", "edited\n"); },
         [](const Fixture&, const MergeEnd& end) { EXPECT_EQ(end, MergeEnd{UpToDate{}}); }},
        {"fast-forward",
         [](const Fixture& f) {
             // The vault's branch has no commits of its own, so it is an ancestor of the upstream
             // and can simply be moved. The path n/b.md also makes the merge create a directory.
             upstream_commits(f, {{"a.md", "two\n"}, {"n/b.md", "b\n"}});
         },
         [](const Fixture& f, const MergeEnd& end) {
             // `get_if` gives null for another ending, and the assertion then leaves the lambda
             // before `up` is read.
             const auto* up = std::get_if<Updated>(&end);
             ASSERT_NE(up, nullptr);
             EXPECT_EQ(up->short_id, f.git("w", "rev-parse --short origin/main"));
             // HEAD@{1} is where HEAD stood one move ago by its reflog. This holds only if the
             // merge notes its move there, and notes it as a single entry.
             EXPECT_EQ(up->old, f.git("w", "rev-parse --short HEAD@{1}"));
             EXPECT_EQ(f.git("w", "rev-parse main"), f.git("w", "rev-parse origin/main"));
             EXPECT_EQ(f.git("w", "reflog -1 --format=%gs main"), "merge origin/main: Fast-forward");
             // Empty output means that the index and the files both agree with the new commit,
             // with nothing untracked left behind.
             EXPECT_EQ(f.git("w", "status --porcelain"), "");
         }},
        {"merge.ff false: a merge commit of two parents",
         [](const Fixture& f) {
             // Without this setting the case would be a fast-forward, as only the upstream has a
             // new commit.
             f.git("w", "config merge.ff false");
             upstream_commits(f, {{"b.md", "b\n"}});
         },
         [](const Fixture& f, const MergeEnd& end) {
             const auto* m = std::get_if<Merged>(&end);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->id, f.git("w", "rev-parse main"));
             EXPECT_EQ(m->short_id, f.git("w", "rev-parse --short main"));
             // The second parent is the side merged in; the order matters to git commands that
             // follow first parents.
             EXPECT_EQ(f.git("w", "rev-parse main^2"), f.git("w", "rev-parse origin/main"));
             EXPECT_EQ(f.git("w", "log -1 --format=%B main"), "Merge remote-tracking branch 'origin/main'");
             EXPECT_EQ(f.git("w", "log -1 --format='%an <%ae> %at' main"),
                       "Ann <ann@example.org> 1700000000");
             EXPECT_EQ(f.git("w", "reflog -1 --format=%gs main"),
                       "merge origin/main: Merge made by the 'ort' strategy.");
             EXPECT_EQ(f.git("w", "status --porcelain"), "");
         }},
        {"both sides committed: a clean merge commit",
         [](const Fixture& f) {
             // The upstream's commit and the one made below both start from the commit the base
             // was built with, so neither contains the other. They touch different files, so no
             // conflict arises.
             upstream_commits(f, {{"b.md", "b\n"}});
             f.write("w/c.md", "c\n");
             f.commit("w", "ours");
         },
         [](const Fixture& f, const MergeEnd& end) {
             ASSERT_TRUE(std::holds_alternative<Merged>(end));
             EXPECT_EQ(f.git("w", "ls-files"), "a.md\nb.md\nc.md");
             // The first parent is the branch's own commit from before the merge, which the reflog
             // of HEAD still gives after the move.
             EXPECT_EQ(f.git("w", "rev-parse main^1"), f.git("w", "rev-parse HEAD@{1}"));
             EXPECT_EQ(f.git("w", "status --porcelain"), "");
         }},
        {"conflicts: markers, labels and the merge message",
         [](const Fixture& f) {
             // Two kinds of conflict: a.md exists in the common commit and is changed on both
             // sides, while n/b.md is added on both sides with no common version.
             upstream_commits(f, {{"a.md", "theirs\n"}, {"n/b.md", "theirs b\n"}});
             f.write("w/a.md", "ours\n");
             f.write("w/n/b.md", "ours b\n");
             f.commit("w", "ours");
         },
         [](const Fixture& f, const MergeEnd& end) {
             // The count is of files in conflict: a.md and n/b.md make 2.
             EXPECT_EQ(end, MergeEnd{Stopped{2}});
             // Stage 0 of the index holds settled entries. A path in conflict has its versions in
             // stages 1 to 3 instead, so asking for stage 0 must fail, which the fixture reports
             // as "<failed>".
             EXPECT_EQ(f.git("w", "show :0:a.md"), "<failed>");
             std::ifstream in(f.root() / "w/a.md");
             const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
             // The whole file is compared, so the labels after the markers and the final line
             // break count too.
             EXPECT_EQ(text, "<<<<<<< HEAD\nours\n=======\ntheirs\n>>>>>>> origin/main\n");
             std::ifstream msg(f.root() / "w/.git/MERGE_MSG");
             const std::string said((std::istreambuf_iterator<char>(msg)), std::istreambuf_iterator<char>());
             EXPECT_EQ(said,
                       "Merge remote-tracking branch 'origin/main'\n\n# Conflicts:\n#\ta.md\n#\tn/b.md\n");
             // MERGE_HEAD is what makes git record the upstream as second parent when the user
             // commits the resolved files.
             EXPECT_EQ(f.git("w", "rev-parse MERGE_HEAD"), f.git("w", "rev-parse origin/main"));
         }},
    };
    // An assertion that fails in this loop itself ends the whole test, while one inside a `check`
    // lambda ends just that lambda and lets the next case run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        from_base(f);
        c.make(f);
        std::expected<MergeEnd, Problem> end = merge(f.path("w"), kTime, std::nullopt);
        ASSERT_TRUE(end.has_value()) << text_of(end.error());
        c.check(f, *end);
    }
}

TEST_F(Merge, ABranchWithoutCommitsIsCreatedAtTheUpstream) {
    Fixture f;
    from_base(f);
    const std::string up = upstream_commits(f, {{"b.md", "b\n"}});
    // "u" is a new repository whose main is named by HEAD but has no commit yet.
    f.git("", "init -q -b main u");
    f.git("u", "remote add origin '" + (f.root() / "r.git").string() + "'");
    f.git("u", "fetch -q origin");
    // The upstream is written straight into the configuration, since there is no branch main yet
    // for git to set it on.
    f.git("u", "config branch.main.remote origin");
    f.git("u", "config branch.main.merge refs/heads/main");
    std::expected<MergeEnd, Problem> end = merge(f.path("u"), kTime, std::nullopt);
    ASSERT_TRUE(end.has_value()) << text_of(end.error());
    // There was no earlier commit to name, so the old id is `nullopt` where the fast-forward case
    // has a short id.
    EXPECT_EQ(*end, (MergeEnd{Updated{f.git("u", "rev-parse --short main"), std::nullopt}}));
    EXPECT_EQ(f.git("u", "rev-parse main"), up);
    EXPECT_EQ(f.git("u", "status --porcelain"), "");
}

TEST_F(Merge, RefusesAndChangesNothing) {
    struct Case {
        const char* name;
        // The directory given to `merge`, below the fixture's root. With "w/v" the vault is a
        // subdirectory of the repository, so that out.md lies in the repository but outside the
        // vault.
        const char* vault;
        std::function<void(const Fixture&)> make;  // after remote_and_clone
        std::string want;
    };
    const Case cases[] = {
        {"changes in the vault", "w",
         [](const Fixture& f) {
             upstream_commits(f, {{"b.md", "b\n"}});
             // An untracked file is enough to count as a change in the vault, even though the
             // upstream's b.md would not touch it.
             f.write("w/new.md", "n\n");
         },
         "Commit your changes first: a merge starts from a vault without changes, so that it can be taken "
         "back."},
        {"merge.ff only with commits of our own", "w",
         [](const Fixture& f) {
             upstream_commits(f, {{"b.md", "b\n"}});
             f.git("w", "config merge.ff only");
             f.write("w/c.md", "c\n");
             f.commit("w", "ours");
         },
         "Git is set to move a branch on only (merge.ff = only), and this branch has commits of its own: "
         "they "
         "are not merged here."},
        {"an untracked file where the merge adds one", "w/v",
         [](const Fixture& f) {
             f.write("w/v/keep.md", "k\n");
             f.commit("w", "v");
             // The clone must take over this commit before it adds its own; otherwise its push
             // would be refused, and the two sides would differ by more than the case is about.
             f.git("w", "push -q");
             f.git("c", "pull -q");
             upstream_commits(f, {{"out.md", "theirs\n"}, {"v/b.md", "b\n"}});
             // Written last and not added, so git holds no copy of this text: overwriting it would
             // lose it for good.
             f.write("w/out.md", "mine, untracked\n");
         },
         sentence(
             "A file stands where the merge would put one, or has changes the merge would overwrite ({}). "
             "Move it away or commit it first; nothing was changed.",
             "out.md")},
        {"a staged change on a written path outside the vault", "w/v",
         [](const Fixture& f) {
             f.write("w/v/keep.md", "k\n");
             f.write("w/out.md", "o\n");
             f.commit("w", "v");
             f.git("w", "push -q");
             f.git("c", "pull -q");
             // Here out.md is tracked on both sides and the upstream changes it, so the merge
             // would have to write the very path that is staged below.
             upstream_commits(f, {{"out.md", "theirs\n"}});
             f.write("w/out.md", "staged\n");
             f.git("w", "add out.md");
         },
         sentence(
             "Files the merge would change have staged changes of their own ({}). Commit or unstage them "
             "with your git tool first.",
             "out.md")},
        {"a file the LFS filter keeps in the result", "w",
         [](const Fixture& f) {
             // The attribute and the file it covers arrive in the same commit: the vault has no
             // .gitattributes beforehand, so the filter can be found only by looking at what the
             // merge would bring in.
             upstream_commits(f, {{".gitattributes", "*.bin filter=lfs\n"}, {"x.bin", "x"}});
         },
         sentence(
             "These files are kept through a git filter the app cannot run ({}), and the merge would write "
             "them unfiltered. Merge with your git tool:",
             "filter=lfs") +
             " x.bin"},
        {"the index is locked", "w",
         [](const Fixture& f) {
             upstream_commits(f, {{"b.md", "b\n"}});
             f.write("w/.git/index.lock", "another program");
         },
         "The file “.git/index.lock” is there: git's index is locked by another program, which may still be "
         "running or may have ended without removing it. Once no git program runs, delete that file."},
        {"a detached HEAD", "w", [](const Fixture& f) { f.git("w", "checkout -q --detach"); },
         "No branch is checked out (a detached HEAD): there is none to merge into. Check out a branch with "
         "your "
         "git tool first."},
        {"a merge in progress", "w",
         [](const Fixture& f) {
             upstream_commits(f, {{"a.md", "theirs\n"}});
             f.write("w/a.md", "ours\n");
             f.commit("w", "ours");
             // Git's own merge stops on a.md, changed by both sides, and leaves its merge state
             // behind for `merge` to find.
             f.git("w", "merge -q origin/main");
         },
         "A merge is in progress already: conclude or abort it first."},
        {"no upstream", "w", [](const Fixture& f) { f.git("w", "branch -q --unset-upstream"); },
         "The branch follows no branch of a remote: there is nothing to merge."},
        {"no history in common", "w",
         [](const Fixture& f) {
             // An orphan branch starts with a commit without parents, so the pushed main shares no
             // ancestor with the vault's; the push below has to be forced for the same reason.
             f.git("c", "checkout -q --orphan fresh");
             f.write("c/z.md", "z\n");
             f.commit("c", "fresh");
             f.git("c", "push -q -f origin fresh:main");
             f.git("w", "fetch -q origin");
         },
         "The two branches share no history: they cannot be merged here."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        from_base(f);
        c.make(f);
        // The state is taken after `make` and before the merge, so the case's own edits, staged
        // changes or lock file are part of what must stay.
        const std::string files = f.files("w");
        const std::string branch = f.git("w", "rev-parse main");
        // The listing gives mode, blob id and stage of the index entries, so a lost staged change
        // or a resolved conflict would show even with the files unchanged.
        const std::string index = f.git("w", "ls-files -s");
        std::expected<MergeEnd, Problem> end = merge(f.path(c.vault), kTime, std::nullopt);
        ASSERT_FALSE(end.has_value());
        EXPECT_EQ(text_of(end.error()), c.want);
        EXPECT_EQ(f.files("w"), files);
        EXPECT_EQ(f.git("w", "rev-parse main"), branch);
        EXPECT_EQ(f.git("w", "ls-files -s"), index);
    }
}

TEST_F(Merge, AnExpectationMergesTheConfirmedCommit) {
    Fixture f;
    from_base(f);
    const std::string first = upstream_commits(f, {{"b.md", "b\n"}});
    // `merging` tells what a merge would take now, with the ids of both sides. Passing that back
    // to `merge` below ties it to those ids.
    const std::optional<Pulled> seen = merging(f.path("w"));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(*seen, (Pulled{"refs/heads/main", "refs/remotes/origin/main", first,
                             f.git("w", "rev-parse main"), false, true}));
    upstream_commits(f, {{"c.md", "c\n"}});  // a later fetch moved the upstream on
    std::expected<MergeEnd, Problem> end = merge(f.path("w"), kTime, seen);
    ASSERT_TRUE(end.has_value()) << text_of(end.error());
    // The upstream already stands at the commit with c.md, yet the branch ends at the one with
    // b.md that was confirmed.
    EXPECT_EQ(f.git("w", "rev-parse main"), first);

    // A confirmed commit that is gone, and a branch that moved since it was confirmed.
    Pulled gone = *seen;
    // The branch now stands at `first`, so the head is brought up to date and the missing upstream
    // commit is left as the only thing amiss.
    gone.head = first;
    gone.upstream_id = std::string(40, 'e');
    end = merge(f.path("w"), kTime, gone);
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(text_of(end.error()),
              sentence("Nothing was fetched of “{}” yet: there is nothing to merge.", "origin/main"));
    // `seen` still holds the head from before the first merge, while main has moved to `first`;
    // that mismatch must stop the merge.
    end = merge(f.path("w"), kTime, seen);
    ASSERT_FALSE(end.has_value());
    EXPECT_EQ(text_of(end.error()),
              "The repository changed meanwhile (another program committed or checked out a branch). Nothing "
              "was merged; try again.");
}

TEST_F(Merge, ABranchMovedDuringTheMergeGetsItsFilesBack) {
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward ? "fast-forward" : "merge commit");
        Fixture f;
        from_base(f);
        upstream_commits(f, {{"a.md", "theirs\n"}, {"b.md", "b\n"}});
        if (!forward) {
            f.write("w/c.md", "c\n");
            f.commit("w", "ours");
        }
        // Declared outside the hook, so that the id of the other program's commit is still at hand
        // for the checks after the merge.
        std::string cli;
        // Another program commits the branch's own tree on it while the merge's files are written.
        const Hooked hooked(hooks::At::AfterCheckOut, [&] {
            // The new commit has the old commit as parent and the same tree. `commit-tree` touches
            // neither index nor files, so what differs from it afterwards can only come from the
            // merge.
            cli = f.git("w", "commit-tree -p HEAD -m meanwhile HEAD^{tree}");
            f.git("w", "update-ref refs/heads/main " + cli);
        });
        std::expected<MergeEnd, Problem> end = merge(f.path("w"), kTime, std::nullopt);
        ASSERT_FALSE(end.has_value());
        EXPECT_EQ(
            text_of(end.error()),
            "The branch was moved by another program while the merge wrote its files. Nothing was merged, "
            "and the files are put back. If that program made a commit just then, look at it: it may hold "
            "files of the merge.");
        // The other program's commit must stay the tip: the merge may not move the branch over it.
        EXPECT_EQ(f.git("w", "rev-parse main"), cli);
        EXPECT_EQ(f.git("w", "show main:a.md"), "one");
        // Since that commit has the old tree, a clean status proves that a.md has its old text
        // again and that the added b.md is gone, from the files and the index alike.
        EXPECT_EQ(f.git("w", "status --porcelain"), "");
    }
}

}  // namespace merge_test
