// One reading of a repository the git CLI built: the changed files by kind, and every fact of the state.
#include "ostrel_git/repo/reading.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "support/git_fixture.hpp"

namespace reading_test {

using namespace ostrel_git::repo;
namespace g = ostrel_core::git;
namespace fsys = std::filesystem;

// The changed files as "letter path" texts.
std::vector<std::string> listed(const Read& read) {
    std::vector<std::string> out;
    const g::Repo* r = read.state.repo();
    if (r == nullptr) return {"<no repo>"};
    for (const auto& e : r->changes.entries)
        out.push_back(std::string(g::Changes::letter(e.kind)) + " " + e.path.bytes());
    return out;
}

TEST(Reading, ChangedFilesByKind) {
    struct Case {
        const char* name;
        std::function<void(ostrel_git_test::GitFixture&)> make;
        std::vector<std::string> want;
    };
    const std::string body = "a line of text that stays the same\nanother line of text\nand a third one\n";
    const Case cases[] = {
        {"unborn: every file added",
         [](auto& f) {
             f.repo("w", false);
             f.write("w/a.md", "a");
             f.write("w/n/b.md", "b");
         },
         {"A a.md", "A n/b.md"}},
        {"unborn with something staged: the net change from no tree",
         [](auto& f) {
             f.repo("w", false);
             f.write("w/a.md", "a");
             f.git("w", "add a.md");
             f.write("w/a.md", "a, edited");
             f.write("w/b.md", "b");
         },
         {"A a.md", "A b.md"}},
        {"modified, added and deleted in the work tree",
         [](auto& f) {
             f.repo("w");
             f.write("w/b.md", "b");
             f.git("w", "add b.md");
             f.git("w", "commit -q -m b");
             f.write("w/a.md", "changed\n");
             fsys::remove(f.root() / "w/b.md");
             f.write("w/c.md", "c");
         },
         {"M a.md", "D b.md", "A c.md"}},
        {"staged as new and edited: once, added",
         [](auto& f) {
             f.repo("w");
             f.write("w/s.md", "s");
             f.git("w", "add s.md");
             f.write("w/s.md", "s, edited");
         },
         {"A s.md"}},
        {"renamed with git and edited: once, renamed",
         [&](auto& f) {
             f.repo("w");
             f.write("w/old.md", body);
             f.git("w", "add old.md");
             f.git("w", "commit -q -m old");
             f.git("w", "mv old.md new.md");
             f.write("w/new.md", body + "one more line\n");
         },
         {"R new.md"}},
        {"staged but ignored still counts",
         [](auto& f) {
             f.repo("w");
             f.write("w/.gitignore", "*.log\n");
             f.git("w", "add .gitignore");
             f.git("w", "commit -q -m ignore");
             f.write("w/x.log", "x");
             f.git("w", "add -f x.log");
         },
         {"A x.log"}},
        {"nested repositories left alone",
         [](auto& f) {
             f.repo("w");
             f.repo("w/inner");
             f.write("w/inner/z.md", "z");
             f.write("w/top.md", "t");
         },
         {"A top.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ostrel_git_test::GitFixture f;
        c.make(f);
        const Read read = state(f.path("w"));
        EXPECT_EQ(listed(read), c.want);
        EXPECT_FALSE(read.transient);
    }
}

TEST(Reading, TheFactsOfTheState) {
    ostrel_git_test::GitFixture f;
    std::filesystem::create_directories(f.root() / "none");
    const Read none = state(f.path("none"));
    EXPECT_EQ(none.state, (g::State{g::State::NoRepo{}}));
    EXPECT_TRUE(none.watch.empty());
    EXPECT_EQ(none.head, std::nullopt);

    f.repo("w");
    f.write("w/v/a.md", "base\n");
    f.write("w/out.md", "base\n");
    f.write("w/.gitattributes", "*.psd filter=lfs\n");
    f.git("w", "add -A");
    f.git("w", "commit -q -m base");
    f.git("w", "remote add origin https://ann:tok@Example.org:443/r.git?x=1");
    f.git("w", "config branch.main.remote origin");
    f.git("w", "config branch.main.merge refs/heads/main");
    f.git("w", "checkout -q -b other");
    f.write("w/v/a.md", "theirs\n");
    f.write("w/out.md", "theirs\n");
    f.git("w", "commit -q -am theirs");
    const std::string other = f.git("w", "rev-parse HEAD");
    f.git("w", "update-ref refs/remotes/origin/main " + other);
    f.git("w", "checkout -q main");
    f.write("w/v/a.md", "ours\n");
    f.write("w/out.md", "ours\n");
    f.git("w", "commit -q -am ours");
    f.git("w", "merge -q other");
    f.write("w/changed-outside.md", "x");

    const Path work(fsys::canonical(f.root() / "w").string());
    const Read read = state(f.path("w/v"));
    const g::Repo* r = read.state.repo();
    ASSERT_NE(r, nullptr);
    g::Repo want;
    want.work = work;
    want.inside = Path("v");
    want.outside = {"out.md"};
    want.changes = g::Changes::of({{Path("a.md"), 4}});
    want.upstream = g::Upstream{"origin/main", 1, 1};
    want.remote = "https://Example.org:443/r.git";
    want.host = "example.org";
    want.merging = true;
    want.merge_head = other;
    want.merged_in = "origin/main";
    want.branch = "main";
    want.head = f.git("w", "rev-parse HEAD");
    want.lfs = true;
    EXPECT_EQ(*r, want);
    EXPECT_FALSE(read.transient);
    EXPECT_EQ(read.head, want.head);
    // The git folder lies outside the vault: it is watched; a vault that holds it watches nothing more.
    EXPECT_EQ(read.watch, std::vector<Path>{work / ".git"});
    EXPECT_TRUE(state(f.path("w")).watch.empty());
}

// Git told to ignore case (a repository made on a disk that does): a name whose case differs on disk is the
// same file, listed as the disk spells it, since that is the name the vault opens. Linux disks keep case
// apart, so the renamed folder and file stand in for a disk's other spelling.
TEST(Reading, IgnoringCaseListsTheDisksSpelling) {
    struct Case {
        bool ignore_case;
        bool staged;  // something staged: the net change from HEAD
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {true, false, {"M notes/Idea.md", "A x.md"}},
        {true, true, {"M notes/Idea.md", "A x.md"}},
        {false, false, {"R B.md", "D Notes/Idea.md", "A notes/Idea.md", "A x.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ignore case " << c.ignore_case << ", staged " << c.staged);
        ostrel_git_test::GitFixture f;
        f.repo("w");
        f.write("w/Notes/Idea.md", "idea\n");
        f.write("w/b.md", "b\n");
        f.commit("w", "notes");
        f.git("w", std::string("config core.ignorecase ") + (c.ignore_case ? "true" : "false"));
        fsys::rename(f.root() / "w/Notes", f.root() / "w/notes");
        f.write("w/notes/Idea.md", "idea, changed\n");
        fsys::rename(f.root() / "w/b.md", f.root() / "w/B.md");
        f.write("w/x.md", "x\n");
        if (c.staged) f.git("w", "add x.md");
        EXPECT_EQ(listed(state(f.path("w"))), c.want);
    }
}

// The git folders other programs change outside the vault are watched: the common one and the work tree's
// own, the second dropped when it lies inside the first (a linked work tree's).
TEST(Reading, WatchesTheGitFoldersOutsideTheVault) {
    struct Case {
        const char* name;
        const char* vault;
        std::vector<std::string> watch;  // relative to the fixture's root
        std::optional<std::string> branch;
    };
    const Case cases[] = {
        {"the work tree holds its git folder", "w", {}, "main"},
        {"a sub-folder vault", "w/v", {"w/.git"}, "main"},
        {"a linked work tree", "linked", {"w/.git"}, "side"},
        {"a sub-folder of a linked work tree", "linked/v", {"w/.git"}, "side"},
        {"a linked work tree inside the main one", "w/inner", {"w/.git"}, "inner"},
        {"a git folder kept apart", "apart", {"apart.git"}, "main"},
    };
    ostrel_git_test::GitFixture f;
    f.repo("w");
    f.write("w/v/a.md", "a");
    f.write("w/.gitignore", "inner/\n");
    f.commit("w", "v");
    f.linked_work_tree("w", "linked", "side");
    f.linked_work_tree("w", "w/inner", "inner");
    f.git("", "init -q -b main --separate-git-dir apart.git apart");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = state(f.path(c.vault));
        ASSERT_NE(read.state.repo(), nullptr);
        EXPECT_EQ(read.state.repo()->branch, c.branch);
        std::vector<Path> want;
        for (const std::string& w : c.watch) want.emplace_back(fsys::canonical(f.root() / w).string());
        EXPECT_EQ(read.watch, want);
    }
}

TEST(Reading, ALockedIndexIsReadAndLeftAloneAnotherOwnerFails) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    f.write("w/a.md", "changed\n");
    f.git("w", "checkout -q --detach");
    f.write("w/.git/index.lock", "held by another program");
    const Read locked = state(f.path("w"));
    EXPECT_EQ(listed(locked), std::vector<std::string>{"M a.md"});
    ASSERT_NE(locked.state.repo(), nullptr);
    EXPECT_EQ(locked.state.repo()->branch, std::nullopt);  // detached
    std::string lock;
    std::getline(std::ifstream(f.root() / "w/.git/index.lock"), lock);
    EXPECT_EQ(lock, "held by another program");

    // A repository of another owner: libgit2's own words, and no use trying again at once.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another owner needs root";
    fsys::remove(f.root() / "w/.git/index.lock");
    ASSERT_EQ(::chown((f.root() / "w/.git").c_str(), 65534, 65534), 0);
    const Read foreign = state(f.path("w"));
    const auto* failed = std::get_if<g::State::Failed>(&foreign.state.kind);
    ASSERT_NE(failed, nullptr);
    EXPECT_NE(failed->problem.text().find("not owned by current user"), std::string::npos)
        << failed->problem.text();
    EXPECT_FALSE(foreign.transient);
}

}  // namespace reading_test
