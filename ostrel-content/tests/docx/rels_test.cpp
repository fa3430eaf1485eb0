/*
 * Checks the path from a relationships part to a lookup by id, and the attribute reader. The
 * function relationships turns XML into a list in document order, rels folds such a list into a
 * map from id to target, and attr picks one attribute out of an event of the XML reader. Damage in
 * a relationships part is not reported: the list simply ends there.
 */
#include "ostrel_content/docx/rels.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rels_test {

namespace docx = ostrel_content::docx;
namespace xml = ostrel_content::xml;

constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
constexpr std::string_view kImage =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";

TEST(Relationships, ReadsInOrderAndStopsQuietly) {
    struct Case {
        const char* label;
        std::string xml;
        std::vector<docx::Rel> want;
    };
    // One good entry, placed before the damage to show that it is kept, or after a skipped element
    // to show that reading goes on.
    const std::string img =
        "<Relationship Id=\"rId1\" Type=\"" + std::string(kImage) + "\" Target=\"media/a.png\"/>";
    // The mode is compared exactly, so "external" in lower case does not count as external. An
    // undefined entity costs its own element, whereas a wrong end tag stops everything after it,
    // so rId9 is missing.
    const Case cases[] = {
        {"plain",
         std::string(kHead) + img + "</Relationships>",
         {{"rId1", std::string(kImage), "media/a.png", false}}},
        {"external link, no type",
         std::string(kHead) +
             "<Relationship Id=\"rId2\" Target=\"https://x.org/a?b=1&amp;c=2\" TargetMode=\"External\"/>"
             "<Relationship Id=\"rId3\" Target=\"x\" TargetMode=\"external\"/></Relationships>",
         {{"rId2", "", "https://x.org/a?b=1&c=2", true}, {"rId3", "", "x", false}}},
        {"missing target or id skipped",
         std::string(kHead) + "<Relationship Id=\"rId1\" Type=\"t\"/><Relationship Target=\"t.xml\"/>" + img +
             "</Relationships>",
         {{"rId1", std::string(kImage), "media/a.png", false}}},
        {"prefixed or other elements ignored",
         std::string(kHead) + "<r:Relationship Id=\"a\" Target=\"b\"/><relationship Id=\"c\" Target=\"d\"/>" +
             img + "</Relationships>",
         {{"rId1", std::string(kImage), "media/a.png", false}}},
        {"cut off in the middle",
         std::string(kHead) + img + "<Relationship Id=\"rId2\" Target=\"media/b.p",
         {{"rId1", std::string(kImage), "media/a.png", false}}},
        {"mismatch ends the reading",
         std::string(kHead) + img + "<x></y><Relationship Id=\"rId9\" Target=\"z\"/></Relationships>",
         {{"rId1", std::string(kImage), "media/a.png", false}}},
        {"undefined entity in the target",
         std::string(kHead) + "<Relationship Id=\"a\" Target=\"x&nbsp;\"/>" + img + "</Relationships>",
         {{"rId1", std::string(kImage), "media/a.png", false}}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(docx::relationships(c.xml), c.want);
    }
}

TEST(Relationships, LaterIdWins) {
    // Three entries give two keys: the second rId1 replaces "first", whatever its type.
    const auto map = docx::rels(
        {{"rId1", "t", "first", false}, {"rId2", "", "other", true}, {"rId1", "", "second", false}});
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at("rId1"), "second");
    EXPECT_EQ(map.at("rId2"), "other");
}

TEST(Attr, ExactNamesAndNormalisedValues) {
    struct Case {
        std::string_view element;
        std::string_view name;
        std::optional<std::string> want;
    };
    // A raw tab, line feed or carriage return in a value turns into a blank, but a newline written
    // as a reference stays. Of two equal names the first counts. An undefined entity gives no
    // value, which differs from an empty one.
    const Case cases[] = {
        {"<w:pStyle val=\"Heading1\"/>", "w:val", std::nullopt},
        {"<w:pStyle w:val=\"Heading1\"/>", "w:val", "Heading1"},
        {"<w:pStyle w:val=\"Heading1\"/>", "val", std::nullopt},
        {"<a:blip r:embed=\"rId5\"/>", "r:embed", "rId5"},
        {"<w:t x=\"a\tb\nc\r&#10;&lt;\"/>", "x", "a b c \n<"},
        {"<w:t x=\"&bogus;\"/>", "x", std::nullopt},
        {"<w:t x y=\"1\" x=\"2\"/>", "x", "2"},
        {"<w:t x='1' x='2'/>", "x", "1"},
        {"<w:t x=\"\"/>", "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element));
        xml::Reader r(c.element);
        // attr works on an event, so the reader takes one step to reach the element.
        const auto ev = r.next();
        ASSERT_TRUE(ev.has_value());
        EXPECT_EQ(docx::attr(*ev, c.name), c.want);
    }
}

}  // namespace rels_test
