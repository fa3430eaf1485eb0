/*
 * Checks how formula values become sort keys and what order those keys give. The first tests pin
 * the key of single values and the displays of sorted mixes. The later ones hold two shortcuts
 * against plain key comparison: the short prefix of a key, and the index orders returned by both
 * forms of sort_order. Expected results come from hand-written tables or from std::stable_sort
 * over the same keys. Within a test, keys and displays have to be made with the same index,
 * because a file value is only a row number into it.
 */
#include "ostrel_core/bases/expr/sort_key.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/index.hpp"

namespace sort_key_test {

namespace expr = ostrel_core::bases::expr;
using expr::SortKey;
using expr::Value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The hour is stored whatever has_time says. The key table relies on that: day(2024, 1, 5, false,
// 10).at is the expected key of a date whose flag is set, which shows that the key holds the
// moment and not the flag. Nothing is range-checked, so day(20000, 1, 1) can also be built.
expr::Date day(int y, int m, int d, bool has_time = false, int h = 0) {
    expr::DateTime at;
    at.year = y;
    at.month = static_cast<std::uint8_t>(m);
    at.day = static_cast<std::uint8_t>(d);
    at.hour = static_cast<std::uint8_t>(h);
    return expr::Date{at, has_time};
}

// The direction lives in sign alone, since the count is unsigned: minutes(-1, 90) is ninety
// minutes back, with the key -5400 seconds. A count of zero forces sign 0, so minutes(1, 0) and
// minutes(-1, 0) are the same value.
expr::Duration minutes(int sign, std::uint64_t n) {
    expr::Duration out;
    out.sign = static_cast<std::int8_t>(n == 0 ? 0 : sign);
    out.minutes = n;
    return out;
}

// The index has one row, so expr::File{0} is the one file value that refers to something. Its
// expected key is "plan", the lower-cased basename, and not "plan.md".
expr::Index plans() {
    expr::Row r;
    r.key = ostrel_core::paths::Path("Plan.md");
    r.path = "Plan.md";
    r.name = "Plan.md";
    r.basename = "Plan";
    r.ext = "md";
    return expr::Index({r});
}

// Sorts the values ascending by key, stably, and gives their displays.
std::vector<std::string> sorted(const expr::Index& index, const std::vector<Value>& values) {
    std::vector<std::pair<SortKey, std::string>> keyed;
    // The display is stored beside the key because the key loses letter case and outer spaces, so
    // the original value could not be told from it.
    for (const Value& v : values) keyed.emplace_back(expr::sort_key(index, v), expr::display(index, v));
    // Compares the keys alone. Comparing whole pairs would order ties by display and put " APPLE"
    // before "Apple", which would hide whether equal keys keep their input order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (const auto& [key, shown] : keyed) out.push_back(shown);
    return out;
}

TEST(SortKey, KeysByKind) {
    const expr::Index index = plans();
    struct Case {
        const char* name;
        Value value;
        SortKey key;
    };
    // A text that starts with a number splits into that number and the lower-cased rest, inner
    // space included: "12 Apples" gives 12 and " apples". The number takes one dot, and that only
    // with a digit after it, so "1.2.3" gives 1.2 and ".3" while "7.x" gives 7 and ".x". Four
    // hundred nines exceed the range of a double, so that text stays a text key. A list is keyed
    // like its joined text: 2 and "b" read as "2, b", hence 2 and ", b".
    const Case cases[] = {
        {"null", expr::Null{}, {expr::EmptyKey{}}},
        {"empty string", std::string(), {expr::EmptyKey{}}},
        {"empty list", Value::List{}, {expr::EmptyKey{}}},
        {"empty object", Value::Object{}, {expr::EmptyKey{}}},
        {"minus zero", -0.0, {expr::NumberKey{0.0, ""}}},
        {"infinity", -kInf, {expr::NumberKey{-kInf, ""}}},
        {"NaN", kNaN, {expr::TextKey{"nan"}}},
        {"date", day(2024, 1, 5, true, 10), {expr::DateKey{day(2024, 1, 5, false, 10).at}}},
        {"duration", minutes(-1, 90), {expr::DurationKey{-5400}}},
        {"true", true, {expr::TextKey{"true"}}},
        {"number text", std::string(" 1e3 "), {expr::NumberKey{1000, ""}}},
        {"inf text", std::string("inf"), {expr::TextKey{"inf"}}},
        {"date text", std::string("2024-01-05"), {expr::DateKey{day(2024, 1, 5).at}}},
        {"apples", std::string("12 Apples"), {expr::NumberKey{12, " apples"}}},
        {"kg", std::string("3.5kg"), {expr::NumberKey{3.5, "kg"}}},
        {"version", std::string("1.2.3"), {expr::NumberKey{1.2, ".3"}}},
        {"signed", std::string("+7th"), {expr::NumberKey{7, "th"}}},
        {"dot without digit", std::string("7.x"), {expr::NumberKey{7, ".x"}}},
        {"sign alone", std::string("-x"), {expr::TextKey{"-x"}}},
        {"item", std::string("  Item 10 "), {expr::TextKey{"item 10"}}},
        {"full lower-casing", std::string("ÄÖ İ"), {expr::TextKey{"äö i\u0307"}}},
        {"huge leading number",
         std::string(std::string(400, '9') + "x"),
         {expr::TextKey{std::string(400, '9') + "x"}}},
        {"list", Value::List{2.0, std::string("b")}, {expr::NumberKey{2, ", b"}}},
        {"link", expr::Link{"plan", std::nullopt}, {expr::TextKey{"plan"}}},
        {"file", expr::File{0}, {expr::TextKey{"plan"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SortKey got = expr::sort_key(index, c.value);
        // The kind of key is compared first, because the equality check below prints only true or
        // false; a wrong kind then shows up as two differing numbers.
        EXPECT_EQ(got.key.index(), c.key.key.index());
        EXPECT_TRUE(got == c.key);
    }
}

// With every unit set to one, a unit that is dropped or scaled wrongly changes the sum. A year
// counts as 365 days (31,536,000 seconds) and a month as 30 days (2,592,000 seconds).
TEST(SortKey, DurationLengths) {
    expr::Duration all;
    all.sign = 1;
    all.years = 1;
    all.months = 1;
    all.weeks = 1;
    all.days = 1;
    all.hours = 1;
    all.minutes = 1;
    all.seconds = 1;
    all.millis = 1;
    all.micros = 1;
    all.nanos = 1;
    const SortKey key = expr::sort_key(expr::Index(), all);
    // The sum is close to 34.8 million seconds, where neighbouring doubles lie about 7e-9 apart.
    // The result therefore depends on the order of the additions, and the check has to allow for
    // rounding.
    EXPECT_DOUBLE_EQ(std::get<expr::DurationKey>(key.key).seconds,
                     31'536'000 + 2'592'000 + 604'800 + 86'400 + 3'600 + 60 + 1 + 1e-3 + 1e-6 + 1e-9);
}

TEST(SortKey, SortsMixedValues) {
    const expr::Index index = plans();
    struct Case {
        const char* name;
        std::vector<Value> values;
        std::vector<std::string> order;
    };
    // The expected orders are displays, so -0.0 appears as "0" and 1e20 as a one with twenty
    // zeros. Only a number at the start is compared as a number: "2 apples" comes before "10
    // apples", but "item 10" comes before "item 2" because '1' is below '2'. After equal numbers
    // the rest decides: "5" has none, " a" starts with a space, and "b" is a higher byte. Where
    // keys tie, as for NaN and the text "nan", the input order shows through.
    const Case cases[] = {
        {"numbers, then texts by letter case ignored, empty last",
         {std::string("10"), std::string("9"), std::string("b"), std::string(""), std::string("A")},
         {"9", "10", "A", "b", ""}},
        {"leading numbers",
         {std::string("item 10"), std::string("item 2"), std::string("10 apples"), std::string("2 apples")},
         {"2 apples", "10 apples", "item 10", "item 2"}},
        {"kinds: number < date < duration < text < empty",
         {expr::Null{}, std::string("zebra"), minutes(1, 5), day(2024, 1, 1), 3.0, true,
          std::string("2023-06-01")},
         {"3", "2023-06-01", "2024-01-01", "5 minutes", "true", "zebra", ""}},
        {"NaN is the text nan; infinity after every finite number",
         {kNaN, kInf, 1e20, -kInf, std::string("nan"), std::string("mango")},
         {"-inf", "1" + std::string(20, '0'), "inf", "mango", "NaN", "nan"}},
        {"equal number, then the rest bytewise",
         {std::string("5b"), std::string("5"), std::string("5 a"), 5.0, -0.0, 0.0},
         {"0", "0", "5", "5", "5 a", "5b"}},
        {"durations by length; months as 30 days",
         {minutes(1, 44'000), minutes(-1, 1), expr::Duration{}, minutes(1, 43'199)},
         {"-1 minute", "0 seconds", "43199 minutes", "44000 minutes"}},
        {"dates to the nanosecond, the has-time flag ignored",
         {day(2024, 1, 1, true, 5), day(2024, 1, 1), day(2023, 12, 31, true, 23),
          std::string("2024-01-01 03:00")},
         {"2023-12-31 23:00", "2024-01-01", "2024-01-01 03:00", "2024-01-01 05:00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(index, c.values), c.order);
    }
}

// Equal keys keep their order: a stable sort of values that differ only in what the key drops.
TEST(SortKey, EqualKeysAndTotalOrder) {
    const expr::Index index = plans();
    // The checks below pick values by position: 0 to 2 differ in letter case and spaces, 3 and 4
    // in the has-time flag. New values belong at the end.
    const std::vector<Value> values = {std::string("Apple"),
                                       std::string("apple"),
                                       std::string(" APPLE"),
                                       day(2024, 1, 1, true),
                                       day(2024, 1, 1),
                                       std::string("x"),
                                       1.0,
                                       true,
                                       std::string("1"),
                                       expr::Null{},
                                       std::string(),
                                       kNaN,
                                       kInf,
                                       minutes(1, 60),
                                       Value::List{}};
    std::vector<SortKey> keys;
    for (const Value& v : values) keys.push_back(expr::sort_key(index, v));
    EXPECT_TRUE(keys[0] == keys[1]);
    EXPECT_TRUE(keys[1] == keys[2]);
    EXPECT_TRUE(keys[3] == keys[4]);
    EXPECT_EQ(sorted(index, {values[0], values[1], values[2]}),
              (std::vector<std::string>{"Apple", "apple", " APPLE"}));
    // Antisymmetric and transitive over every triple.
    for (const SortKey& a : keys) {
        for (const SortKey& b : keys) {
            // Comparing 0 with an ordering reverses it, so this demands that swapping the operands
            // turns less into greater and leaves equal as it is.
            EXPECT_EQ(a <=> b, 0 <=> (b <=> a));
            for (const SortKey& c : keys) {
                // Sorting algorithms need this chain to hold across kinds too. NaN is in the list
                // because as a plain double it would compare unordered with everything; keyed as
                // text it has a definite place.
                if (a <= b && b <= c) {
                    EXPECT_TRUE(a <= c);
                }
            }
        }
    }
}

// Where two prefixes differ they order as their keys do: checked over keys that share long beginnings.
TEST(SortKey, PrefixesAgreeWithKeys) {
    const expr::Index index = plans();
    // Neighbours are chosen to be hard to tell apart in a short prefix: 5e-324 is the smallest
    // double above zero, "abcdefgh" and "abcdefgh1" share eight bytes, and "abc\x01" extends "abc"
    // by a very low byte. "\xff" sorts correctly only if bytes are compared as unsigned.
    std::vector<Value> values = {-kInf,
                                 -1e300,
                                 -2.5,
                                 -0.0,
                                 0.0,
                                 5e-324,
                                 1.0,
                                 1.0 + 1e-15,
                                 1e300,
                                 kInf,
                                 std::string("2 a"),
                                 std::string("2 b"),
                                 day(-9999, 1, 1),
                                 day(2024, 1, 1),
                                 day(2024, 1, 1, true, 1),
                                 day(9999, 12, 31, true, 23),
                                 minutes(-1, 10),
                                 minutes(1, 0),
                                 minutes(1, 10),
                                 std::string("abcdefgh"),
                                 std::string("abcdefgh1"),
                                 std::string("abcdefgi"),
                                 std::string("abc"),
                                 std::string("abc\x01"),
                                 std::string("\xc3\xa9t\xc3\xa9"),
                                 std::string("\xff"),
                                 expr::Null{}};
    // Differs from the 01:00 date in the list by its nanoseconds alone, so the fraction is all
    // that separates the two keys.
    expr::Date late = day(2024, 1, 1, true, 1);
    late.at.nanos = 999'999'999;
    values.push_back(late);
    for (const Value& a : values) {
        for (const Value& b : values) {
            const SortKey ka = expr::sort_key(index, a);
            const SortKey kb = expr::sort_key(index, b);
            const expr::SortPrefix pa = expr::prefix(ka);
            const expr::SortPrefix pb = expr::prefix(kb);
            SCOPED_TRACE(expr::display(index, a) + " vs " + expr::display(index, b));
            // Equal prefixes decide nothing and leave the question to the whole keys, so only
            // differing ones are checked here.
            if (pa != pb) {
                EXPECT_EQ(pa < pb, ka < kb);
            }
            // The other direction: if tied keys had different prefixes, a sort by prefix would
            // separate values that must keep their order. 0.0 and -0.0 are such a pair, equal in
            // value but different in their bits.
            if (ka == kb) {
                EXPECT_TRUE(pa == pb);
            }
        }
    }
}

TEST(SortKey, SortOrderIsStableWithTies) {
    const expr::Index index = plans();
    // Values and the tie-breaking column; equal on both keep their places.
    const std::vector<Value> values = {std::string("b"),
                                       expr::Null{},
                                       2.0,
                                       std::string("2"),
                                       std::string("B"),
                                       true,
                                       expr::Null{},
                                       true,
                                       -1.0,
                                       std::string("b"),
                                       2.0,
                                       std::string("epsilon 5"),
                                       std::string("epsilon 40")};
    // Runs parallel to values, and the callback below reads it by the original positions. An entry
    // matters only where two keys tie.
    const std::vector<int> column = {1, 0, 5, 5, 0, 1, 0, 0, 0, 0, 5, 0, 0};
    std::vector<SortKey> keys;
    for (const Value& v : values) keys.push_back(expr::sort_key(index, v));
    // The result lists original positions in sorted order. -1 (8) leads, then the three twos (2,
    // 3, 10), which tie in the column as well and stay in place. "B" (4) and "b" (9) have column 0
    // and go before "b" (0) with column 1. "epsilon 40" (12) precedes "epsilon 5" (11): they share
    // eight bytes, and '4' is below '5'.
    const std::vector<std::size_t> order =
        expr::sort_order(keys, [&](std::size_t a, std::size_t b) { return column[a] < column[b]; });
    EXPECT_EQ(order, (std::vector<std::size_t>{8, 2, 3, 10, 4, 9, 0, 12, 11, 7, 5, 1, 6}));
    EXPECT_TRUE(expr::sort_order({}, [](std::size_t, std::size_t) { return false; }).empty());
}

// Sorting values by their prefixes must give what a stable sort by (key, shown text) gives: checked over
// random mixes whose pieces are chosen to collide (texts equal in their first 8 or 16 bytes or in all but
// letter case, numbers equal as texts and as numbers, durations of equal length, zero bytes).
TEST(SortKey, ValueOrderMatchesKeysAndTexts) {
    const expr::Index index = plans();
    // One to three pieces are glued into a text, so "12" and " apples" can meet as "12 apples".
    // "12", "12.0" and "+12" have the same number but different texts. The zero byte needs the
    // constructor with a length, because a plain literal would end at it.
    const std::vector<std::string> pieces = {"",
                                             " ",
                                             "a",
                                             "A",
                                             "abcdefgh",
                                             "ABCDEFGH",
                                             "abcdefghijklmnop",
                                             "q",
                                             "12",
                                             "12.0",
                                             "+12",
                                             "-0",
                                             "1e3",
                                             ".5",
                                             " apples",
                                             "APPLES",
                                             "2024-01-05",
                                             "2024-01-05T10:00",
                                             "T",
                                             std::string("\0", 1),
                                             "\xc3\xa9",
                                             "\xc3\x89",
                                             "\xc4\xb0",
                                             "\xff",
                                             "nan",
                                             "inf",
                                             "true",
                                             ", ",
                                             "1.2.3",
                                             "zebra"};
    const std::vector<Value> others = {expr::Null{},
                                       true,
                                       false,
                                       0.0,
                                       -0.0,
                                       12.0,
                                       0.5,
                                       -kInf,
                                       kInf,
                                       kNaN,
                                       1e300,
                                       day(2024, 1, 5),
                                       day(2024, 1, 5, true, 10),
                                       day(-9999, 12, 31, true, 23),
                                       day(20000, 1, 1),
                                       minutes(1, 60),
                                       minutes(-1, 60),
                                       minutes(1, 0),
                                       Value::List{},
                                       Value::List{12.0, std::string("Apples")},
                                       Value::List{std::string("a"), Value::List{true}},
                                       Value::Object{},
                                       Value::Object{{"a", 1.0}},
                                       expr::Link{"Plan", std::nullopt},
                                       expr::Link{"x", std::string("PLAN")},
                                       expr::File{0}};
    // As long as minutes(1, 60) in the list above, 3600 seconds either way, so the keys tie and
    // the shown text has to decide.
    expr::Duration hour;
    hour.sign = 1;
    hour.hours = 1;
    expr::Date late = day(2024, 1, 5, true, 10);
    late.at.nanos = 999'999'999;
    // The seed is fixed and numbers are drawn by remainder rather than through a library
    // distribution, whose results may differ between implementations. The round printed on failure
    // can thus be run again with the same values.
    std::mt19937 rng(7);
    // Long mixes and short ones (sorted another way).
    for (int round = 0; round < 70; ++round) {
        std::vector<Value> values;
        // Rounds 0 to 39 have 300 values. Rounds 40 to 69 run through each length from 1 to 30
        // once: round 40 has 11 values, round 59 has 30 and round 60 has 1.
        for (int i = 0, n = round < 40 ? 300 : 1 + round % 30; i < n; ++i) {
            const unsigned r = rng();
            // About a third of the values come from the fixed list. The pick uses r / 3, because
            // the remainder by 3 is already known to be zero here.
            if (r % 3 == 0) {
                values.push_back(others[(r / 3) % others.size()]);
            } else if (r % 29 == 1) {
                values.push_back(r % 2 == 0 ? Value(hour) : Value(late));
            } else {
                std::string text;
                // This n hides the loop bound of the same name and counts the one to three pieces
                // still to add.
                for (unsigned n = 1 + (r / 3) % 3; n > 0; --n) text += pieces[rng() % pieces.size()];
                values.push_back(text);
            }
        }
        std::vector<SortKey> keys;
        std::vector<std::string> shown;
        for (const Value& v : values) {
            keys.push_back(expr::sort_key(index, v));
            shown.push_back(expr::display(index, v));
        }
        // Starts as the positions in input order, so the stable sort leaves values that tie on key
        // and text where they were.
        std::vector<std::size_t> want(values.size());
        for (std::size_t i = 0; i < want.size(); ++i) want[i] = i;
        std::stable_sort(want.begin(), want.end(), [&](std::size_t a, std::size_t b) {
            // The text is consulted only when the keys are equal. The number 12 and the text "12"
            // tie on both and so fall back to their positions.
            if (auto c = keys[a] <=> keys[b]; c != 0) return c < 0;
            return shown[a] < shown[b];
        });
        const std::vector<std::size_t> got = expr::sort_order(index, values);
        // Stops at the first round that differs instead of reporting the rest as well.
        ASSERT_EQ(got, want) << "round " << round;
    }
    EXPECT_TRUE(expr::sort_order(index, std::vector<Value>{}).empty());
}

}  // namespace sort_key_test
