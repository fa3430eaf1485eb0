#include "ostrel_core/index/link_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ostrel_core/md/fuzzy.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/unicode.hpp"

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
    EXPECT_EQ(f.ix.stem_count("plan"), 2u);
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

// Many notes whose stems and aliases repeat, against maps filled by the same rule (the first file keeps a
// key): every key and some missing ones are looked up, after the keys have crowded the tables.
TEST(LinkIndexResolve, AgreesWithMapsOverManyRepeatedKeys) {
    std::vector<NoteSpec> specs;
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        texts.push_back("F" + std::to_string(i % 37) + "/Sub " + std::to_string(i % 5) + "/Name " +
                        std::to_string(i % 701) + ".md");
    }
    std::sort(texts.begin(), texts.end());
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        specs.push_back(
            {texts[i].c_str(), {"Alias " + std::to_string(i % 997), "Ä" + std::to_string(i % 13)}});
    }
    std::vector<std::string> others;
    for (int i = 0; i < 400; ++i)
        others.push_back("pics/" + std::to_string(i % 7) + "/P" + std::to_string(i) + ".png");
    std::sort(others.begin(), others.end());
    std::vector<const char*> other_ptrs;
    for (const auto& o : others) other_ptrs.push_back(o.c_str());
    Fixture f(specs, other_ptrs);

    std::map<std::string, std::size_t> stems;
    std::map<std::string, std::string> by_path, by_stem, by_alias, by_file;
    for (const NoteSpec& n : specs) {
        const std::string p = n.path;
        const std::string stem = p.substr(p.rfind('/') + 1, p.size() - p.rfind('/') - 4);
        by_path.try_emplace(text::lower(p.substr(0, p.size() - 3)), p);
        by_stem.try_emplace(text::lower(stem), p);
        stems[text::lower(stem)] += 1;
        for (const std::string& a : n.aliases) by_alias.try_emplace(text::lower(a), p);
    }
    for (const std::string& o : others) {
        by_file.try_emplace(text::lower(o), o);
        by_file.try_emplace(text::lower(o.substr(o.rfind('/') + 1)), o);
    }
    // Looked up in the index's order: a path, a stem, an alias, then another file's key.
    auto expected = [&](const std::string& key) -> std::string {
        for (const auto* table : {&by_path, &by_stem, &by_alias, &by_file}) {
            if (auto it = table->find(key); it != table->end()) return it->second;
        }
        return "(none)";
    };
    for (const auto* table : {&by_path, &by_stem, &by_alias, &by_file}) {
        for (const auto& [key, path] : *table) {
            SCOPED_TRACE(key);
            EXPECT_EQ(shown(f.ix.resolve(key)), expected(key));
            EXPECT_EQ(shown(f.ix.resolve(key + "x")), expected(key + "x"));
        }
    }
    for (const auto& [stem, count] : stems) EXPECT_EQ(f.ix.stem_count(stem), count) << stem;
    EXPECT_EQ(f.ix.stem_count("name 999"), 0u);
    for (const NoteSpec& n : specs) {
        const std::string p = n.path;
        EXPECT_EQ(shown(f.ix.note_by_path(text::lower(p.substr(0, p.size() - 3)))), p);
        // Exact links find every path, also written with extra separators.
        std::string loose = "/" + p;
        loose.insert(loose.find('/', 1), "//.");
        const std::optional<Path> exact = f.ix.resolve(loose);
        EXPECT_TRUE(exact && *exact == Path(p)) << loose;
    }
}

// An index made with an earlier one lends that one's path keys only when the paths are the same, in the
// same order: as a vault opens (the listing's index, then the notes' aliases read), after aliases changed,
// and with an earlier index of other paths or of the same paths in another order, every lookup answers as
// an index built afresh.
TEST(LinkIndexResolve, AnIndexMadeWithAnEarlierOneAnswersAsAFreshOne) {
    const std::vector<NoteSpec> now = {{"Archive/plan.md", {"Vision", "Roadmap"}},
                                       {"Projects/Plan.md", {"vision"}},
                                       {"roadmap.md", {}},
                                       {"Strategy.md", {"Goals 2030", "Ärger"}}};
    const std::vector<const char*> others = {"img/Cat.png", "plan#x.pdf"};
    struct Before {
        const char* what;
        std::vector<NoteSpec> notes;
        std::vector<const char*> files;
    };
    const Before befores[] = {
        {"the listing: no aliases read yet",
         {{"Archive/plan.md", {}}, {"Projects/Plan.md", {}}, {"roadmap.md", {}}, {"Strategy.md", {}}},
         others},
        {"one note read first",
         {{"Archive/plan.md", {"Vision"}}, {"Projects/Plan.md", {}}, {"roadmap.md", {}}, {"Strategy.md", {}}},
         others},
        {"other aliases",
         {{"Archive/plan.md", {"Old"}},
          {"Projects/Plan.md", {"Goals 2030"}},
          {"roadmap.md", {}},
          {"Strategy.md", {"Plan"}}},
         others},
        {"the notes in another order",
         {{"Projects/Plan.md", {}}, {"Archive/plan.md", {}}, {"roadmap.md", {}}, {"Strategy.md", {}}},
         others},
        {"a note more",
         {{"Archive/plan.md", {}},
          {"Projects/Plan.md", {}},
          {"roadmap.md", {}},
          {"Strategy.md", {}},
          {"zebra.md", {"Cat"}}},
         others},
        {"a file less",
         {{"Archive/plan.md", {}}, {"Projects/Plan.md", {}}, {"roadmap.md", {}}, {"Strategy.md", {}}},
         {"img/Cat.png"}},
        {"an empty index", {}, {}},
    };
    const Fixture fresh(now, others);
    const char* texts[] = {"plan",       "projects/plan", "vision",   "VISION.md",    "roadmap",
                           "goals 2030", "ärger",         "old",      "cat.png",      "cat",
                           "zebra",      "plan#x.pdf",    "strategy", "/Strategy.md", "/zebra.md"};
    for (const Before& b : befores) {
        SCOPED_TRACE(b.what);
        const Fixture earlier(b.notes, b.files);
        Fixture later(now, others);
        std::vector<Entry> entries;
        for (std::size_t i = 0; i < later.note_paths.size(); ++i)
            entries.push_back(Entry{&later.note_paths[i], later.aliases[i]});
        const LinkIndex made = LinkIndex::build(entries, later.files, &earlier.ix);
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            EXPECT_EQ(shown(made.resolve(text)), shown(fresh.ix.resolve(text)));
        }
        EXPECT_EQ(made.stem_count("plan"), 2u);
        EXPECT_EQ(made.path_count("roadmap"), 1u);
        // The index made from it lends its keys on in turn.
        const LinkIndex again = LinkIndex::build(entries, later.files, &made);
        for (const char* text : texts) EXPECT_EQ(shown(again.resolve(text)), shown(fresh.ix.resolve(text)));
    }
}

TEST(LinkIndexResolve, EmptyIndexFindsNothing) {
    Fixture f({}, {});
    for (const char* text : {"a", "/a.md", "a.png", ""})
        EXPECT_EQ(shown(f.ix.resolve(text)), "(none)") << text;
    EXPECT_EQ(shown(f.ix.at(Path("a.md"))), "(none)");
    EXPECT_EQ(f.ix.stem_count("a"), 0u);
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
