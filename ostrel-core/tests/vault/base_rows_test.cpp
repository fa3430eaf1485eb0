#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/rows.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/fake_docs.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_core::vault {
namespace {

namespace expr = bases::expr;
namespace fsys = std::filesystem;

class BaseRows : public ::testing::Test {
  public:
    ostrel_test::TempFolder dir;
    Vault v;
    ostrel_test::FakeDocs docs;

    void write(const std::string& rel, std::string_view bytes) {
        fsys::create_directories((dir.root() / rel).parent_path());
        ostrel_test::put_file(dir.path(rel), bytes);
    }
    void SetUp() override {
        write("a.md", "---\ntitle: A\n---\nsee [[b]] and ![[pic.png]] #tag\n");
        write("sub/b.md", "plain b\n");
        write("sub/c.md", "---\nwhere:\n  city: Bonn\n  zip:  53111 \n---\n");
        write("Docs/Report.PDF", "%PDF");
        Path real = note::canonical_or_self(dir.path());
        ASSERT_TRUE(v.open_in(dir.path(), real, Wake{}, docs).value);
    }
    void edit(const char* path, std::string text) {
        note::Note* n = v.note_mut(Path(path));
        n->take_edit(std::move(text));
        n->reparse();
        v.edited(n->path);
    }
    // The index as a build from nothing gives it now.
    std::shared_ptr<const expr::Index> rebuilt() {
        v.changes.use()->reset();
        ++v.change_count;
        return v.base_index();
    }
    // The index of a vault opened afresh on the same folder: rows built from nothing.
    std::shared_ptr<const expr::Index> fresh() {
        Vault other;
        Path real = note::canonical_or_self(dir.path());
        EXPECT_TRUE(other.open_in(dir.path(), real, Wake{}, docs).value);
        return other.base_index();
    }
    // Both indexes resolve every key and every row's path alike.
    static void same_tables(const expr::Index& a, const expr::Index& b) {
        EXPECT_EQ(a.keys(), b.keys());
        for (const expr::Row& r : a.rows) EXPECT_EQ(a.rel_index(r.key), b.rel_index(r.key)) << r.path;
        for (const expr::Row& r : b.rows) EXPECT_EQ(a.rel_index(r.key), b.rel_index(r.key)) << r.path;
    }
    const expr::Row& row(const expr::Index& index, const char* path) {
        return index.rows.at(*index.rel_index(Path(path)));
    }
};

TEST_F(BaseRows, RowsOfNotesThenFiles) {
    auto index = v.base_index();
    std::vector<std::string> order;
    for (const expr::Row& r : index->rows) order.push_back(r.path);
    EXPECT_EQ(order, (std::vector<std::string>{"a.md", "sub/b.md", "sub/c.md", "Docs/Report.PDF"}));

    const expr::Row& a = row(*index, "a.md");
    EXPECT_EQ(a.name, "a.md");
    EXPECT_EQ(a.basename, "a");
    EXPECT_EQ(a.folder, "");
    EXPECT_EQ(a.ext, "md");
    EXPECT_EQ(a.tags, std::vector<std::string>{"#tag"});
    EXPECT_EQ(a.links, (std::vector<std::string>{"b", "pic.png"}));
    EXPECT_EQ(a.embeds, std::vector<std::string>{"pic.png"});
    ASSERT_EQ(a.properties.size(), 1u);
    EXPECT_EQ(a.properties[0], (std::pair<std::string, expr::Value>{"title", std::string("A")}));
    EXPECT_EQ(a.size, static_cast<double>(fsys::file_size(dir.root() / "a.md")));
    EXPECT_TRUE(a.mtime);

    const expr::Row& c = row(*index, "sub/c.md");
    EXPECT_EQ(c.folder, "sub");
    ASSERT_EQ(c.properties.size(), 1u);
    EXPECT_EQ(c.properties[0].second, expr::Value(std::string("city: Bonn zip:  53111")));

    const expr::Row& report = row(*index, "Docs/Report.PDF");
    EXPECT_EQ(report.name, "Report.PDF");
    EXPECT_EQ(report.basename, "Report");
    EXPECT_EQ(report.folder, "Docs");
    EXPECT_EQ(report.ext, "pdf");
    EXPECT_EQ(report.size, 4.0);
    EXPECT_EQ(index->resolve("[[b]]"), index->rel_index(Path("sub/b.md")));
}

TEST_F(BaseRows, SharedWhileNothingChanged) {
    auto first = v.base_index();
    EXPECT_EQ(v.base_index(), first);
    EXPECT_EQ(v.base_index().get(), first.get());
}

TEST_F(BaseRows, EditsGiveWhatAFullBuildGives) {
    auto before = v.base_index();
    edit("a.md", "---\ntitle: B\n---\n[[c]]\n");
    edit("sub/c.md", "#x\n");
    edit("a.md", "---\ntitle: C\nlist: [1, \"2\"]\n---\n[[c]]\n");

    auto after = v.base_index();
    ASSERT_NE(after, before);
    EXPECT_EQ(*v.changes.use(), std::vector<Path>{});
    // The caller's index is left as it was.
    EXPECT_EQ(row(*before, "a.md").properties[0].second, expr::Value(std::string("A")));
    EXPECT_EQ(row(*after, "a.md").properties[0].second, expr::Value(std::string("C")));
    EXPECT_EQ(row(*after, "sub/c.md").tags, std::vector<std::string>{"#x"});

    auto full = rebuilt();
    EXPECT_TRUE(full->rows == after->rows);
    same_tables(*full, *after);
}

TEST_F(BaseRows, AnEditRebuildsOnlyItsRowInPlace) {
    const expr::Index* before = v.base_index().get();
    const std::uint64_t revision = before->revision();
    // Not an edit of the model: only a full build would read it.
    write("sub/b.md", "plain b, longer now\n");
    edit("a.md", "new a");
    auto after = v.base_index();
    EXPECT_EQ(after.get(), before);
    // The same object with other rows: what was worked out from it before no longer holds.
    EXPECT_GT(after->revision(), revision);
    EXPECT_EQ(row(*after, "a.md").size, static_cast<double>(fsys::file_size(dir.root() / "a.md")));
    EXPECT_EQ(row(*after, "sub/b.md").size, 8.0);
    EXPECT_EQ(row(*rebuilt(), "sub/b.md").size, 20.0);
}

TEST_F(BaseRows, FullBuildWhenThePartialUpdateCannotHold) {
    struct Case {
        const char* name;
        std::function<void(BaseRows&)> change;
        std::size_t rows;
    };
    const Case cases[] = {
        {"a note added",
         [](BaseRows& t) {
             t.v.notes.push_back(note::Note::with_eol(Path("d.md"), "d", md::Eol::Lf));
             t.v.edited(Path("d.md"));
         },
         5},
        {"the changed path is no note",
         [](BaseRows& t) {
             t.write("sub/b.md", "plain b, longer now\n");
             t.v.edited(Path("Docs/Report.PDF"));
         },
         4},
        {"a scan", [](BaseRows& t) { t.v.rescan(); }, 4},
        {"a note changed on disk, then a scan",
         [](BaseRows& t) {
             t.write("sub/c.md", "---\nwhere: here\n---\n![[x.png]] #new\n");
             t.v.rescan();
         },
         4},
        {"changes unknown",
         [](BaseRows& t) {
             t.v.changes.use()->reset();
             t.edit("sub/b.md", "x");
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        auto before = v.base_index();
        c.change(*this);
        auto after = v.base_index();
        ASSERT_NE(after, before);
        EXPECT_EQ(after->rows.size(), c.rows);
        EXPECT_EQ(after->rows, rebuilt()->rows);
        // A note added only in the model is not on disk for a fresh vault.
        if (c.rows == 4) {
            EXPECT_EQ(after->rows, fresh()->rows);
        }
        EXPECT_EQ(*v.changes.use(), std::vector<Path>{});
    }
}

TEST_F(BaseRows, ScanWithNoCallerHoldingTheRows) {
    (void)v.base_index();
    write("sub/c.md", "---\nwhere: here\n---\n![[x.png]] #new\n");
    write("sub/b.md", "plain b, longer now\n");
    fsys::rename(dir.root() / "a.md", dir.root() / "z.md");
    v.rescan();
    auto after = v.base_index();
    EXPECT_EQ(after->rows, fresh()->rows);
    EXPECT_EQ(row(*after, "sub/c.md").embeds, std::vector<std::string>{"x.png"});
    EXPECT_EQ(row(*after, "z.md").basename, "z");
}

// A full build reads every file's times and size again, also when the paths and names stayed and the
// lookup tables are kept: a file changed after the scan shows what it holds now.
TEST_F(BaseRows, FullBuildReadsFilesChangedAfterTheScan) {
    (void)v.base_index();
    v.rescan();
    write("Docs/Report.PDF", "%PDF-1.7 and more");
    write("sub/b.md", "plain b, longer now\n");
    auto after = v.base_index();
    EXPECT_EQ(row(*after, "Docs/Report.PDF").size, 17.0);
    EXPECT_EQ(row(*after, "sub/b.md").size, 20.0);
    auto other = fresh();
    EXPECT_EQ(after->rows, other->rows);
    same_tables(*after, *other);
}

// A vault reached through a link to its folder: the rows' times and sizes are those of the files there.
TEST_F(BaseRows, VaultFolderThatIsALink) {
    ostrel_test::TempFolder outer;
    const Path link = outer.path("linked");
    ASSERT_EQ(::symlink(dir.root().c_str(), link.bytes().c_str()), 0);
    Vault linked;
    ASSERT_TRUE(linked.open_in(link, link, Wake{}, docs).value);
    ASSERT_EQ(linked.folder()->bytes(), link.bytes());
    auto index = linked.base_index();
    ASSERT_EQ(index->rows.size(), 4u);
    for (const expr::Row& r : index->rows) {
        SCOPED_TRACE(r.path);
        const FileMeta meta = file_meta(&link, r.key);
        ASSERT_TRUE(meta.size);
        EXPECT_EQ(r.size, static_cast<double>(*meta.size));
        EXPECT_EQ(r.mtime, meta.mtime);
        EXPECT_EQ(r.ctime, meta.ctime);
    }
    EXPECT_EQ(index->rows, v.base_index()->rows);
}

TEST_F(BaseRows, NoteWhoseFileIsGone) {
    fsys::remove(dir.root() / "sub/b.md");
    edit("sub/b.md", "kept in memory");
    auto index = v.base_index();
    const expr::Row& b = row(*index, "sub/b.md");
    EXPECT_FALSE(b.ctime);
    EXPECT_FALSE(b.mtime);
    EXPECT_EQ(b.size, 14.0);

    Vault closed;
    closed.notes.push_back(note::Note::with_eol(Path("x.md"), "abc", md::Eol::Lf));
    closed.files.push_back(Path("y.png"));
    auto rows = closed.base_index();
    EXPECT_EQ(rows->rows[0].size, 3.0);
    EXPECT_EQ(rows->rows[1].size, 0.0);
    EXPECT_FALSE(rows->rows[1].mtime);
}

// The backlinks of the rows follow every change of the vault, also when the table was built before the
// change and the rows were then updated in place.
TEST_F(BaseRows, BacklinksFollowEveryChange) {
    // The paths of the rows linking to `path`; the index is let go at once, so that edits update it in place.
    auto backlinks = [&](const char* path) {
        const auto index = v.base_index();
        std::vector<std::string> out;
        const auto at = index->rel_index(Path(path));
        if (!at) return out;
        for (const std::uint32_t r : index->linked_from(*at)) out.push_back(index->rows[r].path);
        return out;
    };
    // An edit the way a save leaves it: in memory and on disk alike, so that later scans agree.
    auto saved = [&](const char* path, const char* text) {
        write(path, text);
        edit(path, text);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        std::vector<std::string> to_b;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, {"a.md"}},
        {"text changed, links kept", [&] { saved("a.md", "[[b]] and [[sub/b]] #other\n"); }, {"a.md"}},
        {"a link added by an edit", [&] { saved("sub/c.md", "[[b|bee]]\n"); }, {"a.md", "sub/c.md"}},
        {"a link taken away by an edit", [&] { saved("a.md", "no links\n"); }, {"sub/c.md"}},
        {"a note added on disk",
         [&] {
             write("d.md", "[[sub/b]]\n");
             v.rescan();
         },
         {"d.md", "sub/c.md"}},
        {"a note renamed", [&] { (void)v.rename(Path("d.md"), "e", docs); }, {"e.md", "sub/c.md"}},
        {"a note removed on disk",
         [&] {
             fsys::remove(dir.root() / "e.md");
             v.rescan();
         },
         {"sub/c.md"}},
        {"a note changed by another program",
         [&] {
             write("a.md", "[[b]]\n");
             (void)v.outside_change(Path("a.md"), docs);
         },
         {"a.md", "sub/c.md"}},
        {"the linked note renamed", [&] { (void)v.rename(Path("sub/b.md"), "b2", docs); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (void)backlinks("sub/b.md");
        c.change();
        EXPECT_EQ(backlinks("sub/b.md"), c.to_b);
    }
    EXPECT_EQ(backlinks("sub/b2.md"), (std::vector<std::string>{"a.md", "sub/c.md"}));
}

// Rows hold a note's links, tags, embeds and properties together with the note: a row handed out keeps
// what the note held when it was made, through edits that re-read the whole text or only the lines they
// reach.
TEST_F(BaseRows, RowsHandedOutKeepWhatTheNoteHeld) {
    struct Case {
        const char* name;
        std::function<void(note::Note&)> change;
    };
    const std::string text = "---\ntitle: A\n---\nfirst [[b]] #one\n\nsecond ![[pic.png]] #two\n";
    const Case cases[] = {
        {"edit of the whole text",
         [](note::Note& n) { n.edit("---\ntitle: Z\n---\n[[z]] ![[z.png]] #z\n"); }},
        {"change of one line",
         [](note::Note& n) {
             const std::size_t at = n.text().find("[[b]] #one");
             n.change(at, 10, "[[z]] ![[z.png]] #z");
         }},
        {"change of a tag only",
         [](note::Note& n) {
             const std::size_t at = n.text().find("#two");
             n.change(at, 4, "#z");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        note::Note* n = v.note_mut(Path("a.md"));
        n->edit(text);
        v.edited(n->path);
        auto before = v.base_index();
        const expr::Row& kept = row(*before, "a.md");
        c.change(*n);
        v.edited(n->path);
        EXPECT_EQ(kept.links, (std::vector<std::string>{"b", "pic.png"}));
        EXPECT_EQ(kept.tags, (std::vector<std::string>{"#one", "#two"}));
        EXPECT_EQ(kept.embeds, std::vector<std::string>{"pic.png"});
        EXPECT_EQ(kept.properties, (expr::Value::Object{{"title", std::string("A")}}));
        auto after = v.base_index();
        const expr::Row& now = row(*after, "a.md");
        EXPECT_EQ(now.links, n->links);
        EXPECT_EQ(now.tags, n->tags);
        EXPECT_EQ(now.embeds, n->embeds);
        EXPECT_TRUE(now.properties.same(n->properties()));
        EXPECT_TRUE(now == row(*rebuilt(), "a.md"));
    }
}

// The first rows of a vault of many notes make the notes' property values on several threads: each row
// holds those of its own note's front matter, made once and shared with the note.
TEST(BaseRowsOfManyNotes, EachRowHoldsTheValuesOfItsOwnFrontMatter) {
    ostrel_test::TempFolder dir;
    // Past the count from which the values are made on several threads.
    constexpr std::size_t kNotes = 2100;
    for (std::size_t i = 0; i < kNotes; ++i) {
        const std::string n = std::to_string(i);
        ostrel_test::put_file(dir.path("n" + n + ".md"), "---\ntitle: T" + n + "\nqty: " + n +
                                                             "\ndone: " + (i % 2 == 0 ? "true" : "false") +
                                                             "\n---\nbody\n");
    }
    ostrel_test::put_file(dir.path("plain.md"), "no front matter\n");
    Vault v;
    ostrel_test::FakeDocs docs;
    ASSERT_TRUE(v.open_in(dir.path(), note::canonical_or_self(dir.path()), Wake{}, docs).value);
    auto index = v.base_index();
    ASSERT_EQ(index->rows.size(), kNotes + 1);
    for (std::size_t i = 0; i < kNotes; ++i) {
        const std::string n = std::to_string(i);
        const Path path("n" + n + ".md");
        const expr::Row& row = index->rows.at(*index->rel_index(path));
        EXPECT_EQ(row.properties, (expr::Value::Object{{"title", std::string("T" + n)},
                                                       {"qty", static_cast<double>(i)},
                                                       {"done", i % 2 == 0}}))
            << path.bytes();
        EXPECT_TRUE(row.properties.same(v.note(path)->properties())) << path.bytes();
    }
    EXPECT_EQ(index->rows.at(*index->rel_index(Path("plain.md"))).properties.size(), 0u);
}

}  // namespace
}  // namespace ostrel_core::vault
