// Marking a file of a stopped merge resolved, and aborting the merge, on repositories the git CLI built.
#include "ostrel_git/repo/settle.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ostrel_core/git/texts.hpp"
#include "support/git_fixture.hpp"

namespace settle_test {

using namespace ostrel_git::repo;
namespace fsys = std::filesystem;
using Fixture = ostrel_git_test::GitFixture;

// A lock no step of the app explains, named for what it is.
const std::string locked =
    "The file “.git/index.lock” is there: git's index is locked by another program, which may still be "
    "running "
    "or may have ended without removing it. Once no git program runs, delete that file.";

// A merge in "w" stopped at conflicts in a.md and d/e.md; the other side also added new.md.
void stopped(const Fixture& f) {
    f.repo("w");
    f.write("w/d/e.md", "e\n");
    f.commit("w", "e");
    f.branch("w", "other", true);
    f.write("w/a.md", "theirs\n");
    f.write("w/d/e.md", "theirs e\n");
    f.write("w/new.md", "new\n");
    f.commit("w", "theirs");
    f.git("w", "checkout -q main");
    f.write("w/a.md", "ours\n");
    f.write("w/d/e.md", "ours e\n");
    f.commit("w", "ours");
    f.git("w", "merge -q other");
}

TEST(Resolve, StagesTheFileOrRefuses) {
    struct Case {
        const char* name;
        const char* file;
        bool keep;
        std::function<void(const Fixture&)> make;  // after `stopped`
        std::string want;                          // the problem's text; empty: resolved
        const char* staged;                        // `git ls-files -s -- file` reduced to "stage path" lines
    };
    const Case cases[] = {
        {"edited away", "a.md", false, [](const Fixture& f) { f.write("w/a.md", "both\n"); }, "", "0 a.md"},
        {"markers left", "a.md", false, [](const Fixture&) {},
         ostrel_core::git::with("“{}” still has conflict markers (<<<<<<<, >>>>>>>). Edit them away, or use "
                                "“Git: Mark file resolved (keep conflict markers)”.",
                                "a.md"),
         "1 a.md\n2 a.md\n3 a.md"},
        {"markers kept", "a.md", true, [](const Fixture&) {}, "", "0 a.md"},
        {"already resolved, kept again", "a.md", true,
         [](const Fixture& f) {
             f.git("w", "add a.md");
             f.write("w/a.md", "<<<<<<< HEAD\nagain\n");
         },
         "", "0 a.md"},
        {"not in conflict", "new.md", false, [](const Fixture&) {},
         ostrel_core::git::with("“{}” is not in conflict.", "new.md"), "0 new.md"},
        {"deleted: the conflict goes", "d/e.md", false,
         [](const Fixture& f) { fsys::remove(f.root() / "w/d/e.md"); }, "", ""},
        {"its folder replaced by a file", "d/e.md", false,
         [](const Fixture& f) {
             fsys::remove_all(f.root() / "w/d");
             f.write("w/d", "a file now");
         },
         "d/e.md: Not a directory", "1 d/e.md\n2 d/e.md\n3 d/e.md"},
        {"a filter keeps it", "a.md", false,
         [](const Fixture& f) {
             f.write("w/a.md", "both\n");
             f.write("w/.gitattributes", "*.md filter=lfs\n");
         },
         ostrel_core::git::with(
             "These files are kept through a git filter the app cannot run ({}), and would be "
             "committed as they are, unfiltered. Commit them with your git tool, or leave them "
             "out with .gitignore:",
             "filter=lfs") +
             " a.md",
         "1 a.md\n2 a.md\n3 a.md"},
        {"the index is locked", "a.md", false,
         [](const Fixture& f) {
             f.write("w/a.md", "both\n");
             f.write("w/.git/index.lock", "another program");
         },
         locked, "1 a.md\n2 a.md\n3 a.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        stopped(f);
        c.make(f);
        std::expected<Resolved, Problem> done = resolve(f.path("w"), Path(c.file), c.keep);
        if (c.want.empty()) {
            ASSERT_TRUE(done.has_value()) << done.error().text();
            EXPECT_EQ(done->path, Path(c.file));
        } else {
            ASSERT_FALSE(done.has_value());
            EXPECT_EQ(done.error().text(), c.want);
        }
        EXPECT_EQ(f.git("w", std::string("ls-files -s -- ") + c.file + " | cut -d' ' -f3 | tr '\\t' ' '"),
                  c.staged);
    }
}

TEST(Abort, PutsBackWhatTheMergeWrote) {
    Fixture f;
    stopped(f);
    const std::string head = f.git("w", "rev-parse HEAD");
    f.write("w/a.md", "edited while settling\n");
    std::expected<Aborted, Problem> done = abort(f.path("w"));
    ASSERT_TRUE(done.has_value()) << done.error().text();
    EXPECT_EQ(f.git("w", "status --porcelain --untracked-files=all"), "");
    EXPECT_EQ(f.git("w", "rev-parse HEAD"), head);
    EXPECT_FALSE(fsys::exists(f.root() / "w/new.md"));
    EXPECT_FALSE(fsys::exists(f.root() / "w/.git/MERGE_HEAD"));
    EXPECT_EQ(f.git("w", "cat-file -p :a.md"), "ours");
    EXPECT_EQ(f.git("w", "show :d/e.md"), "ours e");
}

TEST(Abort, RefusesAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(const Fixture&)> make;  // after `stopped`
        std::string want;
    };
    const Case cases[] = {
        {"no merge", [](const Fixture& f) { f.git("w", "merge --abort"); }, "No merge is in progress."},
        {"two merged commits",
         [](const Fixture& f) {
             const std::string other = f.git("w", "rev-parse other");
             f.write("w/.git/MERGE_HEAD", other + "\n" + f.git("w", "rev-parse other~1") + "\n");
         },
         "More than two branches are being merged: abort this merge with your git tool."},
        {"a folder with files where the merge wrote a file",
         [](const Fixture& f) {
             fsys::remove(f.root() / "w/new.md");
             f.write("w/new.md/inside.md", "mine");
         },
         ostrel_core::git::with(
             "Something was put where the merge wrote a file ({}), and would be lost. Move it "
             "away first; nothing was changed.",
             "new.md")},
        {"the index is locked", [](const Fixture& f) { f.write("w/.git/index.lock", "another program"); },
         locked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        stopped(f);
        c.make(f);
        const std::string files = f.files("w");
        const std::string index = f.git("w", "ls-files -s");
        std::expected<Aborted, Problem> done = abort(f.path("w"));
        ASSERT_FALSE(done.has_value());
        EXPECT_EQ(done.error().text(), c.want);
        EXPECT_EQ(f.files("w"), files);
        EXPECT_EQ(f.git("w", "ls-files -s"), index);
    }
}

}  // namespace settle_test
