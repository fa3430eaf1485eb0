/*
 * Checks that paths compare, hash and sort by their components while nothing is looked up on disk.
 * Equality folds repeated and trailing separators, and hashing and ordering have to agree with it
 * for sets and maps to work. Names, parents and prefixes are taken from the same components.
 */
#include "ostrel_core/paths/path.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace path_test {

using ostrel_core::paths::Path;

TEST(Path, EqualByComponents) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    };
    // A dot is dropped except at the start of a relative path, and ".." is kept as a component, so
    // "a/../b" is not "b".
    const Case cases[] = {
        {"a/b", "a//b/", true}, {"a/./b", "a/b", true}, {"./a", "a", false},   {"a/../b", "b", false},
        {"/a", "a", false},     {"", ".", false},       {"a/b", "a/B", false}, {"a\\b", "a/b", false},
        {"//x", "/x", true},    {"a/", "a", true},      {"/./a", "/a", true},  {"./a/./b/", "./a/b", true},
        {"a/.", "a", true},     {".//a", "./a", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Path(c.a) == Path(c.b), c.equal);
        // Equal paths must share a hash or lookups would miss them; unequal ones may collide, so
        // nothing is asked of them.
        if (c.equal) {
            EXPECT_EQ(std::hash<Path>{}(Path(c.a)), std::hash<Path>{}(Path(c.b)));
        }
    }
}

TEST(Path, FileNameIsTheLastComponent) {
    struct Case {
        const char* path;
        const char* name;
    };
    // Dots fold before the last component is taken, so "a/b/." gives "b"; a leading "." or a final
    // ".." gives no name.
    const Case cases[] = {
        {"a/b.md", "b.md"}, {"a//b/", "b"}, {"a/b/.", "b"}, {"./a", "a"}, {"b.md", "b.md"},
        {"/", ""},          {".", ""},      {"a/..", ""},   {"", ""},     {"/x", "x"},
        {"/.", ""},         {"./.", ""},    {"a/./", "a"},  {"../.", ""}, {"//a//", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Path(c.path).file_name(), c.name);
    }
}

TEST(Path, NamesAndParents) {
    Path p("notes/sub/My.File.md");
    EXPECT_EQ(p.file_name(), "My.File.md");
    EXPECT_EQ(p.stem(), "My.File");
    EXPECT_EQ(p.extension(), "md");
    EXPECT_EQ(p.parent(), Path("notes/sub"));
    EXPECT_EQ(Path("x.md").parent(), Path(""));
    EXPECT_EQ(Path(".hidden").extension(), "");
    EXPECT_EQ(Path(".hidden").stem(), ".hidden");
    EXPECT_EQ(Path("a/b").with_extension("canvas"), Path("a/b.canvas"));
    EXPECT_EQ(Path("a/b.md").with_extension(""), Path("a/b"));
    EXPECT_TRUE(Path("a/b/c").starts_with(Path("a/b")));
    EXPECT_FALSE(Path("a/bc").starts_with(Path("a/b")));
    EXPECT_EQ(Path("a") / "b.md", Path("a/b.md"));
    EXPECT_EQ(Path("") / "b.md", Path("b.md"));
}

TEST(Path, HashSetLooksUpByComponents) {
    std::unordered_set<Path> set{Path("a/b.md")};
    EXPECT_TRUE(set.contains(Path("a//./b.md")));
    EXPECT_FALSE(set.contains(Path("a/B.md")));
}

TEST(Path, OrderIsByComponentBytes) {
    EXPECT_LT(Path("a/b"), Path("a/c"));
    // As plain bytes "a.md" would come first, since '.' is 0x2E and '/' is 0x2F.
    EXPECT_LT(Path("a/b"), Path("a.md"));  // component "a" sorts before "a.md"
    EXPECT_LT(Path("Z"), Path("a"));
    // This holds only if bytes compare as unsigned; as a signed char, 0xC3 would be negative and
    // sort before 'a'.
    EXPECT_LT(Path("a"), Path("\xc3\xa4"));
}

}  // namespace path_test
