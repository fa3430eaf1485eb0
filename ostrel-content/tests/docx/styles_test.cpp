/*
 * Checks the maps that docx::styles and docx::numbering build from XML text. Small helpers write a
 * style, a name or an outline level as markup, and the tests wrap these in a root element and
 * compare the parsed map with the expected entries. Elements in the wrong place are mixed in to
 * show that they add no entry.
 */
#include "ostrel_content/docx/styles.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace styles_test {

namespace docx = ostrel_content::docx;

std::string style(const std::string& id, const std::string& inner) {
    return "<w:style w:styleId=\"" + id + "\">" + inner + "</w:style>";
}
std::string name(const std::string& n) {
    return "<w:name w:val=\"" + n + "\"/>";
}
std::string outline(const std::string& n) {
    return "<w:pPr><w:outlineLvl w:val=\"" + n + "\"/></w:pPr>";
}

TEST(Styles, ByNameThenOutlineLevel) {
    struct Case {
        std::string inner;
        std::optional<docx::Style> want;
    };
    const docx::Style quote{docx::Style::Quote, 0};
    const auto h = [](int n) { return docx::Style{docx::Style::Heading, static_cast<std::uint8_t>(n)}; };
    // A recognised name decides before the outline level, in either order of the elements. Heading
    // names count from 1 and outline levels from 0, so outline "1" is heading 2. Levels past 6 are
    // held at 6: "heading 9" and outline "7" both give 6, while "heading 12" and outline "9" give
    // no style.
    const Case cases[] = {
        {name("heading 3"), h(3)},
        {name("HEADING 9"), h(6)},
        {name("heading  +4 "), h(4)},
        {name("heading 0"), std::nullopt},
        {name("heading 12"), std::nullopt},
        {name("heading"), std::nullopt},
        {name("heading x"), std::nullopt},
        {name("Title"), h(1)},
        {name("subtitle"), h(2)},
        {name("Intense Quote"), quote},
        {name("\xC3\x9C"
              "berschrift 1"),
         std::nullopt},
        {outline("7"), h(6)},
        {outline("0"), h(1)},
        {outline("9"), std::nullopt},
        {outline("-1"), std::nullopt},
        {name("Quote") + outline("1"), quote},
        {outline("1") + name("Quote"), quote},
        {outline("1") + name("Body"), h(2)},
        {name("Title") + name("Body"), h(1)},
        {"<w:name/>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inner);
        const auto map = docx::styles("<w:styles>" + style("S", c.inner) + "</w:styles>");
        // A style that maps to nothing is absent from the map, which the test reads as nullopt.
        const auto it = map.find("S");
        EXPECT_EQ(it == map.end() ? std::nullopt : std::optional<docx::Style>(it->second), c.want);
    }
}

TEST(Styles, OnlyInsideAStyleWithAnId) {
    // The self-closed style E must end at once, or the Quote name after it would be taken as its
    // name.
    const auto map = docx::styles("<w:styles>" + name("Title") + "<w:style>" + name("Title") + "</w:style>" +
                                  style("A", name("Title")) + name("Quote") + "<w:style w:styleId=\"E\"/>" +
                                  name("Quote") + "</w:styles>");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at("A"), (docx::Style{docx::Style::Heading, 1}));
}

TEST(Numbering, LinksAbstractLevels) {
    const std::string xml =
        "<w:numbering>"
        "<w:abstractNum w:abstractNumId=\"5\">"
        "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:start w:val=\"7\"/><w:numFmt/></w:lvl>"
        "<w:lvl w:ilvl=\"2\"><w:start w:val=\"-1\"/><w:numFmt w:val=\"bullet\"/><w:numFmt w:val=\"decimal\"/>"
        "</w:lvl>"
        "<w:lvl w:ilvl=\"x\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
        "<w:lvl w:ilvl=\"300\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
        "</w:abstractNum>"
        "<w:lvl w:ilvl=\"3\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"5\"/></w:num>"
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"6\"/></w:num>"
        "<w:abstractNumId w:val=\"5\"/>"
        "</w:numbering>";
    // Level 1 has a numFmt without a value and still counts as ordered. At level 2 the later
    // decimal replaces the bullet and the start of -1 is not taken. Levels "x" and 300, the level
    // outside an abstractNum, and id 2 with its unknown abstract id 6 add nothing.
    const docx::Numbering want = {{{"1", 0}, false}, {{"1", 1}, {true, 7}}, {{"1", 2}, true}};
    EXPECT_EQ(docx::numbering(xml), want);
}

TEST(Numbering, GrowthIsCapped) {
    // One abstract numbering of 256 levels linked from many numbering ids: 256 pairs per id.
    std::string xml = "<w:numbering><w:abstractNum w:abstractNumId=\"0\">";
    for (int l = 0; l < 256; ++l) {
        xml += "<w:lvl w:ilvl=\"" + std::to_string(l) + "\"><w:numFmt w:val=\"decimal\"/></w:lvl>";
    }
    xml += "</w:abstractNum>";
    // The links ask for 2000 * 256 = 512,000 pairs, and the map must stop at exactly
    // kMaxNumbering.
    for (int n = 0; n < 2000; ++n) {
        xml += "<w:num w:numId=\"" + std::to_string(n) + "\"><w:abstractNumId w:val=\"0\"/></w:num>";
    }
    const auto map = docx::numbering(xml + "</w:numbering>");
    EXPECT_EQ(map.size(), docx::kMaxNumbering);
    EXPECT_TRUE(map.at({"0", 255}).ordered);
}

}  // namespace styles_test
