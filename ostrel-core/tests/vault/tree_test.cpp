#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ostrel_core/note/folder.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/vault.hpp"

namespace ostrel_core::vault {
namespace {

void add_note(Vault& v, const char* path) {
    v.notes.push_back(note::Note::with_eol(Path(path), "", md::Eol::Lf));
}

std::vector<std::string> listed(const note::Folder& f) {
    std::vector<std::string> out;
    for (const Path& p : f.subfolders) out.push_back(p.bytes() + "/");
    for (const note::TreeFile& file : f.files)
        out.push_back(file.name + "|" + file.path.bytes() + "|" + file.kind);
    return out;
}

TEST(FileTree, DisplayOrder) {
    Vault v;
    v.folders = {Path("Zeta"), Path("alpha"), Path("Beta"), Path("Beta/Empty"), Path("Mixed")};
    add_note(v, "Mixed/Notes.md");
    add_note(v, "top.md");
    v.files = {Path("Mixed/b.png"), Path("Mixed/notes.pdf"), Path("Beta/archive.tar.gz"), Path("Beta/README"),
               Path("Beta/Ärger.PnG")};
    auto tree = v.tree();
    struct Case {
        const char* folder;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        {"", {"alpha/", "Beta/", "Mixed/", "Zeta/", "top|top.md|"}},
        {"Mixed", {"b|Mixed/b.png|PNG", "Notes|Mixed/Notes.md|", "notes|Mixed/notes.pdf|PDF"}},
        {"Beta",
         {"Beta/Empty/", "archive.tar|Beta/archive.tar.gz|GZ", "README|Beta/README|",
          "Ärger|Beta/Ärger.PnG|PNG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(tree->contains(Path(c.folder)));
        EXPECT_EQ(listed(tree->at(Path(c.folder))), c.entries);
    }
    // Empty folders show only in their parent's list.
    EXPECT_FALSE(tree->contains(Path("Zeta")));
    EXPECT_FALSE(tree->contains(Path("Beta/Empty")));
    EXPECT_EQ(tree->size(), 3u);
}

// Each file goes to its own folder also when the files of one folder are apart in the lists, when one
// folder's name begins another's, and for odd spellings of a path.
TEST(FileTree, EachFileInItsFolderWhateverTheOrder) {
    Vault v;
    v.folders = {Path("a"), Path("a b"), Path("a/c")};
    for (const char* p : {"a/x.md", "a b/y.md", "a/z.md", "a/c/w.md", "a/v.md", "top.md", "a//u.md"})
        add_note(v, p);
    v.files = {Path("a/c/f.png"), Path("a/g.png"), Path("a b/h.png"), Path("a/i.png")};
    auto tree = v.tree();
    EXPECT_EQ(listed(tree->at(Path("a"))),
              (std::vector<std::string>{"a/c/", "g|a/g.png|PNG", "i|a/i.png|PNG", "u|a//u.md|", "v|a/v.md|",
                                        "x|a/x.md|", "z|a/z.md|"}));
    EXPECT_EQ(listed(tree->at(Path("a b"))), (std::vector<std::string>{"h|a b/h.png|PNG", "y|a b/y.md|"}));
    EXPECT_EQ(listed(tree->at(Path("a/c"))), (std::vector<std::string>{"f|a/c/f.png|PNG", "w|a/c/w.md|"}));
    EXPECT_EQ(listed(tree->at(Path(""))), (std::vector<std::string>{"a/", "a b/", "top|top.md|"}));
}

TEST(FileTree, NamesTieInTheScanOrderNotesFirst) {
    Vault v;
    add_note(v, "b.md");
    add_note(v, "B.md");
    v.files = {Path("b.txt"), Path("B"), Path("b.csv")};
    auto tree = v.tree();
    EXPECT_EQ(listed(tree->at(Path())),
              (std::vector<std::string>{"b|b.md|", "B|B.md|", "b|b.txt|TXT", "B|B|", "b|b.csv|CSV"}));
}

TEST(FileTree, BuiltAgainOnlyWhenTheScanOrACountChanged) {
    Vault v;
    add_note(v, "a.md");
    auto first = v.tree();
    EXPECT_EQ(v.tree(), first);

    note::Note& n = v.notes.front();
    n.take_edit("changed [[x]]");
    n.reparse();
    v.edited(n.path);
    EXPECT_EQ(v.tree(), first);

    ++v.tree_generation;
    auto after_scan = v.tree();
    EXPECT_NE(after_scan, first);
    EXPECT_EQ(*after_scan, *first);  // the caller's copy stays valid and unchanged

    v.folders.push_back(Path("new"));
    auto with_folder = v.tree();
    EXPECT_NE(with_folder, after_scan);
    EXPECT_EQ(with_folder->at(Path()).subfolders, std::vector<Path>{Path("new")});

    v.files.push_back(Path("x.pdf"));
    EXPECT_NE(v.tree(), with_folder);
    add_note(v, "b.md");
    EXPECT_EQ(v.tree()->at(Path()).files.size(), 3u);
}

}  // namespace
}  // namespace ostrel_core::vault
