/*
 * Checks the bookmark list: looking up, toggling, following moved files and reading the older
 * settings text. A bookmark pairs a vault path with a file path inside that vault, and the
 * functions take the list together with all the paths the open vault is known by. A bookmark under
 * any of those paths belongs to the vault, and those of other vaults must stay untouched. The
 * list's order matters and is compared throughout.
 */
#include "ostrel_core/bookmarks/bookmarks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/bookmarks/lines.hpp"
#include "ostrel_core/paths/forms.hpp"

namespace bookmarks_test {

using ostrel_core::bookmarks::Bookmark;
using ostrel_core::bookmarks::Bookmarks;
using ostrel_core::paths::Path;
namespace bm = ostrel_core::bookmarks;

Bookmark mark(const char* vault, const char* file) {
    return Bookmark{Path(vault), Path(file)};
}

// Two paths for one vault, so tests can tell "any of its paths" from "its first path".
const std::vector<Path> kVault{Path("/v"), Path("/w")};
const std::vector<Path> kNoPaths;

TEST(Bookmarks, MarkedGoesByVaultPathsAndComponents) {
    // The extra slashes are deliberate: /w/ has to match /w, and a//b.md has to match a/b.md.
    // Letter case still counts.
    const Bookmarks list{mark("/w/", "a//b.md"), mark("/other", "c.md")};
    EXPECT_TRUE(bm::marked_in(list, kVault, Path("a/b.md")));
    EXPECT_FALSE(bm::marked_in(list, kVault, Path("c.md")));
    EXPECT_FALSE(bm::marked_in(list, kVault, Path("A/b.md")));
    EXPECT_FALSE(bm::marked_in(list, kNoPaths, Path("a/b.md")));
}

TEST(Bookmarks, ToggleTwiceRestoresButReaddsAtTheEnd) {
    // The third entry has the same file name in a foreign vault and must survive both toggles.
    Bookmarks list{mark("/v", "a.md"), mark("/v", "b.md"), mark("/other", "a.md")};
    bm::toggle_in(list, kVault, Path("a.md"));
    EXPECT_EQ(list, (Bookmarks{mark("/v", "b.md"), mark("/other", "a.md")}));
    bm::toggle_in(list, kVault, Path("a.md"));
    EXPECT_EQ(list, (Bookmarks{mark("/v", "b.md"), mark("/other", "a.md"), mark("/v", "a.md")}));
}

// Removal takes x.md from under both /w and /v in one toggle, because a leftover would keep the
// file marked. Adding uses the first path given, so with the order /w, /v the new bookmark lands
// under /w. With no vault path there is nowhere to add, and the list stays as it was.
TEST(Bookmarks, ToggleRemovesUnderEveryVaultPathAndAddsUnderTheFirst) {
    Bookmarks list{mark("/w", "x.md"), mark("/v", "y.md"), mark("/v", "x.md")};
    bm::toggle_in(list, kVault, Path("x.md"));
    EXPECT_EQ(list, (Bookmarks{mark("/v", "y.md")}));
    bm::toggle_in(list, std::vector<Path>{Path("/w"), Path("/v")}, Path("z.md"));
    EXPECT_EQ(list.back(), mark("/w", "z.md"));
    Bookmarks before = list;
    bm::toggle_in(list, kNoPaths, Path("q.md"));
    EXPECT_EQ(list, before);
}

TEST(Bookmarks, MovesFollowFilesAndFolders) {
    struct Case {
        const char* name;
        Bookmarks list;
        const char* from;
        const char* to;
        Bookmarks after;
        bool changed;
    };
    // A move of Projects takes along the folder itself and what lies below it, but not Projects2,
    // which merely shares the letters. When a move makes two bookmarks of this vault name the same
    // file, the earlier position wins, even if the two are stored under different vault paths.
    // Duplicates that were there before are left alone when nothing moved.
    const Case cases[] = {
        {"folder moves by whole components",
         {mark("/v", "Projects/Plan.md"), mark("/v", "Projects2/x.md"), mark("/v", "Projects")},
         "Projects",
         "Archive/Projects",
         {mark("/v", "Archive/Projects/Plan.md"), mark("/v", "Projects2/x.md"),
          mark("/v", "Archive/Projects")},
         true},
        {"file rename under another vault path",
         {mark("/w", "a.md")},
         "a.md",
         "b.md",
         {mark("/w", "b.md")},
         true},
        {"other vaults stay",
         {mark("/other", "a.md"), mark("/other", "b.md")},
         "a.md",
         "b.md",
         {mark("/other", "a.md"), mark("/other", "b.md")},
         false},
        {"onto a bookmarked name keeps the earlier",
         {mark("/v", "b.md"), mark("/other", "b.md"), mark("/w", "a.md")},
         "a.md",
         "b.md",
         {mark("/v", "b.md"), mark("/other", "b.md")},
         true},
        {"the moved one may be the earlier",
         {mark("/w", "a.md"), mark("/v", "b.md")},
         "a.md",
         "b.md",
         {mark("/w", "b.md")},
         true},
        {"duplicates stay when nothing moved",
         {mark("/v", "b.md"), mark("/w", "b.md")},
         "a.md",
         "c.md",
         {mark("/v", "b.md"), mark("/w", "b.md")},
         false},
        {"folder renamed into a subfolder of itself",
         {mark("/v", "a/n.md")},
         "a",
         "a/a",
         {mark("/v", "a/a/n.md")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bookmarks list = c.list;
        EXPECT_EQ(bm::moved_in(list, kVault, Path(c.from), Path(c.to)), c.changed);
        EXPECT_EQ(list, c.after);
        // Path comparison forgives differences such as doubled slashes, so the bytes are compared
        // as well to pin the spelling. Both sizes bound the loop, as a list of the wrong length
        // must not be read past its end.
        for (std::size_t i = 0; i < list.size() && i < c.after.size(); ++i) {
            EXPECT_EQ(list[i].file.bytes(), c.after[i].file.bytes());
        }
    }
}

// Of the seven lines, four give a bookmark. The first tab separates vault from file, so later tabs
// belong to the file name, and a \r before the line break is dropped. Lines without a tab, empty
// lines and the spelled path with the bad escape %G1 are skipped without losing the rest. The last
// line counts although no line break ends it.
TEST(Bookmarks, OlderSettingsLines) {
    const std::string spelled_file = ostrel_core::paths::spelled(Path("bad\xff.md"));
    const std::string text =
        "/v\tNotes/a.md\r\n"
        "no tab here\n"
        "/v\tx\ty.md\n"
        "\n"
        "/w\t" +
        spelled_file +
        "\n"
        "/w\t\x01path:%G1\n"
        "/v\tlast.md";
    const Bookmarks got = ostrel_core::bookmarks::bookmarks_from(text);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], mark("/v", "Notes/a.md"));
    EXPECT_EQ(got[1].file.bytes(), "x\ty.md");
    EXPECT_EQ(got[2].file.bytes(), "bad\xff.md");
    EXPECT_EQ(got[3], mark("/v", "last.md"));
    EXPECT_TRUE(ostrel_core::bookmarks::bookmarks_from("").empty());
}

}  // namespace bookmarks_test
