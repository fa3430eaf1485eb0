#include "ostrel_core/vault/rows.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace expr = ostrel_core::bases::expr;
using ostrel_core::paths::Path;
using namespace ostrel_core::vault;

TEST(VaultRows, NamesOfFiles) {
    struct Case {
        const char* path;
        const char* name;
        const char* basename;
        const char* folder;
        const char* ext;
        const char* shown;  // the row's `path`
    };
    const Case cases[] = {
        {"Docs/Report.PDF", "Report.PDF", "Report", "Docs", "pdf", "Docs/Report.PDF"},
        {"a/b/archive.tar.gz", "archive.tar.gz", "archive.tar", "a/b", "gz", "a/b/archive.tar.gz"},
        {"README", "README", "README", "", "", "README"},
        {".hidden", ".hidden", ".hidden", "", "", ".hidden"},
        {"x\\y/Bild.ÄPNG", "Bild.ÄPNG", "Bild", "x/y", "äpng", "x/y/Bild.ÄPNG"},
        {"bad\xff/n\xfe.txt", "n\xef\xbf\xbd.txt", "n\xef\xbf\xbd", "bad\xef\xbf\xbd", "txt",
         "bad\xef\xbf\xbd/n\xef\xbf\xbd.txt"},
        {"Area 15/Topic 19/Note 9578.md", "Note 9578.md", "Note 9578", "Area 15/Topic 19", "md",
         "Area 15/Topic 19/Note 9578.md"},
        {"Plan.MD", "Plan.MD", "Plan", "", "md", "Plan.MD"},
        {"a/.b/c.", "c.", "c", "a/.b", "", "a/.b/c."},
        {"tab\there/x.md", "x.md", "x", "tab\there", "md", "tab\there/x.md"},
        {"a//b.md", "b.md", "b", "a", "md", "a//b.md"},
        {"./c/d.md", "d.md", "d", "./c", "md", "./c/d.md"},
        {"e/./f.md", "f.md", "f", "e", "md", "e/./f.md"},
        {"g/../h.md", "h.md", "h", "g/..", "md", "g/../h.md"},
        {"dir/", "dir", "dir", "", "", "dir/"},
        {"/top/i.md", "i.md", "i", "/top", "md", "/top/i.md"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const expr::Row row = file_row(nullptr, Path(c.path));
        EXPECT_EQ(row.key.bytes(), c.path);
        EXPECT_EQ(row.path, c.shown);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.basename, c.basename);
        EXPECT_EQ(row.folder, c.folder);
        EXPECT_EQ(row.ext, c.ext);
        EXPECT_EQ(row.size, 0.0);
        EXPECT_FALSE(row.mtime);
        EXPECT_TRUE(row.tags.empty() && row.links.empty() && row.embeds.empty() && row.properties.empty());
    }
}

// Names are cut from a plain path's bytes at once and taken from its components otherwise: both agree with
// what the path's own parts give, over paths of separators, dots, capitals, white space, backslashes and
// bytes beyond ASCII in every order.
TEST(VaultRows, NamesAgreeWithThePathsOwnParts) {
    const std::vector<std::string> pieces = {"a",  "B",   ".",  "..",       "/",   "//",
                                             "md", "x y", "\\", "\xc3\xa9", "\xff"};
    std::mt19937 gen(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 7);
    for (int round = 0; round < 4000; ++round) {
        std::string bytes;
        for (int n = length(gen); n > 0; --n) bytes += pieces[pick(gen)];
        SCOPED_TRACE(bytes);
        const Path rel(bytes);
        const expr::Row row = file_row(nullptr, rel);
        EXPECT_EQ(row.path, ostrel_core::paths::rel_str(rel));
        EXPECT_EQ(row.name, ostrel_core::text::lossy(rel.file_name()));
        EXPECT_EQ(row.basename, ostrel_core::text::lossy(rel.stem()));
        EXPECT_EQ(row.folder, rel.has_parent() ? ostrel_core::paths::rel_str(rel.parent()) : std::string());
        EXPECT_EQ(row.ext, ostrel_core::text::lower(ostrel_core::text::lossy(rel.extension())));
    }
}

TEST(VaultRows, TimesAndSizeFromTheFileFollowingLinks) {
    ostrel_test::TempFolder dir;
    ostrel_test::put_file(dir.path("f.bin"), "12345");
    ASSERT_EQ(::symlink("f.bin", dir.path("l.bin").bytes().c_str()), 0);
    const Path root = dir.path();
    for (const char* name : {"f.bin", "l.bin"}) {
        SCOPED_TRACE(name);
        const expr::Row row = file_row(&root, Path(name));
        EXPECT_EQ(row.size, 5.0);
        ASSERT_TRUE(row.mtime);
        EXPECT_GE(row.mtime->year, 2020);
    }
    const FileMeta gone = file_meta(&root, Path("gone.md"));
    EXPECT_FALSE(gone.size || gone.mtime || gone.ctime);
}

bool same_meta(const FileMeta& a, const FileMeta& b) {
    return a.ctime == b.ctime && a.mtime == b.mtime && a.size == b.size;
}

// Many files read at once, from the opened folder, give what reading each by its full path gives: through
// a folder that is itself a link, for a linked file, a missing one, one changed in between, and paths that
// do not name a file below the folder; also for a list long enough to be shared between threads.
TEST(VaultRows, ManyFilesGiveWhatOneByOneGives) {
    ostrel_test::TempFolder dir;
    std::filesystem::create_directories(dir.root() / "vault" / "sub");
    ostrel_test::put_file(dir.path("vault/f.bin"), "12345");
    ostrel_test::put_file(dir.path("vault/sub/n.md"), "note");
    ASSERT_EQ(::symlink("../f.bin", dir.path("vault/sub/l.bin").bytes().c_str()), 0);
    ASSERT_EQ(::symlink("vault", dir.path("linked").bytes().c_str()), 0);
    const std::vector<Path> rels = {
        Path("f.bin"),        Path("sub/n.md"), Path("sub/l.bin"), Path("gone.md"),
        Path("sub/../f.bin"), Path(""),         Path("sub"),       Path(std::string("bad\0name", 8))};
    for (const char* folder : {"vault", "linked"}) {
        SCOPED_TRACE(folder);
        const Path root = dir.path(folder);
        // Changed after an earlier read: the new size and time count.
        ostrel_test::put_file(dir.path("vault/sub/n.md"), std::string(folder) + " grew");
        for (std::size_t count : {rels.size(), std::size_t{3000}}) {
            std::vector<const Path*> wanted;
            for (std::size_t i = 0; i < count; ++i) wanted.push_back(&rels[i % rels.size()]);
            const std::vector<FileMeta> many = files_meta(&root, wanted);
            ASSERT_EQ(many.size(), count);
            for (std::size_t i = 0; i < count; ++i) {
                SCOPED_TRACE(wanted[i]->bytes());
                ASSERT_TRUE(same_meta(many[i], file_meta(&root, *wanted[i])));
            }
            EXPECT_EQ(many[1].size, std::string(folder).size() + 5);
            EXPECT_EQ(many[2].size, 5u);
            EXPECT_FALSE(many[3].size || many[3].mtime);
        }
    }
    const Path missing = dir.path("no such folder");
    const std::vector<FileMeta> none = files_meta(&missing, {&rels[0]});
    EXPECT_FALSE(none[0].size || none[0].mtime || none[0].ctime);
    EXPECT_FALSE(files_meta(nullptr, {&rels[0]})[0].size);
}

TEST(VaultRows, Properties) {
    const std::string text =
        "---\n"
        "title: Plan\n"
        "count: \"42\"\n"
        "tags: [a, \"b\"]\n"
        "up: \"[[Home|Start]]\"\n"
        "# a comment\n"
        "where:\n"
        "  city:  Bonn \n"
        "  zip: 53111\n"
        "---\n"
        "body\n";
    expr::Row row;
    fill_props(row, text);
    ASSERT_EQ(row.properties.size(), 5u);
    const std::pair<std::string, expr::Value> want[] = {
        {"title", std::string("Plan")},
        {"count", std::string("42")},
        {"tags", expr::Value::List{std::string("a"), std::string("b")}},
        {"up", expr::Link{"Home", "Start"}},
        {"where", std::string("city:  Bonn zip: 53111")},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(want[i].first);
        EXPECT_EQ(row.properties[i], want[i]);
    }

    expr::Row none;
    fill_props(none, "no front matter\n");
    EXPECT_TRUE(none.properties.empty());
    // A front matter that cannot be taken apart is held under an empty key: no property at all.
    expr::Row repeated;
    fill_props(repeated, "---\na: 1\na: 2\n---\n");
    EXPECT_TRUE(repeated.properties.empty());
}

}  // namespace
