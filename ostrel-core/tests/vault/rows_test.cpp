#include "ostrel_core/vault/rows.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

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
    };
    const Case cases[] = {
        {"Docs/Report.PDF", "Report.PDF", "Report", "Docs", "pdf"},
        {"a/b/archive.tar.gz", "archive.tar.gz", "archive.tar", "a/b", "gz"},
        {"README", "README", "README", "", ""},
        {".hidden", ".hidden", ".hidden", "", ""},
        {"x\\y/Bild.ÄPNG", "Bild.ÄPNG", "Bild", "x/y", "äpng"},
        {"bad\xff/n\xfe.txt", "n\xef\xbf\xbd.txt", "n\xef\xbf\xbd", "bad\xef\xbf\xbd", "txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const expr::Row row = file_row(nullptr, Path(c.path));
        EXPECT_EQ(row.key.bytes(), c.path);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.basename, c.basename);
        EXPECT_EQ(row.folder, c.folder);
        EXPECT_EQ(row.ext, c.ext);
        EXPECT_EQ(row.size, 0.0);
        EXPECT_FALSE(row.mtime);
        EXPECT_TRUE(row.tags.empty() && row.links.empty() && row.embeds.empty() && row.properties.empty());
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
