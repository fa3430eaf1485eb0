/*
 * Checks the Markdown and the pictures that pptx::open produces from PowerPoint packages. Helpers
 * write shapes, paragraphs, runs and relationships as markup, deck() packs the slides into a file,
 * and the tests compare the whole Markdown or its decisive parts. The later tests cover limits:
 * the number of slides and pictures, the XML budget of a package and the cap on the Markdown. When
 * the budget or the Markdown cap is reached, the output ends with a line that counts the slides
 * not given.
 */
#include "ostrel_content/pptx/pptx.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_content/pack/budget.hpp"
#include "ostrel_content/pptx/part.hpp"
#include "slide_package.hpp"
#include "support/slide_bomb.hpp"

namespace pptx_test {

namespace pptx = ostrel_content::pptx;
using namespace slides;

// These relationships have fixed ids that the slide markup refers to, so a slide using pic("rId2")
// must also list kImage. Part targets are relative to the slide's folder.
const std::string kImage = rel("rId2", "../media/image1.png");
const std::string kEmf = rel("rId3", "../media/image2.emf");
const std::string kWeb = rel("rId4", "https://example.com/a", "hyperlink", true);
const std::string kMail = rel("rId5", "mailto:me@example.com", "hyperlink", true);
const std::string kJump = rel("rId6", "slide2.xml", "slide");

// The link target is not in the run, only the relationship id. The text goes into the XML as it
// is, so it must already be escaped.
std::string link(const std::string& text, const std::string& rid) {
    return "<a:r><a:rPr lang=\"en-US\"><a:hlinkClick r:id=\"" + rid + "\"/></a:rPr><a:t>" + text +
           "</a:t></a:r>";
}
const std::string kBreak = "<a:br><a:rPr lang=\"en-US\"/></a:br>";

// A slide in the deck is given as its XML, then its relationships, then its notes, and the last
// two may be left out.
struct Case {
    const char* label;
    std::vector<Slide> deck;
    std::string markdown;
};

void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = pptx::open(deck(c.deck));
        // A failed assertion returns from this helper only, so the remaining cases of the call are
        // skipped while the calling test goes on.
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->markdown, c.markdown);
    }
}

TEST(Pptx, TitlesAndBody) {
    // A slide gives "## n." with its title, and body paragraphs become list items indented by two
    // blanks a level. Level 12 is held at 8, which is 16 blanks. A line break continues the item
    // under its text: at level 1 the marker follows 2 blanks and the next line starts after 4.
    // Subtitle paragraphs take no list marker.
    run({
        {"title and two body levels",
         {{slide(sp(p(r("Plan")), "title") + sp(p(r("first")) + p(r("second"), 1), ""))}},
         "## 1. Plan\n\n- first\n  - second\n"},
        {"centred title, text box, deep level capped at 8",
         {{slide(sp(p(r("T")), "ctrTitle") + sp(p(r("box")) + p(r("deep"), 12)))}},
         "## 1. T\n\n- box\n                - deep\n"},
        {"a second title goes to the body",
         {{slide(sp(p(r("One")), "title") + sp(p(r("Two")), "title"))}},
         "## 1. One\n\n- Two\n"},
        {"bold marks leave the title, italic stays",
         {{slide(sp(p(r("Bold", " b=\"1\"") + r(" it", " i=\"true\"")), "title"))}},
         "## 1. Bold *it*\n"},
        {"two title paragraphs are joined with a space",
         {{slide(sp(p(r("  Left")) + p(r("Right  ")), "title"))}},
         "## 1. Left Right\n"},
        {"a line break stays inside the item",
         {{slide(sp(p(r("a") + kBreak + r("b"), 1), "body"))}},
         "## 1.\n\n  - a\n    b\n"},
        {"subtitle paragraphs are plain",
         {{slide(sp(p(r("one")) + p(r("two"), 2), "subTitle"))}},
         "## 1.\n\none\n\ntwo\n"},
        {"date, footer, number and empty paragraphs are dropped",
         {{slide(sp(p(r("d")), "dt") + sp(p(r("f")), "ftr") + sp(p(r("7")), "sldNum") +
                 sp(p(r(" ")) + p("") + p(r("kept")), "obj"))}},
         "## 1.\n\n- kept\n"},
        {"formats: strike, bold, and level with a plus sign",
         {{slide(sp("<a:p><a:pPr lvl=\"+1\"/>" + r("x", " strike=\"sngStrike\"") +
                    r("y", " strike=\"noStrike\"") + r("z", " b=\"1\"") + "</a:p>"))}},
         "## 1.\n\n  - ~~x~~y**z**\n"},
        {"field text and entities",
         {{slide(sp(p("<a:fld id=\"{1}\" type=\"slidenum\"><a:t>&lt;3&#x41;</a:t></a:fld>")))}},
         "## 1.\n\n- <3A\n"},
    });
}

TEST(Pptx, TablesLinksAndAlternates) {
    // Paragraphs of a table cell are joined with <br>, since a Markdown table row must stay on one
    // line, and a pipe is escaped so that it does not open a new cell. rId9 is missing from the
    // slide's relationships, so that link keeps just its text.
    run({
        {"a table with a two-paragraph cell and a pipe",
         {{slide(tbl({{p(r("h1")), p(r("h2"))}, {p(r("first")) + p(r("second")), p(r("a|b"))}}))}},
         "## 1.\n\n| h1 | h2 |\n| --- | --- |\n| first<br>second | a\\|b |\n"},
        {"a table without text gives nothing", {{slide(tbl({{p("")}}))}}, "## 1.\n"},
        {"web and mail links kept, a jump to a slide is plain text",
         {{slide(sp(p(link("site", "rId4")) + p(link("mail", "rId5")) + p(link("next", "rId6")) +
                    p(link("none", "rId9")))),
           {kWeb, kMail, kJump}}},
         "## 1.\n\n- [site](https://example.com/a)\n- [mail](mailto:me@example.com)\n- next\n- none\n"},
        {"the fallback branch is never read, even when the choice is empty",
         {{slide("<mc:AlternateContent><mc:Choice Requires=\"p14\"/><mc:Fallback>" + sp(p(r("old"))) +
                 "</mc:Fallback></mc:AlternateContent>" +
                 "<mc:AlternateContent><mc:Choice Requires=\"a14\">" + sp(p(r("new"))) +
                 "</mc:Choice><mc:Fallback>" + sp(p(r("old"))) + "</mc:Fallback></mc:AlternateContent>")}},
         "## 1.\n\n- new\n"},
        {"two slides are separated by a rule",
         {{slide(sp(p(r("A")), "title"))}, {slide(sp(p(r("b"))))}},
         "## 1. A\n\n---\n\n## 2.\n\n- b\n"},
    });
}

TEST(Pptx, Notes) {
    // Only the body placeholder should reach the output: the slide image, the slide number and the
    // plain text box carry text that must not appear.
    const std::string bullets =
        notes(sp(p(r("Slide image")), "sldImg") + sp(p(r("top")) + p(r("- deep"), 2), "body") +
              sp(p(r("12")), "sldNum") + sp(p(r("box"))));
    // Notes become a quote after the slide's content. A "- " typed at the start of a note
    // paragraph is removed along with its level, and a line break continues inside the quote with
    // an indent. Broken notes XML costs the notes alone, unlike broken slide XML.
    run({
        {"notes only",
         {{slide(""), {}, notes(sp(p(r("say") + kBreak + r("this")), "body"))}},
         "## 1.\n\n> say\n>   this\n"},
        {"bullet notes lose markers and indentation",
         {{slide(sp(p(r("x")))), {}, bullets}},
         "## 1.\n\n- x\n\n> top\n> deep\n"},
        {"blank notes are none", {{slide(""), {}, notes(sp(p(r("  ")), "body"))}}, "## 1.\n"},
        {"broken notes only lose the notes", {{slide(sp(p(r("x")))), {}, notes("<p:sp>")}}, "## 1.\n\n- x\n"},
        {"the notes have no tables, pictures or links",
         {{slide(""), {kImage}, notes(tbl({{p(r("t"))}}) + pic("rId2") + sp(p(link("l", "rId4")), "body"))}},
         "## 1.\n\n> l\n"},
    });
}

TEST(Pptx, NotesByStrictTypeAndNotExternal) {
    const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships/notesSlide";
    // The external relationship points at a notes part that does exist, so only its external mode
    // can keep it from being used. Slide 1 must pass over it and take the strict one, and slide 2
    // is left without notes.
    const auto pkg = deck(
        {{slide("")}, {slide("")}},
        {{"ppt/slides/_rels/slide1.xml.rels", rels({rel("rA", "../notesSlides/n.xml", kNotesType, true),
                                                    rel("rB", "/ppt/notesSlides/n.xml", strict)})},
         {"ppt/slides/_rels/slide2.xml.rels", rels({rel("rA", "../notesSlides/n.xml", kNotesType, true)})},
         {"ppt/notesSlides/n.xml", notes(sp(p(r("hi")), "body"))}});
    const auto out = pptx::open(pkg);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->markdown, "## 1.\n\n> hi\n\n---\n\n## 2.\n");
}

TEST(Pptx, Pictures) {
    const auto out = pptx::open(deck({
        {slide(pic("rId2") + pic("rId2", "[x]\nmore ") + pic("rId3") + pic("rId3", "chart") + pic("rId8")),
         {kImage, kEmf}},
        {slide(pic("rId2", "again") + sp(p(r("after")))), {kImage}},
    }));
    ASSERT_TRUE(out.has_value());
    // In the description "[x]\nmore " the brackets and the line feed become blanks and the ends
    // are trimmed, which leaves "x  more". The EMF file is given as words, by its description or
    // else its file name. rId8 has no relationship here and leaves no trace.
    EXPECT_EQ(out->markdown,
              "## 1.\n\n![](image1.png)\n\n![x  more](image1.png)\n\n*(picture: image2.emf)*\n\n"
              "*(picture: chart)*\n\n---\n\n## 2.\n\n![again](image1.png)\n\n- after\n");
    // The PNG is shown three times on two slides but is loaded once.
    ASSERT_EQ(out->pictures.size(), 1u);
    EXPECT_EQ(out->pictures[0].name, "image1.png");
    EXPECT_EQ(std::string(out->pictures[0].bytes.begin(), out->pictures[0].bytes.end()), "PNG1");
}

TEST(Pptx, MissingAndBrokenParts) {
    struct Broken {
        const char* label;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> markdown;
    };
    // Without a readable archive or presentation part there is no document, and malformed slide
    // XML also refuses the whole file. A slide that is missing or not UTF-8 is just left out, and
    // the slides after it keep their numbers.
    const std::vector<Broken> cases = {
        {"no ZIP", {'P', 'K', 3, 4, 'x'}, std::nullopt},
        {"no presentation part", deck({}, {{"ppt/presentation.xml", "<drop/>"}}), std::nullopt},
        {"broken presentation part", deck({}, {{"ppt/presentation.xml", "<p:presentation><p:sldIdLst>"}}),
         std::nullopt},
        {"a broken slide makes the document unreadable",
         deck({{slide(sp(p(r("a"))))}, {"<p:sld><p:cSld></p:sld>"}}), std::nullopt},
        {"no slides", deck({}), ""},
        {"a missing slide keeps its number", deck({{slide(sp(p(r("a"))))}, {std::nullopt}, {slide("")}}),
         "## 1.\n\n- a\n\n---\n\n## 3.\n"},
        {"a slide that is not UTF-8 is left out", deck({{std::string("<p:sld>\xff</p:sld>")}, {slide("")}}),
         "## 2.\n"},
        {"unknown slide ids are passed over, no presentation relationships",
         deck({{slide("")}}, {{"ppt/_rels/presentation.xml.rels", "<drop/>"}}), ""},
        {"missing picture part keeps the reference",
         deck({{slide(pic("rId7")), {rel("rId7", "../media/gone.png")}}}), "## 1.\n\n![](gone.png)\n"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = pptx::open(c.bytes);
        // With both sides known to agree, the expected Markdown can be dereferenced below whenever
        // there is output.
        ASSERT_EQ(out.has_value(), c.markdown.has_value());
        if (out) {
            EXPECT_EQ(out->markdown, *c.markdown);
        }
    }
}

TEST(Pptx, SlideAndPictureCaps) {
    // 2001 entries of the slide list, all naming one small slide part.
    std::vector<std::string> ids(2001, "rId1");
    auto out =
        pptx::open(deck({{slide(sp(p(r("x")), "title"))}}, {{"ppt/presentation.xml", presentation(ids)}}));
    ASSERT_TRUE(out.has_value());
    // The line feeds around the heading make the match exact, and slide 2000 being present shows
    // that the limit does not cut too early.
    EXPECT_NE(out->markdown.find("\n## 2000. x\n"), std::string::npos);
    EXPECT_EQ(out->markdown.find("## 2001."), std::string::npos);

    // 401 distinct pictures: all are referred to, the first 400 loaded.
    std::string tree;
    std::vector<std::string> items;
    std::vector<support::Part> media;
    for (int i = 1; i <= 401; ++i) {
        const std::string n = std::to_string(i);
        tree += pic("rP" + n);
        items.push_back(rel("rP" + n, "../media/p" + n + ".png"));
        media.push_back({"ppt/media/p" + n + ".png", n});
    }
    out = pptx::open(deck({{slide(tree), items}}, media));
    ASSERT_TRUE(out.has_value());
    EXPECT_NE(out->markdown.find("![](p401.png)"), std::string::npos);
    ASSERT_EQ(out->pictures.size(), 400u);
    // Pictures are loaded in the order of their references, so the one left out is the last.
    EXPECT_EQ(out->pictures.back().name, "p400.png");
}

TEST(Pptx, XmlBudgetCutsABomb) {
    // A file of about 400 KB whose twenty slides inflate to 16 MiB each: one slide fits the package's XML
    // budget, the rest are not given, and nothing past the budget is read.
    const auto bomb = fuzz_support::slide_bomb();
    const std::size_t budget = ostrel_content::pack::xml_budget(bomb.size());
    // The budget must hold one part of the full size but not two, as the count of 19 below depends
    // on it. If the sample's size changes, these two checks fail first.
    ASSERT_GT(budget, pptx::kPartCap);
    ASSERT_LT(budget, 2 * pptx::kPartCap);
    const auto out = pptx::open(bomb);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->markdown.starts_with("## 1. Quarterly review\n\n- xxxxxxxx"));
    EXPECT_TRUE(out->markdown.ends_with("xxxxxxxx\n\n[19 more slides are not given.]\n"));
    EXPECT_LE(out->markdown.size(), budget);

    // A Markdown cap below the first slide's Markdown gives none of them, and stops reading at the cap.
    const auto capped = pptx::open(bomb, 1 << 20);
    ASSERT_TRUE(capped.has_value());
    // With no slide written, the closing line stands alone, without a separator before it.
    EXPECT_EQ(capped->markdown, "[20 more slides are not given.]\n");
}

TEST(Pptx, XmlBudgetCountsPartsThatFail) {
    // Twenty entries of the slide list name one part just over the per-part cap: each read inflates 16 MiB
    // before it fails and is charged that. The package is stored (large), so its budget is the ceiling of
    // 256 MiB: the sixteenth read spends it, and that slide and the five after it are not given.
    const support::Part big{"ppt/slides/slide1.xml", std::string(pptx::kPartCap + 1, ' '), true};
    // The second slide is a good one placed at the end of the list, so its absence shows that the
    // budget was spent and not that it could not be read.
    const std::vector<Slide> two = {{""}, {slide(sp(p(r("late"))))}};
    std::vector<std::string> ids(20, "rId1");
    ids.push_back("rId2");
    const auto out = pptx::open(deck(two, {big, {"ppt/presentation.xml", presentation(ids)}}));
    ASSERT_TRUE(out.has_value());
    // The budget covers 256 / 16 = 16 full reads, and the sixteenth uses it up. The first 15 of
    // the 21 entries are failed slides that are dropped without mention, which leaves 21 - 15 = 6
    // to count.
    EXPECT_EQ(out->markdown, "[6 more slides are not given.]\n");

    // Without the repeats the same slide is read.
    const auto one = pptx::open(deck(two, {big}));
    // Here the large part is read once, which leaves budget for the second slide.
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->markdown, "## 2.\n\n- late\n");
}

TEST(Pptx, MarkdownCapGivesWholeSlides) {
    // Slides of 1,000 bytes of Markdown: a cap lets through the slides that fit whole, then one line says
    // how many are not given; a table that would pad past the cap is not written out first.
    const std::string text(990, 'x');
    std::vector<Slide> list(5, Slide{slide(sp(p(r(text))))});
    // One slide is 9 bytes of heading and marker, 990 of text and a line feed. Two slides with the
    // 7-byte separator take 2,006 bytes, and a third would bring that to 3,012, past the cap of
    // 2,500.
    const auto out = pptx::open(deck(list), 2500);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->markdown, "## 1.\n\n- " + text + "\n\n---\n\n## 2.\n\n- " + text +
                                 "\n\n[3 more slides are not given.]\n");
    // When the slides fit there must be no closing line at all.
    EXPECT_EQ(pptx::open(deck({list[0], list[1]}), 2500)->markdown.find("not given"), std::string::npos);
    EXPECT_EQ(pptx::slides_not_given(1), "[1 more slide is not given.]");

    // The last row has 2000 cells and the 2000 rows before it have one. Padded to equal width, the
    // table has 2001 * 2000 = 4,002,000 cells, more than the cap of 1,048,576 bytes even at one
    // byte a cell, though the XML itself is small.
    std::vector<std::vector<std::string>> rows(2000, {p(r("a"))});
    rows.push_back(std::vector<std::string>(2000, p(r("b"))));
    const auto wide = pptx::open(deck({{slide(tbl(rows))}}), 1 << 20);
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->markdown, "[1 more slide is not given.]\n");
}

TEST(Pptx, Part) {
    struct PartCase {
        const char* folder;
        const char* target;
        const char* path;
    };
    // A target with a leading slash ignores the folder. Empty and "." segments are dropped, and
    // ".." removes the segment before it: "x", "y", "..", "z.xml" becomes x/z.xml under
    // ppt/slides. Once nothing is left to remove, a further ".." has no effect, so the path stays
    // inside the package.
    for (const PartCase& c : std::vector<PartCase>{
             {"ppt/slides", "../media/image1.png", "ppt/media/image1.png"},
             {"ppt", "slides/slide1.xml", "ppt/slides/slide1.xml"},
             {"ppt/slides", "/ppt/media/a.png", "ppt/media/a.png"},
             {"ppt//slides/", "./x//y/../z.xml", "ppt/slides/x/z.xml"},
             {"ppt", "../../../../etc/passwd", "etc/passwd"},
             {"", "a.xml", "a.xml"},
         }) {
        SCOPED_TRACE(std::string(c.folder) + " + " + c.target);
        EXPECT_EQ(pptx::part(c.folder, c.target), c.path);
    }
}

}  // namespace pptx_test
