/*
 * Checks how a property's value is classified, read from typed input, converted between kinds,
 * turned back into an editing line and written as a YAML scalar. Most tests walk a table and put
 * the row's name, key or text into SCOPED_TRACE, so that a failure tells which row it came from.
 * plain_kind judges bare text alone, while kind also weighs the key, the shape of the value and
 * its quotes. typed and edit_text are run against each other as a round trip. Two tests touch
 * shared state: conversion to a date runs under a replaced clock, and the test of kind names
 * switches the language and has to switch it back.
 */
#include "ostrel_core/props/kind.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/props/scalar.hpp"
#include "ostrel_core/props/ymd.hpp"
#include "support/prop_values.hpp"

namespace kind_test {

using namespace ostrel_core::props;
using namespace test_props;

TEST(PlainKind, Texts) {
    struct Case {
        const char* text;
        Kind expected;
    };
    // Dates go by shape, not by the calendar: 2024-02-30 and 2024-13-01 are still Date, and five
    // characters of any sort after the T make a DateTime. A bare T or a blank in its place gives
    // Text. A number has to use up the whole text, so "1e", "7%" and " 5" are Text, while "5.",
    // ".5" and "inf" pass.
    const Case cases[] = {
        {"2024-05-01", Kind::Date},
        {"2024-02-30", Kind::Date},
        {"2024-13-01", Kind::Date},
        {"2024-05-01T", Kind::Text},
        {"2024-05-01T10:30", Kind::DateTime},
        {"2024-05-01 10:30:00", Kind::Text},
        {"2024-05-01Txxxxx", Kind::DateTime},
        {"2024-5-01", Kind::Text},
        {"true", Kind::Checkbox},
        {"false", Kind::Checkbox},
        {"TRUE", Kind::Text},
        {"yes", Kind::Text},
        {"inf", Kind::Number},
        {"NaN", Kind::Number},
        {"-Infinity", Kind::Number},
        {"-1e3", Kind::Number},
        {".5", Kind::Number},
        {"5.", Kind::Number},
        {"+7", Kind::Number},
        {"1_000", Kind::Text},
        {"0x10", Kind::Text},
        {"7%", Kind::Text},
        {"1e", Kind::Text},
        {".", Kind::Text},
        {"", Kind::Text},
        {" 5", Kind::Text},
        {"1.5E+10", Kind::Number},
        {"infinit", Kind::Text},
        {"--5", Kind::Text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(plain_kind(c.text), c.expected);
    }
}

TEST(Kind, OfProperties) {
    struct Case {
        const char* key;
        Val val;
        Kind expected;
    };
    // The key outranks the text of a scalar or list: "Tags" gives Tags and "cssClasses" gives List
    // even for an empty value. A nested value outranks the key, as the "TAG" row shows. With other
    // keys the quotes decide: 42 is a Number, but the same 42 held as quoted is Text.
    const Case cases[] = {
        {"Tags", S("a"), Kind::Tags},
        {"TAG", N({"tag:", "  x: y"}), Kind::Nested},
        {"tag", L({}), Kind::Tags},
        {"Aliases", S("x"), Kind::List},
        {"cssClasses", S(""), Kind::List},
        {"ALİASES", S("x"), Kind::Text},  // full lower-casing turns İ into i and a combining dot
        {"ΤΑΓ", S("x"), Kind::Text},
        {"other", L({{"a", false}}), Kind::List},
        {"n", S("42", true), Kind::Text},
        {"n", S("42"), Kind::Number},
        {"done", S("true"), Kind::Checkbox},
        {"when", S("2024-05-01"), Kind::Date},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(kind(Prop{c.key, c.val}), c.expected);
    }
}

TEST(Ymd, FixedPositions) {
    using std::chrono::year_month_day;
    // Builds the date from its fields without checking it; year_month_day holds an impossible date
    // just as readily, so the rows must pass real ones.
    auto d = [](int y, unsigned m, unsigned day) {
        return year_month_day{std::chrono::year{y}, std::chrono::month{m}, std::chrono::day{day}};
    };
    struct Case {
        const char* text;
        std::optional<year_month_day> expected;
    };
    // Year, month and day are read from characters 0-3, 5-6 and 8-9. The separators are not
    // compared, so slashes pass, and whatever follows the day is ignored. A sign may fill a place:
    // "-999" is the year -999 and "+5" is May, while "-5" is no month and gives nothing. Unlike
    // plain_kind, this does ask the calendar, hence no value for 2023-02-29.
    const Case cases[] = {
        {"2024-05-01", d(2024, 5, 1)},
        {"2024/05/01", d(2024, 5, 1)},
        {"2024-05-01T10:30", d(2024, 5, 1)},
        {"2024-02-29", d(2024, 2, 29)},
        {"2023-02-29", std::nullopt},
        {"2024-02-30", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-5-01", std::nullopt},
        {"2024-05-1", std::nullopt},
        {"-999-01-01", d(-999, 1, 1)},
        {"+999-01-01", d(999, 1, 1)},
        {"2024-+5-01", d(2024, 5, 1)},
        {"2024--5-01", std::nullopt},
        {"20a4-05-01", std::nullopt},
        {"2024-05", std::nullopt},
        {"", std::nullopt},
        {"2024-05-0\xC3\xA9", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ymd(c.text), c.expected);
    }
}

TEST(Typed, Input) {
    struct Case {
        const char* name;
        Prop prop;
        const char* input;
        // Comparing two std::expected objects compares value with value or error with error, so
        // the refusing rows pin the wording of the message too.
        std::expected<Val, std::string> expected;
    };
    const std::string bad_date = "Type a date as YYYY-MM-DD.";
    // What the input becomes depends on the kind the property has now. Lists and tags are tried as
    // a flow sequence first and split at commas if that fails, which is why the quotes in the hash
    // row end up inside the items "b and c". Tags lose their leading hashes, other lists keep
    // them. A date held as quoted counts as text, so 2024-02-30 is accepted there but refused for
    // an unquoted date.
    const Case cases[] = {
        {"tags from a flow sequence",
         {"tags", L({})},
         "a, \"b, c\", d",
         L({{"a", false}, {"b, c", true}, {"d", false}})},
        // " #d" starts a YAML comment, so this is no flow sequence and the input is split at commas.
        {"tags with a hash",
         {"tags", L({})},
         "a, \"b, c\", #d",
         L({{"a", false}, {"\"b", false}, {"c\"", false}, {"d", false}})},
        {"empty parts dropped", {"tags", L({})}, "a,,b", L({{"a", false}, {"b", false}})},
        {"hashes removed", {"Tags", S("x")}, "##a, #b", L({{"a", false}, {"b", false}})},
        {"list keeps hashes", {"aliases", L({})}, "x, '#a'", L({{"x", false}, {"#a", true}})},
        {"no flow sequence: split", {"aliases", L({})}, "#a, 'b'", L({{"#a", false}, {"'b'", false}})},
        {"list of nothing", {"aliases", L({})}, "  ", L({})},
        {"date", {"when", S("2024-01-01")}, " 2024-05-01 ", S("2024-05-01")},
        {"date keeps quotes", {"when", S("2024-01-01", true)}, "2024-05-01", S("2024-05-01", true)},
        {"quoted date is text", {"when", S("2024-01-01", true)}, "2024-02-30", S("2024-02-30", true)},
        {"impossible date", {"when", S("2024-01-01")}, "2024-02-30", std::unexpected(bad_date)},
        {"month out of range", {"when", S("2024-01-01")}, "2024-13-01", std::unexpected(bad_date)},
        {"date and time into date", {"when", S("2024-01-01")}, "2024-05-01T10:00", std::unexpected(bad_date)},
        {"nested",
         {"x", N({"x:", "  y: z"})},
         "anything",
         std::unexpected(std::string("This property cannot be edited here."))},
        {"text not trimmed", {"title", S("old")}, "  new  ", S("  new  ")},
        {"number takes anything", {"n", S("5")}, "five", S("five")},
        {"checkbox takes anything", {"done", S("true")}, "maybe", S("maybe")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(typed(c.prop, c.input), c.expected);
    }
}

// Holds the clock at 2024-03-09 14:07 while a test runs, so that conversions which fall back to
// today or now have a known result.
class FixedDay : public ::testing::Test {
  protected:
    struct Source final : ostrel_core::clock::Source {
        ostrel_core::clock::SysTime wall() const override {
            return std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + std::chrono::hours{14} +
                   std::chrono::minutes{7};
        }
        ostrel_core::clock::Instant instant() const override { return {}; }
        // With no zone given, the wall time comes out unshifted: Convert expects 14:07, the very
        // time set above.
        const date::time_zone* zone() const override { return nullptr; }
    } source;
    // Must stay declared after source: members are built in order of declaration and destroyed in
    // reverse, so the override is gone before the clock it refers to.
    ostrel_core::clock::Override guard{source};
};

TEST_F(FixedDay, Convert) {
    struct Case {
        const char* name;
        Val val;
        Kind target;
        Val expected;
    };
    // Text that already fits the target kind is kept, even the impossible 2024-02-30; otherwise a
    // default steps in: 0, false, today or now. A plain date turned into a DateTime takes the
    // current moment, not its own day. Going to Text, 42 gets quotes because it would read as a
    // number without them, while hello needs none. A scalar becomes one list item even with a
    // comma in it, but tags are split at blanks and commas. Nested lines are joined with one
    // blank, so "a:" and "  b: c" give three blanks in the middle.
    const Case cases[] = {
        {"list to number", L({{"1", false}, {"2", false}}), Kind::Number, S("0")},
        {"list to text", L({{"1", false}, {"2", false}}), Kind::Text, S("1, 2")},
        {"number to text stays text", S("42"), Kind::Text, S("42", true)},
        {"words to text", S("hello"), Kind::Text, S("hello")},
        {"yes to checkbox", S("yes"), Kind::Checkbox, S("false")},
        {"true to checkbox", S("true", true), Kind::Checkbox, S("true")},
        {"number", S("-1.5e3", true), Kind::Number, S("-1.5e3")},
        {"date kept", S("2024-02-30"), Kind::Date, S("2024-02-30")},
        {"date of today", S("soon"), Kind::Date, S("2024-03-09")},
        {"date time from date", S("2024-05-01"), Kind::DateTime, S("2024-03-09T14:07")},
        {"date time kept", S("2024-05-01T08:00"), Kind::DateTime, S("2024-05-01T08:00")},
        {"scalar to list", S("a, b", true), Kind::List, L({{"a, b", true}})},
        {"empty scalar to list", S(""), Kind::List, L({})},
        {"scalar to tags", S("#a b,c"), Kind::Tags, L({{"a", false}, {"b", false}, {"c", false}})},
        {"nested to text", N({"a:", "  b: c"}), Kind::Text, S("a:   b: c")},
        {"nested to list", N({"a:", "  b: c"}), Kind::List, L({})},
        {"to nested kind", S("x", true), Kind::Nested, S("x")},
        {"to unknown kind", L({{"x", true}}), static_cast<Kind>(42), S("x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convert(c.val, c.target), c.expected);
    }
}

TEST(EditText, OneLine) {
    struct Case {
        Prop prop;
        std::optional<std::string> expected;
    };
    // An item is quoted when the bare form would be misread in the line, as with the comma in "b,
    // c" or the brackets of "[e]", or when it was held as quoted. Tags are normalised on the way:
    // "#one two" shows as "one, two". A nested value has no one-line form and gives nothing.
    const Case cases[] = {
        {{"title", S("Hello: world", true)}, "Hello: world"},
        {{"n", S("")}, ""},
        {{"x", N({"x:", "  y: z"})}, std::nullopt},
        {{"aliases", L({{"a", false}, {"b, c", false}, {"d", true}, {"[e]", false}})},
         "a, \"b, c\", \"d\", \"[e]\""},
        {{"tags", S("#one two")}, "one, two"},
        {{"list", L({})}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prop.key);
        EXPECT_EQ(edit_text(c.prop), c.expected);
    }
    // Typing the line back gives the same items.
    Prop aliases{"aliases", L({{"a", false}, {"b, c", false}, {"d", true}})};
    auto back = typed(aliases, *edit_text(aliases));
    ASSERT_TRUE(back);
    // The texts match the original, but "b, c" now counts as quoted, because the line had to put
    // quotes round it to protect the comma.
    EXPECT_EQ(listed(*back, false), (std::vector<Item>{{"a", false}, {"b, c", true}, {"d", true}}));
}

// Toggling gives false for a scalar reading "true" and true for the other values tried here, a
// list holding "true" included. The quoted flag of a scalar survives the change.
TEST(Values, ToggleBlankItemsTags) {
    EXPECT_EQ(toggled(S("true")), S("false"));
    EXPECT_EQ(toggled(S("false", true)), S("true", true));
    EXPECT_EQ(toggled(S("yes")), S("true"));
    EXPECT_EQ(toggled(L({{"true", false}})), S("true"));
    EXPECT_EQ(toggled(N({"x:"})), S("true"));

    EXPECT_EQ(blank("tags"), L({}));
    EXPECT_EQ(blank("aliases"), L({}));
    // blank compares the key exactly, so "Tags" gets an empty scalar rather than an empty list.
    // kind ignores case and still says Tags, so code handling tags must cope with a scalar.
    EXPECT_EQ(blank("Tags"), S(""));
    EXPECT_EQ(kind(Prop{"Tags", blank("Tags")}), Kind::Tags);

    EXPECT_EQ(items(S("")), std::vector<std::string>{});
    EXPECT_EQ(items(S("x")), std::vector<std::string>{"x"});
    EXPECT_EQ(items(N({"a"})), std::vector<std::string>{});
    EXPECT_EQ(listed(S("x", true), false), (std::vector<Item>{{"x", true}}));
    EXPECT_EQ(listed(N({"x"}), false), std::vector<Item>{});

    EXPECT_EQ(tag_items(S("#a #b,c")), (std::vector<std::string>{"a", "b", "c"}));
    // Leading hashes go, an item left empty is dropped, and even a quoted item is split at its
    // comma. Repeats stay, so "a,a" gives a twice.
    EXPECT_EQ(tag_items(L({{"##x", false}, {"a,a", true}, {"#", false}})),
              (std::vector<std::string>{"x", "a", "a"}));
    std::vector<Prop> props{{"title", S("#not")}, {"tags", L({{"one", false}})}, {"Tag", S("two #three")}};
    // Properties are gathered in order under both "tags" and "Tag", each tag with exactly one hash
    // in front. The hash in the title does not make it a tag.
    EXPECT_EQ(tags_of(props), (std::vector<std::string>{"#one", "#two", "#three"}));
}

TEST(Values, KindNamesAreUiTexts) {
    // The order matters as well as the words, since the names are collected by walking choices.
    // Nested is not among them and has an empty name.
    std::vector<std::string_view> names;
    for (Kind k : choices) {
        names.push_back(kind_name(k));
    }
    EXPECT_EQ(names, (std::vector<std::string_view>{"Text", "List", "Tags", "Number", "Checkbox", "Date",
                                                    "Date & time"}));
    EXPECT_EQ(kind_name(Kind::Nested), "");
    ostrel_core::i18n::set_lang(1);
    EXPECT_EQ(ostrel_core::i18n::tr(kind_name(Kind::DateTime)), "Datum & Uhrzeit");
    EXPECT_EQ(ostrel_core::i18n::tr(kind_name(Kind::Text)), "Text");
    // The language is shared by the whole test program. Without this line, tests that run later
    // would see German texts.
    ostrel_core::i18n::set_lang(0);
}

TEST(Scalar, WrittenForm) {
    struct Case {
        // A std::string rather than a const char*, because one row holds a NUL byte; its length of
        // 5 is given explicitly, as the text would otherwise end after "nul".
        std::string text;
        bool quote;
        std::string expected;
    };
    // Quotes appear only where the bare text would be misread: "a #b" would begin a comment but
    // "a#b" would not, and "-5" is a number while "-x" is quoted. Text such as true or 42 stays
    // bare unless the caller asks for quotes, so keeping it a text is the caller's job. Control
    // characters and the byte order mark are escaped, including U+0085, whose bytes C2 85 become
    // \x85, while printable letters such as ü pass through.
    const Case cases[] = {
        {"plain", false, "plain"},
        {"", false, "\"\""},
        {" lead", false, "\" lead\""},
        {"a: b", false, "\"a: b\""},
        {"a #b", false, "\"a #b\""},
        {"a#b", false, "a#b"},
        {"end:", false, "\"end:\""},
        {"#tag", false, "\"#tag\""},
        {"@me", false, "\"@me\""},
        {"-5", false, "-5"},
        {"-1.5e3", false, "-1.5e3"},
        {"-x", false, "\"-x\""},
        {"- item", false, "\"- item\""},
        {"true", false, "true"},
        {"42", true, "\"42\""},
        {"tab\there", false, "\"tab\\there\""},
        {std::string("nul\0x", 5), false, "\"nul\\0x\""},
        {"esc\x1b", false, "\"esc\\x1b\""},
        {"c1\xC2\x85", false, "\"c1\\x85\""},
        {"bom\xEF\xBB\xBF", false, "\"bom\\ufeff\""},
        {"q\"b\\s", true, "\"q\\\"b\\\\s\""},
        {"line\nfeed\r", false, "\"line\\nfeed\\r\""},
        {"Grüße", false, "Grüße"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(scalar(c.text, c.quote), c.expected);
    }
}

}  // namespace kind_test
