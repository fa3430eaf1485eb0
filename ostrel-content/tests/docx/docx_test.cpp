/*
 * Runs whole documents through open and compares the Markdown and pictures that come out. Helpers
 * such as p, r, tbl and pic build fragments of body XML, package wraps them into the bytes of a
 * document file, and open reads those bytes back. Most tests hand a table of cases to run; those
 * that need other parts, a cap or the picture bytes call open themselves. Ids such as rId3, the
 * list numbers and the style names refer to the parts that package supplies unless a test passes
 * its own.
 */
#include "ostrel_content/docx/docx.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "word_package.hpp"

namespace docx_test {

namespace docx = ostrel_content::docx;
using namespace word;

struct Case {
    const char* label;
    std::string body;
    std::string markdown;
};

// Opens each body with the default parts and compares the full text. The ASSERT returns from this
// function, so a body that does not open ends the remaining cases of its table, while a wrong text
// is reported and the loop goes on.
void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = docx::open(package(c.body));
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->markdown, c.markdown);
    }
}

// An element without a value switches its format on; the case "bold turned off" covers the values
// that switch it off. These are strings so that several can be added up into the properties of one
// run.
const std::string kBold = "<w:b/>";
const std::string kItalic = "<w:i/>";
const std::string kStrike = "<w:strike/>";

TEST(Docx, HeadingsAndQuotes) {
    // A Markdown heading is a single line, so a break inside one becomes a blank, while in a quote
    // each line gets its own marker. Levels past six are held to six: outline level 7 gives six
    // hash signs. Bold is left unmarked in a heading, but italic and strike keep their marks.
    run({
        {"heading 1", p(r("One"), style("Heading1")), "# One\n"},
        {"named Heading 2", p(r("Two"), style("Heading2")), "## Two\n"},
        {"heading 12 is plain", p(r("Twelve"), style("H12")), "Twelve\n"},
        {"outline level 7 only", p(r("Deep"), style("Outline7")), "###### Deep\n"},
        {"title and subtitle", p(r("T"), style("Title")) + p(r("S"), style("Subtitle")), "# T\n\n## S\n"},
        {"unknown style", p(r("x"), style("Nope")), "x\n"},
        {"break in a heading", p(r("a") + "<w:r><w:br/></w:r>" + r("b"), style("Heading1")), "# a b\n"},
        {"bold not marked in a heading, italic and strike are",
         p(r("b", kBold) + r(" i", kItalic) + r(" s", kStrike + kBold), style("Heading1")),
         "# b *i* ~~s~~\n"},
        {"quote of two lines", p(r("a") + "<w:r><w:br/></w:r>" + r("b"), style("Quote")), "> a\n> b\n"},
        {"intense quote", p(r("q"), style("IntenseQuote")), "> q\n"},
        {"empty heading gives nothing", p("", style("Heading1")) + p(r("x")), "x\n"},
    });
}

TEST(Docx, RunsAndMarks) {
    // Marks must touch the text they enclose, or Markdown shows them as plain stars, so the blanks
    // around a bold word move outside and a blank bold run gets none. They also close before a
    // line break and open again after it. In the case with a tab, the tab gives a blank, the page
    // break nothing, the no-break hyphen a plain hyphen and the carriage return a new line, hence
    // "a bc-d" and then "e". The entity nbsp is not one of the five that XML predefines and adds
    // nothing.
    run({
        {"bold word between blanks", p(r("a") + r(" word ", kBold) + r("b")), "a **word** b\n"},
        {"bold over two lines", p("<w:r><w:rPr><w:b/></w:rPr><w:t>x</w:t><w:br/><w:t>y</w:t></w:r>"),
         "**x**\n**y**\n"},
        {"equal formats share marks", p(r("ab", kBold) + r("cd", kBold)), "**abcd**\n"},
        {"all three marks", p(r("x", kBold + kItalic + kStrike)), "~~***x***~~\n"},
        {"bold turned off",
         p(r("x", "<w:b w:val=\"0\"/>") + r("y", "<w:b w:val=\"false\"/>") + r("z", "<w:b w:val=\"none\"/>") +
           r("w", "<w:b w:val=\"1\"/>")),
         "xyz**w**\n"},
        {"blank bold run unmarked", p(r("a") + r("  ", kBold) + r("b")), "a  b\n"},
        {"a new run resets marks", p(r("a", kBold) + "<w:r><w:t>b</w:t></w:r>"), "**a**b\n"},
        {"paragraph run properties mark nothing", p(r("x"), "<w:rPr><w:b/></w:rPr>"), "x\n"},
        {"tab, page break, no-break hyphen, carriage return",
         p("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br w:type=\"page\"/><w:t>c</w:t><w:noBreakHyphen/>"
           "<w:t>d</w:t><w:cr/><w:t>e</w:t></w:r>"),
         "a bc-d\ne\n"},
        {"tab stops in paragraph properties add nothing",
         p(r("x"), "<w:tabs><w:tab w:val=\"left\"/></w:tabs>"), "x\n"},
        {"entities and references", p(r("&lt;a&gt; &amp; &quot;q&quot; &apos; &#8364; &#x41;&nbsp;!")),
         "<a> & \"q\" ' \xE2\x82\xAC A!\n"},
        {"white space text is text", p(r("a") + r("   ") + r("b")), "a   b\n"},
        {"no Markdown escaping", p(r("*not* _em_ [x]")), "*not* _em_ [x]\n"},
        {"text outside w:t is dropped", p("<w:r><w:instrText>PAGE</w:instrText><w:t>x</w:t></w:r>"), "x\n"},
        {"deleted text is dropped", p("<w:del><w:r><w:delText>gone</w:delText></w:r></w:del>" + r("kept")),
         "kept\n"},
        {"empty w:t does not start text", p("<w:r><w:t/><w:instrText>no</w:instrText></w:r>" + r("x")),
         "x\n"},
        {"text outside paragraphs is dropped", "<w:r><w:t>loose</w:t></w:r>" + p(r("x")), "x\n"},
        {"empty paragraph element opens nothing", "<w:p/>" + p(r("x")), "x\n"},
    });
}

TEST(Docx, Links) {
    // Blanks at the edges of a link move outside its brackets, while bold marks stay inside them.
    // The expected target in the first case holds %20 and %29, because a bare blank or closing
    // parenthesis could end a Markdown target early. A link with no usable target, or with blank
    // text, leaves just its text: the three in one paragraph read "abc".
    run({
        {"label and target", p("<w:hyperlink r:id=\"rId1\">" + r("the site") + "</w:hyperlink>"),
         "[the site](https://example.com/a%20b%29c)\n"},
        {"label equal to target",
         p("<w:hyperlink r:id=\"rId2\">" + r("https://example.com") + "</w:hyperlink>"),
         "<https://example.com>\n"},
        // Without a scheme "<styles.xml>" would read as an HTML tag and be dropped.
        {"label equal to a target without a scheme",
         p("<w:hyperlink r:id=\"rId8\">" + r("styles.xml") + "</w:hyperlink>"), "[styles.xml](styles.xml)\n"},
        {"link around marks and blanks",
         p(r("see") + "<w:hyperlink r:id=\"rId2\">" + r(" bold ", kBold) + r("it ") + "</w:hyperlink>" +
           r("now")),
         "see [**bold** it](https://example.com) now\n"},
        {"unknown id, empty target, anchor",
         p("<w:hyperlink r:id=\"rId99\">" + r("a") + "</w:hyperlink>" + "<w:hyperlink r:id=\"rId6\">" +
           r("b") + "</w:hyperlink>" + "<w:hyperlink w:anchor=\"x\">" + r("c") + "</w:hyperlink>"),
         "abc\n"},
        {"link ends with its element", p("<w:hyperlink r:id=\"rId2\">" + r("a") + "</w:hyperlink>" + r("b")),
         "[a](https://example.com)b\n"},
        {"blank link text", p(r("x") + "<w:hyperlink r:id=\"rId2\">" + r(" ") + "</w:hyperlink>" + r("y")),
         "x y\n"},
    });
}

TEST(Docx, Lists) {
    // The second argument of num is the level, counted from 0. A level with no parent item is
    // indented by two blanks, so a bullet at level 2 straight under level 0 starts four columns
    // in. Counters belong to the numbering, not to a run of neighbouring items. In the long case c
    // and d take 1 and 2 one level down, then e takes 3 at the top and starts the deeper level
    // again, so f is 1. An empty item takes 1 and the one in the table 2, which leaves 3 for c.
    run({
        {"bullets at levels", p(r("a"), num("1", 0)) + p(r("b"), num("1", 2)), "- a\n    - b\n"},
        // A child is indented to where its parent's text starts, so that it nests under a numbered item too.
        {"numbered items with their numbers",
         p(r("a"), num("2", 0)) + p(r("b"), num("2", 0)) + p(r("c"), num("2", 1)), "1. a\n2. b\n   1. c\n"},
        {"numbers go on after a paragraph, deeper levels start again",
         p(r("a"), num("2", 0)) + p(r("x")) + p(r("b"), num("2", 0)) + p(r("c"), num("2", 1)) +
             p(r("d"), num("2", 1)) + p(r("e"), num("2", 0)) + p(r("f"), num("2", 1)),
         "1. a\n\nx\n\n2. b\n   1. c\n   2. d\n3. e\n   1. f\n"},
        {"empty and table items are counted",
         p("", num("2", 0)) + tbl({tr({p(r("t"), num("2", 0))})}) + p(r("c"), num("2", 0)),
         "| t |\n| --- |\n\n3. c\n"},
        {"bullets under a numbered item", p(r("a"), num("2", 0)) + p(r("b"), num("1", 1)), "1. a\n   - b\n"},
        {"numbered item of two lines", p("<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>", num("2", 0)),
         "1. a\n   b\n"},
        {"list then paragraph", p(r("a"), num("1", 0)) + p(r("after")), "- a\n\nafter\n"},
        {"paragraph then list", p(r("before")) + p(r("a"), num("1", 0)), "before\n\n- a\n"},
        {"unknown numbering is bullets", p(r("a"), num("3", 0)) + p(r("b"), num("7", 1)), "- a\n  - b\n"},
        {"numId 0 is no list", p(r("a"), "<w:numPr><w:numId w:val=\"0\"/></w:numPr>"), "a\n"},
        {"numId before ilvl", p(r("a"), "<w:numPr><w:numId w:val=\"1\"/><w:ilvl w:val=\"1\"/></w:numPr>"),
         "  - a\n"},
        {"level alone is no list", p(r("a"), "<w:numPr><w:ilvl w:val=\"1\"/></w:numPr>"), "a\n"},
        {"item of two lines", p("<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>", num("1", 1)), "  - a\n    b\n"},
        {"heading style wins over numbering", p(r("h"), style("Heading1") + num("1", 0)), "# h\n"},
    });
    // A list whose level starts at 9 counts on from there.
    const auto nine =
        docx::open(package(p(r("a"), num("4", 0)) + p(r("b"), num("4", 0)),
                           {{"word/numbering.xml",
                             "<w:numbering><w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\">"
                             "<w:start w:val=\"9\"/><w:numFmt w:val=\"decimal\"/></w:lvl></w:abstractNum>"
                             "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>"}}));
    ASSERT_TRUE(nine.has_value());
    EXPECT_EQ(nine->markdown, "9. a\n10. b\n");
    // The tenth item's child starts four columns in.
    std::string ten;
    // The text of each item is its own number, so a counter that drifts shows up as a line whose
    // two numbers differ.
    for (int i = 1; i <= 10; ++i) ten += p(r(std::to_string(i)), num("2", 0));
    const auto out = docx::open(package(ten + p(r("child"), num("2", 1))));
    ASSERT_TRUE(out.has_value());
    // The marker "10. " is four characters wide, one more than that of the ninth item, and the
    // child must line up with the text after it. The newline at the start of the suffix pins the
    // ninth item to the start of a line.
    EXPECT_TRUE(out->markdown.ends_with("\n9. 9\n10. 10\n    1. child\n")) << out->markdown;
}

TEST(Docx, Tables) {
    // A pipe table row has to stay on one line, so paragraphs and breaks inside a cell become br
    // tags and a pipe in the text is escaped. For the same reason headings, quotes and list
    // markers are dropped and their text kept. A nested table is flattened to its text with a
    // middle dot between cells, and its empty row adds nothing.
    run({
        {"padded rows", tbl({tr({p(r("a")), p(r("b"))}), tr({p(r("1")), p(r("2")), p(r("3"))})}),
         "| a | b |  |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n"},
        {"all empty gives nothing", tbl({tr({p(""), p(r(" "))})}) + p(r("x")), "x\n"},
        {"two paragraphs and a pipe", tbl({tr({p(r("a|b")) + p(r("c"))})}), "| a\\|b<br>c |\n| --- |\n"},
        {"break in a cell", tbl({tr({p("<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>")})}),
         "| a<br>b |\n| --- |\n"},
        {"no heading, quote or marker in a cell",
         tbl({tr({p(r("h"), style("Heading1")) + p(r("l"), num("1", 0)) + p(r("q"), style("Quote"))})}),
         "| h<br>l<br>q |\n| --- |\n"},
        {"nested table", tbl({tr({p(r("out")) + tbl({tr({p(r("a")), p(r("b"))}), tr({p("")})})})}),
         "| out<br>a \xC2\xB7 b |\n| --- |\n"},
        {"between paragraphs", p(r("before")) + tbl({tr({p(r("c"))})}) + p(r("after")),
         "before\n\n| c |\n| --- |\n\nafter\n"},
        {"picture in a cell", tbl({tr({p(pic("rId3", "d"))})}), "| ![d](image1.png) |\n| --- |\n"},
    });
}

// Merged cells keep the columns of the document's grid: a cell spanning n columns is followed by n - 1 empty
// cells, a vertical continuation is an empty cell, and columns left free before a row's first cell are empty.
TEST(Docx, MergedCells) {
    // Puts the given properties at the head of the cell, where Word keeps them, with one paragraph
    // after them.
    const auto cell = [](const std::string& props, const std::string& text) {
        return "<w:tc><w:tcPr>" + props + "</w:tcPr>" + p(r(text)) + "</w:tc>";
    };
    // Takes finished cells as one string, unlike tr, so that each cell can bring its own
    // properties; without row properties no trPr element is written.
    const auto row = [](const std::string& props, const std::string& cells) {
        return "<w:tr>" + (props.empty() ? "" : "<w:trPr>" + props + "</w:trPr>") + cells + "</w:tr>";
    };
    // Three plain columns set the width of the grid, so a merged row below that loses a column
    // shows up as text under the wrong heading.
    const std::string head = tr({p(r("A")), p(r("B")), p(r("C"))});
    const std::string span2 = "<w:gridSpan w:val=\"2\"/>";
    // With the two-column span, "wide" is followed by one empty cell and "c" stays in the third
    // column. Merged both ways, the second row gives two empty cells before "z", so the span
    // counts in a continuation as well. In the tracked change the span of 2 stands and the 3
    // inside the change, which describes the earlier state, is passed over.
    run({
        {"a cell over two columns", tbl({head, row("", cell(span2, "wide") + cell("", "c"))}),
         "| A | B | C |\n| --- | --- | --- |\n| wide |  | c |\n"},
        {"a header cell over two columns",
         tbl({row("", cell(span2, "AB") + cell("", "C")), tr({p(r("1")), p(r("2")), p(r("3"))})}),
         "| AB |  | C |\n| --- | --- | --- |\n| 1 | 2 | 3 |\n"},
        {"vertical merge: the continuation is empty, whatever it holds",
         tbl({head, row("", cell("<w:vMerge w:val=\"restart\"/>", "tall") + cell("", "b") + cell("", "c")),
              row("", cell("<w:vMerge/>", "stale") + cell("", "y") + cell("", "z"))}),
         "| A | B | C |\n| --- | --- | --- |\n| tall | b | c |\n|  | y | z |\n"},
        {"merged both ways",
         tbl({head, row("", cell(span2 + "<w:vMerge w:val=\"restart\"/>", "big") + cell("", "c")),
              row("", cell(span2 + "<w:vMerge w:val=\"continue\"/>", "") + cell("", "z"))}),
         "| A | B | C |\n| --- | --- | --- |\n| big |  | c |\n|  |  | z |\n"},
        {"columns free before the first cell", tbl({head, row("<w:gridBefore w:val=\"2\"/>", cell("", "c"))}),
         "| A | B | C |\n| --- | --- | --- |\n|  |  | c |\n"},
        {"the span before a tracked change is not read",
         tbl({head,
              row("", cell(span2 + "<w:tcPrChange><w:tcPr><w:gridSpan w:val=\"3\"/></w:tcPr></w:tcPrChange>",
                           "w") +
                          cell("", "c"))}),
         "| A | B | C |\n| --- | --- | --- |\n| w |  | c |\n"},
        {"unreadable spans count one column",
         tbl({row("", cell("<w:gridSpan w:val=\"x\"/>", "a") + cell("<w:gridSpan w:val=\"0\"/>", "b"))}),
         "| a | b |\n| --- | --- |\n"},
    });
    // A hostile span is held to 64 columns.
    const auto out = docx::open(package(tbl({row("", cell("<w:gridSpan w:val=\"255\"/>", "x"))})));
    ASSERT_TRUE(out.has_value());
    const auto repeat = [](std::string_view text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    // Each of the 63 repeats closes one cell and opens an empty one, so with the "x" the header
    // has 64 cells, and the rule below it has 64 as well.
    EXPECT_EQ(out->markdown, "| x" + repeat(" | ", 63) + " |\n|" + repeat(" --- |", 64) + "\n");
}

// The Markdown a document gives is held to the caller's cap, and to the package's XML budget: past it the
// document is cut after its last whole block and says so; a document part over the budget is unreadable.
TEST(Docx, MarkdownAndXmlBudgets) {
    // Ten paragraphs of 98 equal letters, a different letter for each, so the text shows which
    // blocks were kept.
    std::string body;
    for (int i = 0; i < 10; ++i) body += p(r(std::string(98, static_cast<char>('a' + i))));
    const auto all = docx::open(package(body));
    ASSERT_TRUE(all.has_value());
    // Ten blocks of 98, nine separators of two newlines and one final newline make 980 + 18 + 1 =
    // 999.
    EXPECT_EQ(all->markdown.size(), 10u * 100u - 1u);
    // Three blocks and the two separators between them take 298 characters; a fourth would bring
    // that to 398, past the cap of 350. The cut falls between blocks, never inside one.
    const auto cut = docx::open(package(body), 350);
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(cut->markdown, std::string(98, 'a') + "\n\n" + std::string(98, 'b') + "\n\n" +
                                 std::string(98, 'c') + "\n\n[The rest of the document is not given.]\n");
    // The first block alone is longer than 50, so the note stands by itself and the document still
    // counts as opened.
    const auto none = docx::open(package(body), 50);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->markdown, "[The rest of the document is not given.]\n");

    // A table whose one wide row pads every other row is cut before it is written out.
    std::vector<std::string> rows(2000, tr({p(r("a"))}));
    // The one row of 2000 cells sets the width for all 2001 rows, about four million cells. At
    // three characters for an empty one that is some 12 million, far past the cap of 1 MiB,
    // although the XML itself is small.
    rows.push_back(tr(std::vector<std::string>(2000, p(r("b")))));
    const auto wide = docx::open(package(p(r("before")) + tbl(rows)), 1 << 20);
    ASSERT_TRUE(wide.has_value());
    // The table is one block, so none of its rows are kept, while the paragraph before it stays.
    EXPECT_EQ(wide->markdown, "before\n\n[The rest of the document is not given.]\n");

    // 24 MiB of document part in a package of a few kilobytes: over the budget of 16 MiB, so unreadable.
    const std::string spaces(std::size_t{24} << 20, ' ');
    EXPECT_FALSE(
        docx::open(support::make_zip({{"word/document.xml", document(p(r("x")) + spaces)}})).has_value());
    // The same content with 1 MiB of blanks opens, so the failure above comes from the size and
    // not from blanks after the paragraph. This package holds nothing but the document part, which
    // is enough.
    EXPECT_TRUE(docx::open(support::make_zip(
                               {{"word/document.xml", document(p(r("x")) + spaces.substr(0, 1 << 20))}}))
                    .has_value());
}

TEST(Docx, Pictures) {
    // A picture becomes a block of its own after the text of its paragraph. In a description,
    // brackets and line breaks would break the Markdown label, so each turns into a blank: "a
    // [b]", a newline and "c" give "a  b  c". A description must not outlive its drawing, or the
    // next picture would carry a label that is not its own. The paragraph in a text box ends while
    // the outer one is still open, so its text comes first.
    run({
        {"no description", p(pic("rId3")), "![](image1.png)\n"},
        {"description cleaned", p(pic("rId3", "a [b]&#10;c")), "![a  b  c](image1.png)\n"},
        {"after the paragraph text", p(r("text") + pic("rId3", "d")), "text\n\n![d](image1.png)\n"},
        {"drawing kind is a note", p(pic("rId4", "chart")) + p(pic("rId4")),
         "*(picture: chart)*\n\n*(picture: image2.emf)*\n"},
        {"unknown id adds nothing", p(pic("rId99", "x") + pic("rId3")), "![](image1.png)\n"},
        {"description ends with its drawing",
         p("<w:r><w:drawing><wp:docPr descr=\"old\"/></w:drawing></w:r>" + pic("rId3")), "![](image1.png)\n"},
        {"VML image",
         p("<w:r><w:pict><v:shape><v:imagedata r:id=\"rId3\" o:title=\"\"/></v:shape></w:pict></w:r>"),
         "![](image1.png)\n"},
        {"outside paragraphs dropped", "<w:r><w:drawing><a:blip r:embed=\"rId3\"/></w:drawing></w:r>", ""},
        {"text box before its paragraph",
         p(r("outer") + "<w:r><w:txbxContent>" + p(r("inner")) + "</w:txbxContent></w:r>"),
         "inner\n\nouter\n"},
    });
}

TEST(Docx, SkippedSubtrees) {
    // Choice and Fallback hold the same content in two forms, and reading both would give the text
    // twice. The elements for tracked changes hold the former formatting, so the italic and the
    // heading style inside them must not take effect. An empty Fallback must not swallow the run
    // that follows it.
    run({
        {"fallback skipped",
         p("<mc:AlternateContent><mc:Choice Requires=\"wps\">" + r("choice") + "</mc:Choice><mc:Fallback>" +
           r("fallback") + "</mc:Fallback></mc:AlternateContent>"),
         "choice\n"},
        {"formatting before a change",
         p(r("x", "<w:b/><w:rPrChange w:id=\"1\"><w:rPr><w:i/></w:rPr></w:rPrChange>"),
           style("Plain") + "<w:pPrChange w:id=\"2\"><w:pPr>" + style("Heading1") + "</w:pPr></w:pPrChange>"),
         "**x**\n"},
        {"empty skipped element skips nothing", p("<mc:Fallback/>" + r("x")), "x\n"},
    });
}

TEST(Docx, PicturesTravelWithTheText) {
    // Six pictures are placed but two come with bytes. rId3 is used twice and is stored once; the
    // target missing.png keeps its link without bytes; the other two targets are written as notes
    // and bring no bytes.
    const auto out = docx::open(package(p(pic("rId3", "a")) + p(pic("rId3", "b")) + p(pic("rId5")) +
                                        p(pic("rId7")) + p(pic("rId4")) + p(pic("rId8"))));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->markdown,
              "![a](image1.png)\n\n![b](image1.png)\n\n![](abs.jpeg)\n\n![](missing.png)\n\n"
              "*(picture: image2.emf)*\n\n*(picture: styles.xml)*\n");
    // The pictures stand in the order in which the text first uses them, and both name and bytes
    // are compared.
    const std::vector<docx::Picture> want = {{"image1.png", {'P', 'N', 'G', '1'}},
                                             {"abs.jpeg", {'J', 'P', 'E', 'G'}}};
    EXPECT_EQ(out->pictures, want);
}

TEST(Docx, PictureCountCap) {
    // 201 distinct pictures: the last keeps its line and has no bytes.
    std::string body;
    std::vector<std::string> rel_items;
    std::vector<support::Part> parts;
    // The counter names the relationship, the file and the picture in the body alike, so picture n
    // of the text can be matched with part n.
    for (int i = 0; i < 201; ++i) {
        const std::string n = std::to_string(i);
        rel_items.push_back(rel("p" + n, "media/p" + n + ".png"));
        parts.push_back({"word/media/p" + n + ".png", "x"});
        body += p(pic("p" + n));
    }
    // The package needs its own relationships here, since the ids from p0 to p200 are made up in
    // this test.
    parts.push_back({"word/_rels/document.xml.rels", rels(rel_items)});
    const auto many = docx::open(package(body, parts));
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(many->pictures.size(), 200u);
    // Names count from 0, so the 200th and last stored picture is p199.
    EXPECT_EQ(many->pictures.back().name, "p199.png");
    EXPECT_TRUE(many->markdown.ends_with("![](p199.png)\n\n![](p200.png)\n"));
}

TEST(Docx, PictureSizeCaps) {
    // A picture over 16 MiB is never read; four of 16 MiB use up the budget of 64 MiB, so the fifth is left
    // out. The pictures share data streams, so the package stays small.
    constexpr std::uint64_t kMiB = 1 << 20;
    std::vector<std::string> rel_items = {rel("big", "media/big.png")};
    // The oversized picture comes first on purpose for the count: if its 17 MiB were charged to
    // the budget of 64, 47 would be left and just two pictures of 16 MiB would fit instead of
    // four.
    std::string body = p(pic("big"));
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i);
        rel_items.push_back(rel("f" + n, "media/f" + n + ".png"));
        names.push_back("word/media/f" + n + ".png");
        body += p(pic("f" + n));
    }
    const auto bytes = support::make_archive(
        {{"word/document.xml", document(body)}, {"word/_rels/document.xml.rels", rels(rel_items)}},
        {{{"word/media/big.png"}, 17 * kMiB, 17 * kMiB}, {names, 16 * kMiB, 16 * kMiB}});
    const auto out = docx::open(bytes);
    ASSERT_TRUE(out.has_value());
    std::vector<std::string> read;
    for (const auto& pic : out->pictures) read.push_back(pic.name + " " + std::to_string(pic.bytes.size()));
    const std::string full = std::to_string(16 * kMiB);
    EXPECT_EQ(read, (std::vector<std::string>{"f0.png " + full, "f1.png " + full, "f2.png " + full,
                                              "f3.png " + full}));
    // All six links stay in the text, so a picture without bytes can still be seen to have been
    // there.
    EXPECT_EQ(out->markdown,
              "![](big.png)\n\n![](f0.png)\n\n![](f1.png)\n\n![](f2.png)\n\n![](f3.png)\n\n![](f4.png)\n");
}

TEST(Docx, MissingOrDamagedParts) {
    struct Damage {
        const char* label;
        std::string body;
        std::vector<support::Part> parts;
        // Without a value, open is expected to fail. That is the outcome for damage in the
        // document part; damage in the other parts costs what they would have added.
        std::optional<std::string> markdown;
    };
    // Wraps one run in the given number of content controls, which add depth to the XML but
    // nothing to the text.
    const auto nested = [](int depth) {
        std::string out;
        for (int i = 0; i < depth; ++i) out += "<w:sdt>";
        out += r("x");
        for (int i = 0; i < depth; ++i) out += "</w:sdt>";
        return out;
    };
    // The two depths lie on either side of the nesting cap: 4100 is refused and 4000 is read,
    // although the paragraph and the document add some levels of their own.
    const std::string deep = nested(4100);
    const std::string nested_ok = nested(4000);
    // Draws on three parts at once: the heading needs the styles, the numbered item the numbering
    // and the link the relationships. With all three gone the text remains as a plain paragraph, a
    // bullet and a bare label.
    const std::string heading = p(r("H"), style("Heading1")) + p(r("a"), num("2", 0)) +
                                p("<w:hyperlink r:id=\"rId2\">" + r("l") + "</w:hyperlink>");
    // A case that passes its own document part leaves the body empty. The byte E9 on its own is
    // not valid UTF-8, so that document is refused, while a byte order mark is skipped. Entities
    // declared in a DOCTYPE add nothing, so just the "x" between them is left. In the damaged
    // styles the wrong end tag comes after the name of Quote, which is therefore still known. The
    // damaged relationships stop shortly before rId3, so the link through rId2 still works.
    const std::vector<Damage> cases = {
        {"mismatched end tag", "<w:p><w:r><w:t>x</w:r></w:p>", {}, std::nullopt},
        {"no document part", "", {{"word/document.xml", "<drop/>"}}, std::nullopt},
        {"document part not UTF-8", "", {{"word/document.xml", document(p(r("caf\xE9")))}}, std::nullopt},
        {"document part with a mark",
         "",
         {{"word/document.xml", "\xEF\xBB\xBF" + document(p(r("x")))}},
         "x\n"},
        {"empty document part", "", {{"word/document.xml", ""}}, ""},
        {"nesting too deep", p(deep), {}, std::nullopt},
        {"nesting within the cap", p(nested_ok), {}, "x\n"},
        {"document part cut off",
         "",
         {{"word/document.xml", document(p(r("x"))).substr(0, 200)}},
         std::nullopt},
        {"a DOCTYPE expands nothing",
         "",
         {{"word/document.xml",
           "<!DOCTYPE w:document [<!ENTITY a \"AAAAAAAA\"><!ENTITY b \"&a;&a;&a;&a;\">]>" +
               document(p(r("&b;x&a;")))}},
         "x\n"},
        {"no styles, numbering or relationships",
         heading,
         {{"word/styles.xml", "<drop/>"},
          {"word/numbering.xml", "<drop/>"},
          {"word/_rels/document.xml.rels", "<drop/>"}},
         "H\n\n- a\n\nl\n"},
        {"zero-length styles part",
         heading,
         {{"word/styles.xml", ""}},
         "H\n\n1. a\n\n[l](https://example.com)\n"},
        {"damaged styles keep what was read",
         p(r("T"), style("Title")) + p(r("Q"), style("Quote")),
         {{"word/styles.xml",
           "<w:styles><w:style w:styleId=\"Title\"><w:name w:val=\"Title\"/></w:style><w:style "
           "w:styleId=\"Quote\"><w:name w:val=\"Quote\"/></w:x>"}},
         "# T\n\n> Q\n"},
        {"damaged relationships keep what was read",
         p("<w:hyperlink r:id=\"rId2\">" + r("l") + "</w:hyperlink>"),
         {{"word/_rels/document.xml.rels", relationships().substr(0, relationships().find("rId3") - 18)}},
         "[l](https://example.com)\n"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.label);
        const auto out = docx::open(package(c.body, c.parts));
        // Once both sides agree, a result implies an expected text, so the expected value can be
        // dereferenced below. A mismatch ends the whole test, including the two checks after the
        // loop.
        ASSERT_EQ(out.has_value(), c.markdown.has_value());
        if (out) {
            EXPECT_EQ(out->markdown, *c.markdown);
        }
    }
    // No bytes at all is a failure, unlike a package whose document part is empty, which opens and
    // gives an empty text.
    EXPECT_FALSE(docx::open({}).has_value());
    const std::string old_word = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    // Bytes that are not a zip archive give no result rather than an empty document.
    EXPECT_FALSE(docx::open(std::vector<std::uint8_t>(old_word.begin(), old_word.end())).has_value());
}

}  // namespace docx_test
