// Which files the service leaves alone, how a repository path is spelled on disk, and the vault's conflicts
// with those only the user can settle, on repositories the git CLI built.
#include "ostrel_git/repo/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "ostrel_core/stage/record.hpp"
#include "ostrel_git/repo/access.hpp"
#include "support/git_fixture.hpp"

namespace files_test {

using namespace ostrel_git::repo;
namespace fsys = std::filesystem;

// Two things make a path left alone: lying in a stage folder that has its owner record, or lying
// in, or being, a repository nested in this one.
TEST(Files, LeftAloneInStageFoldersAndNestedRepositories) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    const std::string stage = ostrel_core::stage::folder_name("a.md", 1);
    f.write("w/" + stage + "/owner",
            ostrel_core::stage::owner_record_v2(ostrel_core::stage::Kind::Save, "a.md"));
    f.write("w/" + stage + "/new", "x");
    const std::string stranger = ostrel_core::stage::folder_name("b.md", 1);
    f.write("w/" + stranger + "/new", "x");  // named like a stage, but no owner record
    // Here the stage's name belongs to a file, not to a folder, so it is an ordinary file.
    f.write("w/notes/" + stage, "a file named like a stage");
    f.repo("w/nested");
    // A .git that is a file, as linked work trees and submodules have it, makes a nested
    // repository just as a folder does, although its target does not exist. Only "deeper" is one;
    // sub/y.md beside it is not left alone.
    f.write("w/sub/deeper/.git", "gitdir: ../../elsewhere\n");
    f.write("w/sub/deeper/x.md", "x");
    f.write("w/sub/y.md", "y");
    // Links on the way to the fixture's folder are resolved, so the root passed on is the folder's
    // real path.
    const Path work(fsys::canonical(f.root() / "w").string());
    struct Case {
        std::string path;
        bool alone;
    };
    const Case cases[] = {
        {"a.md", false},       {stage + "/new", true}, {stranger + "/new", false}, {"notes/" + stage, false},
        {"nested/a.md", true}, {"nested", true},       {"sub/deeper/x.md", true},  {"sub/y.md", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(left_alone(work, Path(c.path)), c.alone);
    }
}

// This needs no repository: only the disk is asked.
TEST(Files, HeldSpellsThePathAsTheDiskDoesAndNeverFollowsTheLastLink) {
    ostrel_git_test::GitFixture f;
    f.write("w/notes/a.md", "a");
    fsys::create_symlink("a.md", f.root() / "w/notes/link.md");
    fsys::create_directory_symlink("notes", f.root() / "w/folder");
    const Path work(fsys::canonical(f.root() / "w").string());
    struct Case {
        const char* path;
        const char* want;
    };
    // Parts that do not exist stay as they were given. A link at the end stays itself, because it
    // is the link that is meant and not its target, while a linked folder on the way is replaced:
    // "folder/a.md" becomes "notes/a.md".
    const Case cases[] = {
        {"notes/a.md", "notes/a.md"},
        {"notes/link.md", "notes/link.md"},
        {"notes/missing/x.md", "notes/missing/x.md"},
        {"missing.md", "missing.md"},
        {"folder/a.md", "notes/a.md"},  // a link on the way is the disk's folder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(held(work, Path(c.path)).bytes(), c.want);
    }
}

// Linux keeps names apart by case, so a second name of one file (a hard link) stands in for the disk's
// spelling of a name the tree holds in another case.
TEST(Files, AsGitHasItFindsTheTreesNameOfTheSameFile) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    f.write("w/notes/Idea.md", "idea");
    f.write("w/notes/sub/x.md", "x");
    f.git("w", "add -A");
    f.git("w", "commit -q -m notes");
    // The second name is made after the commit, so the tree holds only Idea.md while the disk has
    // two names for one file.
    fsys::create_hard_link(f.root() / "w/notes/Idea.md", f.root() / "w/notes/idea.md");
    f.write("w/notes/other.md", "not in the tree");
    const Path work(fsys::canonical(f.root() / "w").string());
    auto at = place(f.path("w"));
    ASSERT_TRUE(at.has_value());
    git_object* raw = nullptr;
    // The revision is peeled to a tree, which is what makes the cast to git_tree below valid. The
    // wrapper frees the object.
    ASSERT_EQ(git_revparse_single(&raw, at->repo.get(), "HEAD^{tree}"), 0);
    ostrel_git::lib::Object tree(raw);
    struct Case {
        const char* path;
        const char* want;
    };
    // idea.md becomes Idea.md because both are the same file on disk. other.md is a file of its
    // own that the tree does not hold, so its name stays, as does a path whose folder is missing.
    const Case cases[] = {
        {"notes/Idea.md", "notes/Idea.md"},     {"notes/idea.md", "notes/Idea.md"},
        {"notes/other.md", "notes/other.md"},   {"notes/./sub/x.md", "notes/sub/x.md"},
        {"missing/idea.md", "missing/idea.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(
            as_git_has_it(at->repo.get(), reinterpret_cast<const git_tree*>(tree.get()), work, Path(c.path))
                .bytes(),
            c.want);
    }
}

TEST(Files, TheUsersConflictsAreThoseNoTextOrUnderADot) {
    ostrel_git_test::GitFixture f;
    f.repo("w");
    // Each side is the text with "theirs" or "ours" after it: "theirs" makes the first exactly 1 MiB.
    const std::string mib((1 << 20) - 6, 'x');
    // The index counts from 0, so 7999 puts the NUL in the 8,000th byte, the last one searched,
    // and 8000 just behind it.
    auto nul_at = [](std::size_t i) {
        std::string s(9000, 'y');
        s[i] = '\0';
        return s;
    };
    // mib is 1,048,570 bytes: with "theirs" exactly 1 MiB, still text. With "xxx" as well it is
    // 1,048,579 bytes on one side and 1,048,577 with "ours", so both sides are too large.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"v/text.md", "text"},      {"v/.hidden/b.md", "text"},     {"v/mib.md", mib},
        {"v/over.md", mib + "xxx"}, {"v/nul8000.md", nul_at(7999)}, {"v/nul8001.md", nul_at(8000)},
        {"outside.md", "text"},
    };
    // Every file gets a common base first and then a different text on each branch, so the merge
    // leaves all of them in conflict.
    for (const auto& [name, text] : files) f.write("w/" + name, "base\n");
    f.git("w", "add -A");
    f.git("w", "commit -q -m base");
    f.git("w", "checkout -q -b other");
    for (const auto& [name, text] : files) f.write("w/" + name, text + "theirs");
    f.git("w", "commit -q -am theirs");
    f.git("w", "checkout -q main");
    for (const auto& [name, text] : files) f.write("w/" + name, text + "ours");
    f.git("w", "commit -q -am ours");
    f.git("w", "merge -q other");

    auto at = place(f.path("w/v"));
    ASSERT_TRUE(at.has_value());
    git_index* raw = nullptr;
    ASSERT_EQ(git_repository_index(&raw, at->repo.get()), 0);
    ostrel_git::lib::Index index(raw);
    // The paths are relative to the vault "v", and outside.md is not listed although it is in
    // conflict too.
    EXPECT_EQ(yours(at->repo.get(), index.get(), at->work, at->inside),
              (std::vector<Path>{Path(".hidden/b.md"), Path("nul8000.md"), Path("over.md")}));

    struct Case {
        const char* file;
        std::optional<bool> conflict;
    };
    // true is a conflict only the user can settle, false one the agent may settle, and no value
    // means that the path is not in conflict within the vault; "../outside.md" leads out of it.
    const Case cases[] = {
        {"text.md", false},     {"mib.md", false},      {"nul8001.md", false},           {"over.md", true},
        {".hidden/b.md", true}, {"a.md", std::nullopt}, {"../outside.md", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto got = in_conflict(f.path("w/v"), Path(c.file));
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, c.conflict);
    }

    // The agent may not resolve the user's file; the user may, and a file of the agent's passes.
    using ostrel_core::git::Expectation;
    const Standing now = *standing(f.path("w/v"));
    // The flag is true when the agent asks. The repository's state is the expected one here, so
    // only the file itself can be the reason for the refusal.
    EXPECT_EQ(
        expected(f.path("w/v"), Expectation{now, true}, Path("over.md"))->text(),
        "“over.md” is in conflict and is yours to settle: a side of it is no text, or too large to compare, "
        "or it is in a folder whose name starts with a dot.");
    EXPECT_EQ(expected(f.path("w/v"), Expectation{now, false}, Path("over.md")), std::nullopt);
    EXPECT_EQ(expected(f.path("w/v"), Expectation{now, true}, Path("text.md")), std::nullopt);
    // Without a standing there is nothing to compare the repository with. Without any expectation
    // not even the folder has to exist.
    EXPECT_EQ(expected(f.path("w/v"), Expectation{std::nullopt, true}, Path("text.md")), std::nullopt);
    EXPECT_EQ(expected(f.path("nowhere"), std::nullopt, Path("text.md")), std::nullopt);
    // The head differs from the present one, so the request is refused although text.md itself
    // would pass.
    Standing before = now;
    before.head = std::string(40, '0');
    EXPECT_TRUE(expected(f.path("w/v"), Expectation{before, true}, Path("text.md"))
                    ->text()
                    .starts_with("The repository is not as it was"));
}

TEST(Files, SomeNamesFiveAndMarksTheRest) {
    const std::vector<std::string> six = {"a", "b", "c", "d", "e", "f"};
    // Up to five names are joined as they are, and none gives an empty string. A sixth is not
    // named: the mark takes its place after the same separator.
    EXPECT_EQ(some(std::span(six).first(0)), "");
    EXPECT_EQ(some(std::span(six).first(5)), "a, b, c, d, e");
    EXPECT_EQ(some(six), "a, b, c, d, e, …");
}

}  // namespace files_test
