#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/vault/back_links.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/temp_folder.hpp"

namespace ostrel_core::vault {
namespace {

note::Note make_note(const char* path, std::string text = "") {
    return note::Note::with_eol(Path(path), std::move(text), md::Eol::Lf);
}

// The back links as a plain map, by resolving every link of every note (repeats and links to the note
// itself left out).
using PlainBacks = std::unordered_map<Path, std::vector<std::size_t>>;

PlainBacks plain_backs(const Vault& v) {
    PlainBacks plain;
    auto index = v.link_index();
    for (std::size_t i = 0; i < v.notes.size(); ++i) {
        for (const std::string_view link : v.notes[i].links) {
            auto target = index->resolve(link);
            if (!target || *target == v.notes[i].path) continue;
            auto& list = plain[*target];
            if (list.empty() || list.back() != i) list.push_back(i);
        }
    }
    return plain;
}

// The table read both ways: walked target by target, and looked up by each path the plain map holds.
PlainBacks walked(const BackLinks& table) {
    PlainBacks out;
    for (std::size_t k = 0; k < table.size(); ++k) {
        auto from = table.from(k);
        auto [at, added] = out.try_emplace(Path(table.target(k)), from.begin(), from.end());
        EXPECT_TRUE(added) << "target listed twice: " << table.target(k);
    }
    return out;
}

void expect_same(const BackLinks& table, const PlainBacks& plain) {
    EXPECT_EQ(walked(table), plain);
    for (const auto& [target, list] : plain) {
        auto found = table.of(target);
        EXPECT_EQ(std::vector<std::size_t>(found.begin(), found.end()), list) << target.bytes();
    }
}

std::vector<std::string> paths_of(const std::vector<const note::Note*>& notes) {
    std::vector<std::string> out;
    for (const note::Note* n : notes) out.push_back(n->path.bytes());
    return out;
}

// A small vault, notes in the vault's order (lower-cased vault text).
class Queries : public ::testing::Test {
  protected:
    Vault v;

    void SetUp() override {
        v.notes.push_back(make_note("A.md", "[[B]] and [[B|again]] and [[A]]\n#Foo here\n"));
        v.notes.push_back(make_note("Archive/plan.md", "old plan\n"));
        v.notes.push_back(
            make_note("B.md", "---\naliases: [Bee]\n---\n# Top\nsee [[Nowhere]] and [[A]] and [[A]]\n"));
        v.notes.push_back(make_note("C.md", "the planet is big\n#foo\n"));
        v.notes.push_back(make_note("Projects/Plan.md", "links [[Plan]]\n"));
        v.files = {Path("img/a.png"), Path("pics/a.png"), Path("solo.png")};
    }

    std::vector<std::string> mention_paths(const char* path, const char* name) {
        std::vector<std::string> out;
        for (std::size_t i : *v.unlinked_mentions(Path(path), name)) out.push_back(v.notes[i].path.bytes());
        return out;
    }
};

TEST_F(Queries, BacklinksSkipTheNoteItselfAndRepeats) {
    EXPECT_EQ(paths_of(v.backlinks(Path("B.md"))), std::vector<std::string>{"A.md"});
    EXPECT_EQ(paths_of(v.backlinks(Path("A.md"))), std::vector<std::string>{"B.md"});
    EXPECT_TRUE(v.backlinks(Path("C.md")).empty());
    EXPECT_EQ(v.back_index(), v.back_index());
}

// The table is built with numbered link texts and targets; it must equal what resolving every link of every
// note gives. Long link texts that share their first bytes, many distinct texts, a note whose first link
// is to itself (also written as an exact link with other bytes), and links that resolve to nothing.
TEST(BackIndex, SameAsResolvingEveryLink) {
    Vault v;
    const std::string shared = "Projects/Alpha/Long shared name ";
    for (int i = 0; i < 120; ++i) {
        std::string own = shared + std::to_string(i);
        std::string text = i % 3 == 0 ? "[[" + own + "]] " : "";
        if (i % 5 == 0) text += "[[/" + own + ".md]] ";
        for (int k = 1; k <= 6; ++k) {
            int other = (i * 7 + k * 13) % 120;
            text += "[[" + shared + std::to_string(other) + "]] [[Long shared name " + std::to_string(other) +
                    "]] [[Nowhere " + std::to_string(k) + "]]\n";
        }
        v.notes.push_back(make_note((own + ".md").c_str(), text));
    }
    const PlainBacks plain = plain_backs(v);
    expect_same(*v.back_index(), plain);
    EXPECT_FALSE(plain.empty());
}

// Many notes over a few folders whose names repeat (so short links pick among them), other files, links by
// name, by path, as exact links, with headings and labels, to nothing and to the note itself, non-ASCII
// names; then look-ups of every path spelled several ways, and of paths no link reaches.
TEST(BackIndex, AgreesWithAPlainMapOverRandomVaults) {
    const char* const folders[] = {"", "Notes/", "Notes/Deep/", "Été/", "x/"};
    const char* const names[] = {
        "Alpha", "alpha", "Beta", "Plan", "日本", "Été", "A long name shared by many"};
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        Vault v;
        std::vector<std::string> stems;
        for (std::size_t f = 0; f < std::size(folders); ++f) {
            for (std::size_t n = 0; n < std::size(names); ++n) {
                if (pick(4) == 0) continue;
                stems.push_back(std::string(folders[f]) + names[n] +
                                (pick(3) == 0 ? " " + std::to_string(n) : ""));
            }
        }
        v.files = {Path("x/pic.png"), Path("pic.png"), Path("Notes/日本.pdf")};
        for (const std::string& stem : stems) {
            std::string text;
            for (std::size_t l = pick(12); l > 0; --l) {
                const std::string& other = stems[pick(stems.size())];
                const std::string name = other.substr(other.rfind('/') + 1);
                switch (pick(8)) {
                    case 0:
                        text += "[[" + name + "]] ";
                        break;
                    case 1:
                        text += "[[" + other + "]] ";
                        break;
                    case 2:
                        text += "[[/" + other + ".md]] ";
                        break;
                    case 3:
                        text += "[[" + name + "#Part|shown]] ";
                        break;
                    case 4:
                        text += "[[" + stem + "]] ";
                        break;
                    case 5:
                        text += "[[Missing " + std::to_string(pick(5)) + "]] ";
                        break;
                    case 6:
                        text += "[[pic.png]] ![[日本.pdf]] ";
                        break;
                    default:
                        text += "[[" + name + "]]\n";
                        break;
                }
            }
            v.notes.push_back(make_note((stem + ".md").c_str(), text));
        }
        const PlainBacks plain = plain_backs(v);
        ASSERT_FALSE(plain.empty());
        auto table = v.back_index();
        expect_same(*table, plain);
        std::vector<std::string> asked = {"nowhere.md", "", "Notes", "x/pic.png/extra"};
        for (const auto& [target, list] : plain) {
            const std::string& bytes = target.bytes();
            const std::size_t cut = bytes.rfind('/');
            asked.push_back(bytes + "/");
            if (cut != std::string::npos) {
                asked.push_back(bytes.substr(0, cut) + "//" + bytes.substr(cut + 1));
                asked.push_back(bytes.substr(0, cut) + "/./" + bytes.substr(cut + 1));
            }
        }
        for (const std::string& bytes : asked) {
            auto found = table->of(Path(bytes));
            auto want = plain.find(Path(bytes));
            EXPECT_EQ(std::vector<std::size_t>(found.begin(), found.end()),
                      want == plain.end() ? std::vector<std::size_t>{} : want->second)
                << bytes;
        }
    }
}

// The status line's count of one note's back links, counted without the table: the same as the table's
// for every note, also where a link names its note only after lower-casing (other case, a Kelvin sign, a
// dotted capital I), with ".md" endings in any case, with blanks around, by an alias in other case, by
// path or as an exact link; links to the note itself and repeats do not count; and once the table is
// built the count is read from it.
TEST(BacklinkCount, SameAsTheTableWithoutBuildingIt) {
    const char* const stems[] = {"Alpha", "Notes/alpha", "Kilo", "Notes/Deep/İris", "iris", "Plan.md", "Été"};
    const char* const links[] = {"ALPHA",
                                 "alpha.MD",
                                 " Alpha ",
                                 "Notes/Alpha.md.md",
                                 "\u212Ailo",
                                 "KILO",
                                 "İris",
                                 "i\u0307ris",
                                 "/Notes/alpha.md",
                                 "Plan",
                                 "Plan.md",
                                 "ÉTÉ",
                                 "été",
                                 "Bee",
                                 "BEE",
                                 "Nowhere",
                                 "pic.png",
                                 "NOTES/DEEP/İRIS",
                                 "Notes/Deep/iris",
                                 "lpha"};
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        Vault v;
        v.files = {Path("pic.png")};
        for (std::size_t n = 0; n < std::size(stems); ++n) {
            std::string text = n == 0 ? "---\naliases: [bee, Other]\n---\n" : "";
            for (std::size_t l = pick(6); l > 0; --l)
                text += "[[" + std::string(links[pick(std::size(links))]) + "]] ";
            v.notes.push_back(make_note((std::string(stems[n]) + ".md").c_str(), text));
        }
        const PlainBacks plain = plain_backs(v);
        std::vector<std::size_t> counted;
        for (const note::Note& n : v.notes) counted.push_back(v.backlink_count(n.path));
        for (std::size_t i = 0; i < v.notes.size(); ++i) {
            const auto want = plain.find(v.notes[i].path);
            EXPECT_EQ(counted[i], want == plain.end() ? 0u : want->second.size()) << v.notes[i].path.bytes();
            EXPECT_EQ(v.backlink_count(v.notes[i].path), v.backlinks(v.notes[i].path).size());
        }
        EXPECT_EQ(v.backlink_count(Path("pic.png")), v.backlinks(Path("pic.png")).size());
    }
}

// A vault large enough that the count is shared out in blocks: the blocks add up to the table's count,
// the target's own links and a note linking twice counted as in a small vault.
TEST(BacklinkCount, LargeVaultCountedInBlocksAsTheTable) {
    Vault v;
    v.notes.push_back(make_note("Target.md", "[[Target]] [[N 1]]\n"));
    for (std::size_t n = 1; n <= 3000; ++n) {
        std::string text = "line\n";
        if (n % 3 == 0) text += "[[target]] and [[Target.md]]\n";
        if (n % 7 == 0) text += "[[N " + std::to_string(n - 1) + "]]\n";
        v.notes.push_back(make_note(("Many/N " + std::to_string(n) + ".md").c_str(), text));
    }
    EXPECT_EQ(v.backlink_count(Path("Target.md")), 1000u);
    EXPECT_EQ(v.backlink_count(Path("Many/N 13.md")), 1u);
    EXPECT_EQ(v.backlink_count(Path("Many/N 14.md")), 0u);
    EXPECT_EQ(v.backlink_count(Path("Target.md")), v.backlinks(Path("Target.md")).size());
}

TEST_F(Queries, OutgoingListsEachTextOnceWithItsTarget) {
    auto out = v.outgoing(Path("B.md"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].first, "Nowhere");
    EXPECT_FALSE(out[0].second);
    EXPECT_EQ(out[1].first, "A");
    EXPECT_EQ(out[1].second, Path("A.md"));
    EXPECT_TRUE(v.outgoing(Path("missing.md")).empty());
}

TEST_F(Queries, LinkNamesInTheirOrder) {
    // A name that leads to another note or file first is given as the path that leads to its own.
    EXPECT_EQ(*v.link_names(),
              (std::vector<std::string>{"A", "plan", "B", "Bee", "B#Top", "C", "Projects/Plan", "a.png",
                                        "pics/a.png", "solo.png"}));
    EXPECT_EQ(v.link_names(), v.link_names());
}

// The names the completion writes into a link lead to their notes and files: a name a wiki link cuts
// ("#", "|", "]]"), or one that a note answers to first (the workbook "book.xlsx" beside a note of that
// name), is offered as the exact link; an alias that would not lead to its note is left out.
TEST(LinkNames, EachNameLeadsToItsNote) {
    Vault w;
    for (const char* path : {"C# basics.md", "a|b.md", "x]].md", "Plain.md", "sub/book.xlsx.md"}) {
        note::Note n = make_note(
            path, std::string(path) == "Plain.md" ? "---\naliases: [Fine, Bad#alias]\n---\n# Top\n" : "");
        n.reparse();
        w.notes.push_back(std::move(n));
    }
    w.files.emplace_back("book.xlsx");
    EXPECT_EQ(*w.link_names(),
              (std::vector<std::string>{"/C%23 basics.md", "/a%7Cb.md", "/x%5D%5D.md", "Plain", "Fine",
                                        "Plain#Top", "book.xlsx", "/book.xlsx"}));
    auto ix = w.link_index();
    for (const std::string& name : *w.link_names()) {
        EXPECT_TRUE(ix->resolve(name.substr(0, name.find('#', 1)))) << name;
    }
}

TEST_F(Queries, HowALinkIsWritten) {
    struct Case {
        const char* path;
        bool is_note;
        std::string link;
    };
    const Case cases[] = {
        {"img/a.png", false, "img/a.png"},  // the name is shared
        {"solo.png", false, "solo.png"},
        {"C.md", true, "C"},
        {"Projects/Plan.md", true, "Projects/Plan"},  // the bare stem reads as Archive/plan.md
        {"x/Odd#name.md", true, "/x/Odd%23name.md"},
        {"trailing .md", true, "/trailing .md"},  // never bare
    };
    v.notes.push_back(make_note("trailing .md"));
    v.notes.push_back(make_note("x/Odd#name.md"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.is_note ? v.note_link(Path(c.path)) : v.link_to(Path(c.path)), c.link);
    }
    v.files = {Path("img/a.png")};
    EXPECT_EQ(v.link_to(Path("img/a.png")), "a.png");
}

TEST_F(Queries, ReadsAs) {
    struct Case {
        const char* text;
        const char* path;
        bool reads;
    };
    const Case cases[] = {
        {"C", "C.md", true},   {" C", "C.md", false},  {"C ", "C.md", false},
        {"/C", "C.md", false}, {"c", "C.md", true},    {"C", "A.md", false},
        {"", "C.md", false},   {"C|x", "C.md", false}, {"Bee", "B.md", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(v.reads_as(c.text, Path(c.path)), c.reads);
    }
}

TEST_F(Queries, UnlinkedMentionsBySubstringLeaveOutLinkersAndTheNote) {
    // C.md says "planet"; Projects/Plan.md says "Plan" but links to it ([[Plan]] reads as the first plan).
    EXPECT_EQ(mention_paths("Archive/plan.md", "plan"), std::vector<std::string>{"C.md"});
    // Projects/Plan.md links to [[Plan]], which resolves to Archive/plan.md: it is a linker there, but its
    // own note for the other path.
    EXPECT_EQ(mention_paths("Projects/Plan.md", "Plan"),
              (std::vector<std::string>{"Archive/plan.md", "C.md"}));
}

TEST_F(Queries, MentionsAreCachedForOnePath) {
    auto first = v.unlinked_mentions(Path("C.md"), "C");
    EXPECT_EQ(first, v.unlinked_mentions(Path("C.md"), "C"));
    auto other = v.unlinked_mentions(Path("A.md"), "A");
    EXPECT_NE(other, first);
    EXPECT_NE(v.unlinked_mentions(Path("C.md"), "C"), first);
}

// Typing in a note leaves what was found in the others; a change of another note, or the note's own aliases
// (a link text may then name it), finds them again.
TEST_F(Queries, MentionsOutlastTypingInTheirOwnNote) {
    const Path plan("Archive/plan.md"), c("C.md");
    auto first = v.unlinked_mentions(plan, "plan");
    v.change_text(plan, 0, 0, "an ");
    v.change_text(plan, 3, 0, "older ");
    EXPECT_EQ(v.unlinked_mentions(plan, "plan"), first);
    v.change_text(c, 0, 0, "[[Zed]] ");
    auto after_other = v.unlinked_mentions(plan, "plan");
    EXPECT_NE(after_other, first);
    EXPECT_EQ(mention_paths("Archive/plan.md", "plan"), std::vector<std::string>{"C.md"});
    v.change_text(plan, 0, 0, "---\naliases: [Zed]\n---\n");
    EXPECT_TRUE(mention_paths("Archive/plan.md", "plan").empty());
}

TEST(ChangedOnly, TellsARunOfEditsOfOneNote) {
    Vault v;
    const Path a("a.md"), b("b.md");
    const std::uint64_t start = v.change_count;
    v.edited(a);
    const std::uint64_t after_one = v.change_count;
    v.edited(a);
    EXPECT_TRUE(v.changed_only(a, start));
    EXPECT_TRUE(v.changed_only(a, after_one));
    EXPECT_TRUE(v.changed_only(b, v.change_count));  // nothing changed since
    EXPECT_FALSE(v.changed_only(b, after_one));
    v.edited(b);
    EXPECT_FALSE(v.changed_only(a, start));
    EXPECT_FALSE(v.changed_only(b, start));
    const std::uint64_t b_run = v.change_count - 1;
    EXPECT_TRUE(v.changed_only(b, b_run));
    ++v.change_count;  // a change that is no edit (a scan)
    EXPECT_FALSE(v.changed_only(b, b_run));
    v.edited(b);
    EXPECT_FALSE(v.changed_only(b, b_run));
}

// A query that is a tag finds the notes that carry it (or a tag nested below it), their front matter
// included, where no line holds the "#"; typing the tag on from a shorter query finds them too.
TEST_F(Queries, ATagQueryFindsTheNotesTaggedWithIt) {
    v.notes.push_back(make_note("Listed.md", "---\ntags:\n  - daily\n---\n# Listed\n"));
    v.notes.push_back(make_note("Nested.md", "---\ntags: [Daily/work]\n---\nbody\n"));
    v.notes.push_back(make_note("Other.md", "---\ntags: [dailyish]\n---\nbody\n"));
    v.notes.push_back(make_note("Inline.md", "today #daily\n"));
    const auto found = [&](std::string_view query) {
        std::vector<std::string> out;
        for (const Vault::LineHits::Found& f : v.search_lines(query)->found)
            out.push_back(v.notes[f.note].path.bytes());
        return out;
    };
    const std::vector<std::string> tagged{"Listed.md", "Nested.md", "Inline.md"};
    EXPECT_EQ(found("#daily"), tagged);
    EXPECT_EQ(found("#dai"), std::vector<std::string>{"Inline.md"});
    EXPECT_EQ(found("#daily"), tagged) << "narrowed from #dai";
    EXPECT_EQ(found("#daily/work"), std::vector<std::string>{"Nested.md"});
}

TEST_F(Queries, SearchLines) {
    v.notes.push_back(make_note("Long.md", "   " + std::string(150, 'x') + "é needle\n"));
    v.notes.push_back(make_note("Zeta.md", "nothing\n"));
    // Note `k`'s lines found, as numbers and shown texts.
    using Lines = std::vector<std::pair<std::uint64_t, std::string>>;
    const auto lines = [&](const Vault::LineHits& hits, std::size_t k) {
        Lines out;
        const Vault::LineHits::Found& f = hits.found[k];
        for (const Vault::LineHits::Line& line : hits.lines_of(f))
            out.emplace_back(line.number, Vault::LineHits::line_text(v.notes[f.note].text(), line));
        return out;
    };
    auto hits = v.search_lines("plan");
    ASSERT_EQ(hits->size(), 3u);
    EXPECT_EQ(v.notes[hits->found[0].note].path, Path("Archive/plan.md"));
    EXPECT_EQ(lines(*hits, 0), (Lines{{0, "old plan"}}));
    EXPECT_EQ(v.notes[hits->found[1].note].path, Path("C.md"));
    EXPECT_EQ(v.notes[hits->found[2].note].path, Path("Projects/Plan.md"));

    // Found only in its name: listed with no lines.
    auto named = v.search_lines("zet");
    ASSERT_EQ(named->size(), 1u);
    EXPECT_EQ(v.notes[named->found[0].note].path, Path("Zeta.md"));
    EXPECT_TRUE(lines(*named, 0).empty());

    auto top = v.search_lines("# top");
    ASSERT_EQ(top->size(), 1u);
    EXPECT_EQ(lines(*top, 0)[0], (std::pair<std::uint64_t, std::string>{3, "# Top"}));

    // Every line of every note for an empty query, the empty last line too; a line end in the query
    // matches no line.
    auto every = v.search_lines("");
    ASSERT_EQ(every->size(), v.notes.size());
    ASSERT_EQ(lines(*every, 0).size(), 3u);
    EXPECT_EQ(lines(*every, 0)[2], (std::pair<std::uint64_t, std::string>{2, ""}));
    auto across = v.search_lines("[[a]]\n#foo");
    EXPECT_TRUE(across->empty());
    // Upper-case characters whose lower-case forms are longer or shorter keep the lines in step.
    v.notes.push_back(make_note("Case.md", "İİİ\nKELVIN \u212A\nfind ME\n"));
    auto mixed = v.search_lines("find me");
    ASSERT_EQ(mixed->size(), 1u);
    EXPECT_EQ(lines(*mixed, 0), (Lines{{2, "find ME"}}));

    auto cut = v.search_lines("xxx");
    ASSERT_EQ(cut->size(), 1u);
    EXPECT_EQ(lines(*cut, 0)[0].second, std::string(140, 'x'));
    // Typing on narrows the search, also to a query ending in a blank; a line past its note's end (held by
    // an older search) reads as empty.
    ASSERT_EQ(v.search_lines("xx")->size(), 1u);
    auto blank = v.search_lines("xx\u00E9 ");
    ASSERT_EQ(blank->size(), 1u);
    EXPECT_EQ(lines(*blank, 0)[0].first, 0u);
    EXPECT_EQ(Vault::LineHits::line_text("abc", Vault::LineHits::Line{0, 10}), "");
}

TEST_F(Queries, SearchIsCachedUntilTheVaultChanges) {
    auto first = v.search_lines("plan");
    EXPECT_EQ(first, v.search_lines("plan"));
    v.edited(Path("C.md"));
    auto again = v.search_lines("plan");
    EXPECT_NE(again, first);
    EXPECT_EQ(*again, *first);  // the old result stays valid for whoever holds it
    EXPECT_NE(v.search_lines("planet"), again);
}

TEST_F(Queries, TagsCountLowerCased) {
    EXPECT_EQ(v.tags(), (std::map<std::string, std::size_t>{{"#foo", 2}}));
}

TEST_F(Queries, FilesNamed) {
    v.files.push_back(Path("x/SOLO.png"));
    EXPECT_EQ(v.files_named(), (std::unordered_map<std::string, std::size_t>{{"a.png", 2}, {"solo.png", 2}}));
}

TEST_F(Queries, DocTextPrefersTheOpenDocument) {
    ostrel_test::TempFolder dir;
    ostrel_test::put_file(dir.path("board.canvas"), "on disk");
    EXPECT_EQ(v.doc_text(Path("board.canvas")), std::nullopt);  // no vault open
    v.root = dir.path();
    EXPECT_EQ(v.doc_text(Path("board.canvas")), "on disk");
    v.doc_texts[Path("board.canvas")] = "open";
    EXPECT_EQ(v.doc_text(Path("board.canvas/")), "open");
    EXPECT_EQ(v.doc_text(Path("missing.canvas")), std::nullopt);
}

}  // namespace
}  // namespace ostrel_core::vault
