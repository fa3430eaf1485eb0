/*
 * Checks what Doc::open builds from a kind code, raw bytes and a cut flag: decoded text, a pretty
 * form for some kinds, a table for others, or no document when the bytes are not text. The kinds
 * appear as bare numbers, so these tests also fix their values. The last test covers how lines
 * splits a text.
 */
#include "ostrel_content/text/doc.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace doc_test {

using ostrel_content::text::Doc;
using ostrel_content::text::Encoding;

TEST(DocOpen, FormsByKind) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::string bytes;
        std::optional<std::string> pretty;
        std::optional<std::vector<std::vector<std::string>>> rows;
    };
    // A missing pretty form means there is nothing to show beyond the text itself. This holds even
    // where the form would differ only by the final line feed, as in the second JSON row. Empty
    // CSV differs from the kinds without a table: its table exists and has no rows.
    const Case cases[] = {
        {"json gets its form", 1, "{\"a\":1}", "{\n  \"a\": 1\n}\n", std::nullopt},
        {"a json form equal but for the end is absent", 1, "{\n  \"a\": 1\n}", std::nullopt, std::nullopt},
        {"empty json", 1, "", std::nullopt, std::nullopt},
        {"xml gets its form", 2, "<a><b>x</b></a>", "<a>\n  <b>x</b>\n</a>\n", std::nullopt},
        {"empty xml", 2, "", std::nullopt, std::nullopt},
        {"yaml has neither", 3, "{\"a\":1}", std::nullopt, std::nullopt},
        {"csv detects its delimiter", 5, "a;b\n1;2\n", std::nullopt,
         std::vector<std::vector<std::string>>{{"a", "b"}, {"1", "2"}}},
        {"tsv splits on tabs only", 6, "a,b\tc\n", std::nullopt,
         std::vector<std::vector<std::string>>{{"a,b", "c"}}},
        {"empty csv", 5, "", std::nullopt, std::vector<std::vector<std::string>>{}},
        {"html has neither", 4, "<a><b>x</b></a>", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = Doc::open(c.kind, c.bytes, false);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->kind, c.kind);
        EXPECT_EQ(doc->pretty, c.pretty);
        // Presence must agree before the rows are compared, since the table is dereferenced next.
        ASSERT_EQ(doc->table.has_value(), c.rows.has_value());
        if (c.rows) {
            EXPECT_EQ(doc->table->rows, *c.rows);
        }
    }
}

TEST(DocOpen, KeepsTheFlagAndTheEncoding) {
    // E9 before ";" is not valid UTF-8, and it is not at the end, so the cut flag cannot excuse
    // it. The whole text is read as Windows-1252: E9 becomes C3 A9 and 80 becomes the euro sign.
    auto doc = Doc::open(5, "x;y\r\n\xE9;\x80", true);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->cut);
    EXPECT_EQ(doc->encoding, Encoding::Windows1252);
    EXPECT_EQ(doc->text, "x;y\n\xC3\xA9;\xE2\x82\xAC");
    EXPECT_EQ(doc->table->delimiter, ';');
    EXPECT_EQ(doc->table->width, 2u);

    using std::string_literals::operator""s;
    EXPECT_FALSE(Doc::open(0, "PK\3\4\0\0\x14\0"s, false));
    EXPECT_FALSE(Doc::open(0, "\0"s, true));
}

TEST(Lines, SplitAtLineFeeds) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    };
    // A line feed ends a line rather than separating two, so "x\n" is one line. The empty text
    // still gives one empty line, the same answer as "\n".
    const Case cases[] = {
        {"", {""}},           {"x\n", {"x"}}, {"a\n\n", {"a", ""}},
        {"a\nb", {"a", "b"}}, {"\n", {""}},   {"\n\n", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ostrel_content::text::lines(c.text), c.lines);
    }
}

}  // namespace doc_test
