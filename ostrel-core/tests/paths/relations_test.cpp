/*
 * Checks how paths relate to each other: the link from a folder to a target, the path a link leads
 * to, and what becomes of paths and keyed entries when a folder moves. These work on the
 * components alone, while within asks the file system and so needs the fixture with real folders
 * and symbolic links. The tests at the end cover the texts shown for vaults and counts and the
 * reading of a typed folder, which depends on HOME and the current directory.
 */
#include "ostrel_core/paths/relations.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <unordered_map>

#include "ostrel_core/paths/names.hpp"

namespace relations_test {

using namespace ostrel_core::paths;
namespace fs = std::filesystem;

TEST(PathRelations, Relative) {
    struct Case {
        const char* folder;
        const char* target;
        const char* link;
    };
    // Shared leading components are skipped, and each remaining folder costs one "..". The
    // component "a\b" is not the folder "a", so the link climbs out first, and only then is the
    // backslash written as a slash. Case counts too: "A" and "a" share nothing.
    const Case cases[] = {
        {"a/b", "a/c/d.md", "../c/d.md"},  {"", "x.md", "x.md"},
        {"a", "a/x.md", "x.md"},           {"a/b", "x.md", "../../x.md"},
        {"a", "a\\b/c.md", "../a/b/c.md"}, {"", "a\\b/c.md", "a/b/c.md"},
        {"A", "a/x.md", "../a/x.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " -> " + c.target);
        EXPECT_EQ(relative(Path(c.folder), Path(c.target)), c.link);
    }
}

TEST(PathRelations, Joined) {
    struct Case {
        const char* folder;
        const char* link;
        std::optional<std::string> path;
    };
    // Each ".." removes the last component, and one with nothing left to remove gives no path.
    // "notes" with "../../x.md" runs out at the second. Backslashes do not separate here, so
    // "a\..\b" is a single name.
    const Case cases[] = {
        {"a/b", "./c//d/../e.md", "a/b/c/e.md"},
        {"notes", "../../x.md", std::nullopt},
        {"notes", "../x.md", "x.md"},
        {"", "..", std::nullopt},
        {"", "a\\..\\b", "a\\..\\b"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.link);
        std::optional<Path> got = joined(Path(c.folder), c.link);
        ASSERT_EQ(got.has_value(), c.path.has_value());
        if (got) {
            EXPECT_EQ(got->bytes(), *c.path);
        }
    }
}

TEST(PathRelations, Inside) {
    EXPECT_FALSE(inside(Path("")));
    EXPECT_FALSE(inside(Path("/a")));
    EXPECT_FALSE(inside(Path("../a")));
    EXPECT_FALSE(inside(Path("./a")));
    // Any ".." is refused, even where the path as a whole would not leave the folder.
    EXPECT_FALSE(inside(Path("a/../b")));
    EXPECT_TRUE(inside(Path("a/b")));
    EXPECT_TRUE(inside(Path("a/./b/")));
}

// The components after the old prefix are appended to the new one, so a path equal to the prefix
// becomes the new path itself. An empty prefix matches every relative path here, and an empty
// destination leaves just the rest: "a//b/c" without "a/b/" is "c".
TEST(PathRelations, Moved) {
    EXPECT_EQ(moved(Path("a/b/c.md"), Path("a/b"), Path("x")), Path("x/c.md"));
    EXPECT_EQ(moved(Path("a/b"), Path("a/b"), Path("x/y")), Path("x/y"));
    EXPECT_EQ(moved(Path("a/bc"), Path("a/b"), Path("x")), std::nullopt);
    EXPECT_EQ(moved(Path("a"), Path("a/b"), Path("x")), std::nullopt);
    EXPECT_EQ(moved(Path("a/b.md"), Path(""), Path("z")), Path("z/a/b.md"));
    EXPECT_EQ(moved(Path("a//b/c"), Path("a/b/"), Path("")), Path("c"));
}

TEST(PathRelations, RekeyMovesEntries) {
    std::unordered_map<Path, int> map{
        {Path("a/x.md"), 1}, {Path("a/y.md"), 2}, {Path("b.md"), 3}, {Path("c/x.md"), 4}};
    rekey(map, [](const Path& p) { return moved(p, Path("a"), Path("c")); });
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(Path("c/x.md")), 1);  // the value that was filed there is replaced
    EXPECT_EQ(map.at(Path("c/y.md")), 2);
    EXPECT_EQ(map.at(Path("b.md")), 3);

    // A chain of moves loses nothing, whatever the map's order.
    std::map<Path, std::string> chain{{Path("a"), "A"}, {Path("b"), "B"}};
    // Renaming one entry at a time could put "A" over "B" before "B" had left its key. Entries
    // that move must therefore give up their old keys before any new key is filled.
    rekey(chain, [](const Path& p) -> std::optional<Path> {
        if (p == Path("a")) return Path("b");
        if (p == Path("b")) return Path("c");
        return std::nullopt;
    });
    EXPECT_EQ(chain, (std::map<Path, std::string>{{Path("b"), "A"}, {Path("c"), "B"}}));
}

// Gives each test its own temporary tree: a vault with a real folder, a folder beside it, and two
// links in the vault, "out" leading outside and "in" leading back to its own subfolder.
class Within : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/within-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "vault/sub");
        fs::create_directories(dir_ / "outside");
        fs::create_directory_symlink(dir_ / "outside", dir_ / "vault/out");
        fs::create_directory_symlink(dir_ / "vault/sub", dir_ / "vault/in");
    }
    // remove_all deletes a symbolic link itself and does not follow it.
    void TearDown() override { fs::remove_all(dir_); }
    Path root() const { return Path((dir_ / "vault").native()); }
    fs::path dir_;
};

TEST_F(Within, ResolvesLinksOnBothSides) {
    // The files asked about need not exist, but the folder holding them must: "missing/x.md" below
    // is refused.
    EXPECT_TRUE(within(root(), Path("new.md")));
    EXPECT_TRUE(within(root(), Path("sub/new.md")));
    EXPECT_TRUE(within(root(), Path("in/new.md")));
    EXPECT_TRUE(within(root(), Path("sub/../x.md")));
    EXPECT_FALSE(within(root(), Path("out/new.md")));
    EXPECT_FALSE(within(root(), Path("../x.md")));
    EXPECT_FALSE(within(root(), Path("/etc/passwd")));
    EXPECT_FALSE(within(root(), Path("missing/x.md")));
    EXPECT_FALSE(within(Path((dir_ / "nothing").native()), Path("x.md")));
    // Reached through a link, the root still contains its own files.
    EXPECT_TRUE(within(Path((dir_ / "vault/in").native()), Path("x.md")));
}

TEST(PathNames, VaultName) {
    EXPECT_EQ(vault_name(Path("/")), "/");
    // The trailing separator folds away before the name is taken. The root has no last component
    // and is named by its slash instead.
    EXPECT_EQ(vault_name(Path("/Users/me/Vault/")), "Vault");
    EXPECT_EQ(vault_name(Path("/x/N\xFF")), "N\xEF\xBF\xBD");
}

TEST(PathNames, Thousands) {
    EXPECT_EQ(thousands(0), "0");
    EXPECT_EQ(thousands(999), "999");
    // The values on either side of 1000 fix where the first comma appears, and the largest 64-bit
    // value checks a leading group of two digits.
    EXPECT_EQ(thousands(1000), "1,000");
    EXPECT_EQ(thousands(1234567), "1,234,567");
    EXPECT_EQ(thousands(UINT64_MAX), "18,446,744,073,709,551,615");
}

TEST(PathNames, TypedDir) {
    // HOME is set first so that the tilde cases have a known answer.
    ASSERT_EQ(::setenv("HOME", "/home/tester", 1), 0);
    std::string cwd = fs::current_path().native();
    EXPECT_EQ(typed_dir("  ~/Notes \t").bytes(), "/home/tester/Notes");
    EXPECT_EQ(typed_dir("~//Notes").bytes(), "/home/tester/Notes");
    EXPECT_EQ(typed_dir("~/\\Notes").bytes(), "/home/tester/Notes");
    EXPECT_EQ(typed_dir("~").bytes(), "/home/tester");
    // A tilde stands for the home folder only alone or before a slash; otherwise it is part of a
    // relative name, placed under the current directory. The ".." in the next case is kept, not
    // resolved.
    EXPECT_EQ(typed_dir("~Notes").bytes(), cwd + "/~Notes");
    EXPECT_EQ(typed_dir("./a/../b").bytes(), cwd + "/a/../b");
    EXPECT_EQ(typed_dir("/abs/x").bytes(), "/abs/x");
    EXPECT_EQ(typed_dir("   ").bytes(), "");
}

}  // namespace relations_test
