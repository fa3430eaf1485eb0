/*
 * Checks how a text reaches the user: translated by tr(), filled by fill(), and made harmless to
 * display by visible() and visible_text(). The language is shared state set through
 * apply_language(), so the German tests set it before each test and put English back afterwards,
 * and the English test sets its own. A translated text is handed on to fill(), which puts values
 * in place of "{}". The tests of fill() and of the two display functions pass their texts in
 * directly, without tr().
 */
#include "ostrel_core/i18n/tr.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ostrel_core/settings/language.hpp"

namespace tr_test {

using namespace ostrel_core::i18n;
using ostrel_core::settings::Language;

class German : public ::testing::Test {
  protected:
    void SetUp() override { ostrel_core::settings::apply_language(Language::German); }
    // Runs after a failed check too, so German does not leak into tests that expect English.
    void TearDown() override { ostrel_core::settings::apply_language(Language::English); }
};

TEST_F(German, TranslatesRowsExactly) {
    EXPECT_EQ(lang(), 1);
    EXPECT_EQ(tr("Properties"), "Eigenschaften");
    EXPECT_EQ(tr("Date & time"), "Datum & Uhrzeit");
    EXPECT_EQ(tr("“{}”"), "„{}“");
    EXPECT_EQ(tr("Text"), "Text");
    // The lookup is exact: another case or one space more is a different text, and a text without
    // a row comes back unchanged.
    EXPECT_EQ(tr("properties"), "properties");
    EXPECT_EQ(tr("Properties "), "Properties ");
    EXPECT_EQ(tr(""), "");
    // Every row is found, first and last included.
    for (const Row& row : table()) {
        SCOPED_TRACE(std::string(row.en));
        EXPECT_EQ(tr(row.en), row.de);
    }
}

TEST_F(German, FillsTheTranslatedText) {
    EXPECT_EQ(fill(tr("Committed {}."), {"abc1234"}), "abc1234 committet.");
    // Values go in from left to right in the translated text, so the German row has to name them
    // in the same order as the English one.
    EXPECT_EQ(fill(tr("Remove the property “{}” of “{}”?"), {"tags", "Note"}),
              "Die Eigenschaft „tags“ von „Note“ entfernen?");
}

TEST(Tr, EnglishGivesTheTextItself) {
    // Set here as well, so the test does not depend on what ran before it.
    ostrel_core::settings::apply_language(Language::English);
    EXPECT_EQ(lang(), 0);
    std::string own = "Properties";
    // Compares addresses, not characters: in English the result is a view of the caller's own
    // text. It must not outlive that text.
    EXPECT_EQ(tr(own).data(), own.data());
    for (const Row& row : table()) {
        EXPECT_EQ(tr(row.en), row.en);
    }
}

// Holds for whatever rows the table has: the search relies on it.
TEST(Tr, TableIsSortedUniqueAndKeepsPlaceholders) {
    auto rows = table();
    // An empty table would let the loops below pass without checking a row.
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(std::string(rows[i].en));
        EXPECT_LT(rows[i - 1].en, rows[i].en);  // bytes compared unsigned, strictly ascending
    }
    auto count = [](std::string_view s) {
        std::size_t n = 0;
        // Steps over both braces, so "{}{}" counts as two.
        for (std::size_t at = s.find("{}"); at != std::string_view::npos; at = s.find("{}", at + 2)) {
            ++n;
        }
        return n;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.en));
        EXPECT_FALSE(row.en.empty());
        EXPECT_FALSE(row.de.empty());
        EXPECT_EQ(count(row.en), count(row.de));
    }
}

TEST(Fill, Placeholders) {
    struct Case {
        const char* text;
        std::vector<std::string> values;
        const char* expected;
    };
    // Missing values leave their "{}" standing and values too many are dropped. A value is not
    // searched again: "{}-{}" with "{}" and "b" gives "{}-b", the inserted braces staying as they
    // are. In "{{}}" only the inner pair is replaced.
    const Case cases[] = {
        {"“{}” is not a file", {}, "“{}” is not a file"},
        {"a{}b{}c", {"X"}, "aXb{}c"},
        {"{}{}", {"X", "Y", "Z"}, "XY"},
        {"no placeholder", {"X"}, "no placeholder"},
        {"{{}}", {"X"}, "{X}"},
        {"{x} {} {", {"1"}, "{x} 1 {"},
        {"{}", {"{}"}, "{}"},
        {"{}-{}", {"{}", "b"}, "{}-b"},
        {"", {"X"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fill(c.text, std::span<const std::string>(c.values)), c.expected);
    }
    EXPECT_EQ(fill("{} of {} objects", {"3", "7"}), "3 of 7 objects");
}

// The two functions differ in tab and line feed: visible() escapes them, which keeps a name on one
// line, while visible_text() lets them through. A carriage return is escaped by both.
TEST(Visible, EscapesControlsAndDirectionMarks) {
    struct Case {
        std::string text;
        std::string visible;
        std::string visible_text;
    };
    const Case cases[] = {
        {"name\xE2\x80\xAEgpj.md", "name\\u{202e}gpj.md", "name\\u{202e}gpj.md"},
        {"a\tb", "a\\u{9}b", "a\tb"},
        {"a\nb\r\n", "a\\u{a}b\\u{d}\\u{a}", "a\nb\\u{d}\n"},
        {"\x1b[31mred", "\\u{1b}[31mred", "\\u{1b}[31mred"},
        {std::string("nul\0x", 5), "nul\\u{0}x", "nul\\u{0}x"},
        {"del\x7f c1\xC2\x85 \xC2\x9F", "del\\u{7f} c1\\u{85} \\u{9f}", "del\\u{7f} c1\\u{85} \\u{9f}"},
        {"\xD8\x9C \xE2\x80\x8E\xE2\x80\x8F \xE2\x81\xA6\xE2\x81\xA9",
         "\\u{61c} \\u{200e}\\u{200f} \\u{2066}\\u{2069}", "\\u{61c} \\u{200e}\\u{200f} \\u{2066}\\u{2069}"},
        {"Grüße “ok” \xC2\xA0 \xE2\x80\x8B", "Grüße “ok” \xC2\xA0 \xE2\x80\x8B",
         "Grüße “ok” \xC2\xA0 \xE2\x80\x8B"},
        // Line and paragraph separators break a line in some terminals and viewers: one name, one line.
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9"
         "c",
         "a\\u{2028}b\\u{2029}c", "a\\u{2028}b\\u{2029}c"},
        // Bytes that are not UTF-8 (a lone 0x9B is CSI to an 8-bit terminal) are shown as U+FFFD.
        // A cut-short character is one U+FFFD (it was one per byte before every package read bytes by one
        // rule, utf8kit's).
        {"bad \xC2 \x9B[2J \xE2\x80", "bad \xEF\xBF\xBD \xEF\xBF\xBD[2J \xEF\xBF\xBD",
         "bad \xEF\xBF\xBD \xEF\xBF\xBD[2J \xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80 \xED\xA0\x80", "\xF0\x9F\x98\x80 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xF0\x9F\x98\x80 \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(visible(c.text), c.visible);
        EXPECT_EQ(visible_text(c.text), c.visible_text);
    }
}

}  // namespace tr_test
