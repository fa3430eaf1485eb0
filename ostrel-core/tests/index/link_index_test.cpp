#include "ostrel_core/index/link_index.hpp"

#include <gtest/gtest.h>

#include "ostrel_core/md/fuzzy.hpp"
#include "ostrel_core/note/note.hpp"

namespace ostrel_core::index {
namespace link_index_test {

struct NoteSpec {
    const char* path;
    std::vector<std::string> aliases;
};

// Builds an index over notes given in the vault's note order and other files in path order.
struct Fixture {
    std::vector<Path> note_paths;
    std::vector<std::vector<std::string>> aliases;
    std::vector<Path> files;
    LinkIndex ix;

    Fixture(std::vector<NoteSpec> notes, std::vector<const char*> others) {
        for (auto& n : notes) {
            note_paths.emplace_back(n.path);
            aliases.push_back(n.aliases);
        }
        for (auto* f : others) files.emplace_back(f);
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < note_paths.size(); ++i)
            entries.push_back(Entry{&note_paths[i], aliases[i]});
        ix = LinkIndex::build(entries, files);
    }
};

std::string shown(const std::optional<Path>& p) {
    return p ? p->bytes() : "(none)";
}

TEST(LinkIndexResolve, Table) {
    Fixture f({{"Archive/plan.md", {}},
               {"Projects/Plan.md", {}},
               {"roadmap.md", {}},
               {"Strategy.md", {"Roadmap", "Vision 2030"}},
               {"a.md", {}},
               {"notes/b.c.md", {}},
               {"x.md.md", {}}},
              {"a.md.bak", "img/Cat.png", "pics/idea.png", "plan#x.pdf"});
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"plan", "Archive/plan.md"},  // by stem: the first note in note order
        {"projects/plan", "Projects/Plan.md"},
        {"Projects/Plan.md", "Projects/Plan.md"},
        {"Plan.MD", "Archive/plan.md"},
        {"plan.md.md", "Archive/plan.md"},
        {"  plan \t", "Archive/plan.md"},
        {"roadmap", "roadmap.md"},  // a stem wins over an alias
        {"vision 2030", "Strategy.md"},
        {"VISION 2030.md", "Strategy.md"},
        {"img/cat.png", "img/Cat.png"},
        {"cat.png", "img/Cat.png"},
        {"cat", nullptr},
        {"img/cat", nullptr},
        {"a.md.bak", "a.md.bak"},
        {"a", "a.md"},
        {"notes/b.c", "notes/b.c.md"},
        {"b.c", "notes/b.c.md"},
        // Every trailing ".md" of the text goes, while the keys of x.md.md keep one: it is not found.
        {"x", nullptr},
        {"x.md", nullptr},
        {"plan#x.pdf", "plan#x.pdf"},
        {"plan#heading", nullptr},  // a "#" is part of the key
        {"", nullptr},
        {"   ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shown(f.ix.resolve(c.text)), c.want ? c.want : "(none)");
    }
    EXPECT_EQ(f.ix.stems.at("plan"), 2u);
}

TEST(LinkIndexResolve, ExactLinksNameOnePathOnly) {
    Fixture f({{"My Note.md", {}}, {"dir/a+b.md", {}}}, {"pic 1.png"});
    EXPECT_EQ(shown(f.ix.resolve("/My%20Note.md")), "My Note.md");
    EXPECT_EQ(shown(f.ix.resolve("  /My+Note.md ")), "My Note.md");
    EXPECT_EQ(shown(f.ix.resolve("/dir/a%2Bb.md")), "dir/a+b.md");
    EXPECT_EQ(shown(f.ix.resolve("/pic%201.png")), "pic 1.png");
    // Never by name, never without the extension.
    EXPECT_EQ(shown(f.ix.resolve("/My Note")), "(none)");
    EXPECT_EQ(shown(f.ix.resolve("/a+b.md")), "(none)");
    EXPECT_EQ(shown(f.ix.resolve("/missing.md")), "(none)");
}

TEST(LinkIndexAt, FullPathsOnly) {
    Fixture f({{"notes/idea.md", {}}}, {"idea.png", "pics/idea.png", "x/a.MD"});
    EXPECT_EQ(shown(f.ix.at(Path("Notes/Idea.md"))), "notes/idea.md");
    EXPECT_EQ(shown(f.ix.at(Path("idea.png"))), "idea.png");
    EXPECT_EQ(shown(f.ix.at(Path("pics/idea.png"))), "pics/idea.png");
    // "x.png" is only the file name of other files: no file name key counts as a path.
    Fixture g({}, {"pics/x.png"});
    EXPECT_EQ(shown(g.ix.at(Path("x.png"))), "(none)");
    EXPECT_EQ(shown(f.ix.at(Path("notes/idea"))), "(none)");
    EXPECT_EQ(shown(f.ix.at(Path(".md"))), "(none)");
    EXPECT_EQ(shown(f.ix.at(Path("x/a.md"))), "x/a.MD");
}

TEST(FindNote, SurvivesReordering) {
    std::vector<note::Note> notes;
    for (const char* p : {"a.md", "b.md", "c.md"})
        notes.push_back(note::Note::with_eol(Path(p), "", md::Eol::Lf));
    FindCache cache;
    EXPECT_EQ(find_note(notes, cache, Path("b.md")), 1u);
    EXPECT_EQ(find_note(notes, cache, Path("b.md/")), 1u);
    EXPECT_EQ(find_note(notes, cache, Path("z.md")), std::nullopt);
    std::swap(notes[0], notes[2]);  // same count, other order
    EXPECT_EQ(find_note(notes, cache, Path("a.md")), 2u);
    EXPECT_EQ(find_note(notes, cache, Path("c.md")), 0u);
    notes.pop_back();
    EXPECT_EQ(find_note(notes, cache, Path("a.md")), std::nullopt);
}

TEST(FuzzyRank, NameBeatsPath) {
    auto in_name = fuzzy_rank("plan", "plan", Path("x/plan.md"));
    auto in_path = fuzzy_rank("x/p", "plan", Path("x/plan.md"));
    ASSERT_TRUE(in_name);
    ASSERT_TRUE(in_path);
    auto bare = md::fuzzy("x/p", "x/plan.md");
    ASSERT_TRUE(bare);
    EXPECT_EQ(*in_path, static_cast<std::uint32_t>(*bare) + 50);
    EXPECT_FALSE(fuzzy_rank("zzz", "plan", Path("x/plan.md")));
}

}  // namespace link_index_test
}  // namespace ostrel_core::index
