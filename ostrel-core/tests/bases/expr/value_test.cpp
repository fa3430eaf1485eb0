/*
 * Checks how formula values are typed, read as numbers, printed, compared and copied. Small
 * helpers build rows, dates and spans, and most tests walk a table of cases in a loop, with a
 * trace line naming the failing case. The formatters for numbers, dates and durations are tested
 * on their own first, then through `display`, which also needs an index to turn links and files
 * into names. The last tests turn to storage: links around their inline size, and values through
 * copy, move and assignment.
 */
#include "ostrel_core/bases/expr/value.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/index.hpp"

namespace value_test {

namespace expr = ostrel_core::bases::expr;
using expr::Value;

// NaN is unequal to itself, so a case that uses it needs `isnan` rather than an equality check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The caller passes the base name separately and it is not checked against the path, so the two
// must agree: "Other/Plan.md" goes with "Plan", which makes the name "Plan.md".
expr::Row row(const char* path, const char* basename) {
    expr::Row r;
    r.key = ostrel_core::paths::Path(path);
    r.path = path;
    r.name = std::string(basename) + ".md";
    r.basename = basename;
    r.ext = "md";
    return r;
}

expr::Date day(int y, int m, int d, bool has_time = false, int h = 0, int min = 0) {
    expr::DateTime at;
    at.year = y;
    at.month = static_cast<std::uint8_t>(m);
    at.day = static_cast<std::uint8_t>(d);
    at.hour = static_cast<std::uint8_t>(h);
    at.minute = static_cast<std::uint8_t>(min);
    // Seconds and nanoseconds sit at their maximum even when no time is asked for. A formatter
    // that rounded up instead of cutting off would turn 07:05 into 07:06 and fail the tests below.
    at.second = 59;
    at.nanos = 999'999'999;
    return expr::Date{at, has_time};
}

// Stores the units just as given, without carrying: 90 minutes stay 90 minutes and do not become
// an hour and a half. The direction lives in `sign` alone, as the amounts are unsigned.
expr::Duration span(int sign, std::uint16_t y, std::uint32_t mo, std::uint32_t w, std::uint32_t d,
                    std::uint32_t h, std::uint64_t mi, std::uint64_t s, std::uint64_t ms = 0) {
    expr::Duration out;
    out.sign = static_cast<std::int8_t>(sign);
    out.years = y;
    out.months = mo;
    out.weeks = w;
    out.days = d;
    out.hours = h;
    out.minutes = mi;
    out.seconds = s;
    out.millis = ms;
    return out;
}

// Truth and number are separate readings of a value. The text "0" is true because it is not empty,
// though its number is 0, while NaN is false but still has a number. Dates, durations, links and
// files are true here even when, like the default duration, they hold nothing.
TEST(FormulaValue, KindNamesTruthAndNumbers) {
    struct Case {
        Value value;
        const char* type;
        bool truthy;
        std::optional<double> num;
    };
    // Text is read as a number after trimming, Unicode blanks included, so U+00A0 before and
    // U+2003 after "-1.5e2" still give -150. A digit may be missing on one side of the point but
    // not on both, an exponent needs digits, and hex is refused. The names for infinity count in
    // any letter case.
    const Case cases[] = {
        {expr::Null{}, "null", false, std::nullopt},
        {true, "boolean", true, 1.0},
        {false, "boolean", false, 0.0},
        {0.0, "number", false, 0.0},
        {-0.0, "number", false, -0.0},
        {kNaN, "number", false, std::nullopt},  // NaN: compared below
        {-2.5, "number", true, -2.5},
        {std::string("0"), "string", true, 0.0},
        {std::string(""), "string", false, std::nullopt},
        {std::string(" 42 "), "string", true, 42.0},
        {std::string("\u00a0-1.5e2\u2003"), "string", true, -150.0},
        {std::string("4 2"), "string", true, std::nullopt},
        {std::string("5."), "string", true, 5.0},
        {std::string(".5"), "string", true, 0.5},
        {std::string("."), "string", true, std::nullopt},
        {std::string("1e"), "string", true, std::nullopt},
        {std::string("0x1A"), "string", true, std::nullopt},
        {std::string("-Infinity"), "string", true, -kInf},
        {std::string("iNf"), "string", true, kInf},
        {day(2024, 1, 1), "date", true, std::nullopt},
        {expr::Duration{}, "duration", true, std::nullopt},
        {Value::List{}, "list", false, std::nullopt},
        {Value::List{expr::Null{}}, "list", true, std::nullopt},
        {expr::Link{"a", std::nullopt}, "link", true, std::nullopt},
        {expr::File{0}, "file", true, std::nullopt},
        {Value::Object{}, "object", false, std::nullopt},
        {Value::Object{{"a", 1.0}}, "object", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.value.type_name(), c.type);
        EXPECT_EQ(c.value.truthy(), c.truthy);
        // The NaN row carries an empty `num` as a filler, which this branch ignores: it asks for a
        // number that is NaN. The assertion comes first because the next line dereferences the
        // optional.
        if (c.value.get<double>() && std::isnan(*c.value.get<double>())) {
            ASSERT_TRUE(c.value.num());
            EXPECT_TRUE(std::isnan(*c.value.num()));
        } else {
            EXPECT_EQ(c.value.num(), c.num);
        }
    }
    // Stands outside the table because the NaN branch above is taken for values of the number
    // kind, and this one is a string.
    EXPECT_TRUE(std::isnan(*Value(std::string("NAN")).num()));
}

TEST(FormulaValue, Numbers) {
    struct Case {
        double number;
        const char* text;
    };
    // Numbers print with at most six decimals and without trailing zeros, so 0.1 + 0.2 gives
    // "0.3". Ties go to the even digit: 1/128 is exactly 0.0078125 and gives 0.007812, while 3/128
    // is 0.0234375 and gives 0.023438. Negative zero loses its sign, but -1e-7, which merely
    // rounds to zero, keeps it as "-0". Large values never switch to an exponent, up to the
    // biggest double with its 309 digits.
    const Case cases[] = {
        {7.0, "7"},
        {-12.0, "-12"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e15, "1000000000000000"},
        {999999999999999.0, "999999999999999"},
        {-1e15, "-1000000000000000"},
        {0.1 + 0.2, "0.3"},
        {1e-7, "0"},
        {-1e-7, "-0"},
        {2.5, "2.5"},
        {1.0 / 3, "0.333333"},
        {2.0 / 3, "0.666667"},
        {1.0 / 128, "0.007812"},  // an exact tie goes to the even digit
        {3.0 / 128, "0.023438"},  // ... up as well as down
        {1e20, "100000000000000000000"},
        {1e15 + 0.5, "1000000000000000.5"},
        {-123.456, "-123.456"},
        {kNaN, "NaN"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {std::numeric_limits<double>::max(),
         "179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878"
         "1"
         "715404589535143824642343213268894641827684675467035375169860499105765512820762454900903893289440758"
         "6"
         "850845513394230458323690322294816580855933212334827479782620414472316873817718091929988125040402618"
         "4"
         "124858368"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(expr::fmt_num(c.number), c.text);
    }
}

// Years are padded to four digits with the minus sign put in front of the padding, so -44 becomes
// "-0044".
TEST(FormulaValue, DatesAndDurations) {
    EXPECT_EQ(expr::fmt_date(day(2024, 3, 9, true, 7, 5).at, true), "2024-03-09 07:05");
    EXPECT_EQ(expr::fmt_date(day(2024, 3, 9, true, 7, 5).at, false), "2024-03-09");
    EXPECT_EQ(expr::fmt_date(day(812, 1, 2).at, false), "0812-01-02");
    EXPECT_EQ(expr::fmt_date(day(-44, 3, 15).at, false), "-0044-03-15");
    struct Case {
        expr::Duration span;
        const char* text;
    };
    // Units that are zero are left out, an amount of 1 takes the singular, and a negative span
    // repeats its sign on each printed unit. Milliseconds are dropped, so 500 of them read "0
    // seconds", the same as an empty span. The last case has more seconds than 32 bits can hold.
    const Case cases[] = {
        {span(1, 0, 0, 0, 0, 0, 90, 0), "90 minutes"},
        {span(1, 0, 0, 0, 0, 0, 0, 0, 500), "0 seconds"},
        {expr::Duration{}, "0 seconds"},
        {span(1, 1, 2, 0, 3, 0, 0, 0), "1 year 2 months 3 days"},
        {span(-1, 0, 0, 0, 1, 0, 0, 0), "-1 day"},
        {span(-1, 0, 0, 0, 0, 3, 0, 1), "-3 hours -1 second"},
        {span(1, 1, 1, 1, 1, 1, 1, 1, 1), "1 year 1 month 1 week 1 day 1 hour 1 minute 1 second"},
        {span(1, 19998, 0, 0, 0, 0, 0, 631'107'417'600), "19998 years 631107417600 seconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(expr::fmt_dur(c.span), c.text);
    }
}

TEST(FormulaValue, Display) {
    // The order of these rows matters: `File{0}` below means the first one, Plan, and `File{7}`
    // lies past the end and shows as empty text.
    const expr::Index index({row("Other/Plan.md", "Plan"), row("Projects/Goal.md", "Goal")});
    struct Case {
        Value value;
        const char* text;
    };
    // A link's own text wins, even when it is empty. Without one, the target is looked up with its
    // brackets and heading removed and letter case ignored, so "[[goal#Why]]" shows the row's base
    // name "Goal"; a target that matches no row is shown as written. Nested lists are joined with
    // the same ", " as the outer one, and empty items keep their place, hence "a, , 2".
    const Case cases[] = {
        {expr::Null{}, ""},
        {true, "true"},
        {false, "false"},
        {7.0, "7"},
        {std::string(" as is "), " as is "},
        {day(2024, 3, 9), "2024-03-09"},
        {day(2024, 3, 9, true, 23, 59), "2024-03-09 23:59"},
        {span(1, 0, 0, 0, 0, 0, 90, 0), "90 minutes"},
        {Value::List{std::string("a"), expr::Null{}, 2.0}, "a, , 2"},
        {Value::List{1.0, Value::List{2.0, 3.0}, Value::List{}}, "1, 2, 3, "},
        {Value::List{}, ""},
        {expr::Link{"Projects/Goal", "the goal"}, "the goal"},
        {expr::Link{"[[goal#Why]]", std::nullopt}, "Goal"},
        {expr::Link{"Nowhere", std::nullopt}, "Nowhere"},
        {expr::Link{"Nowhere", ""}, ""},
        {expr::File{0}, "Plan"},
        {expr::File{7}, ""},
        {Value::Object{{"a", 1.0}, {"b", Value::List{true, std::string("x")}}}, "a: 1, b: true, x"},
        {Value::Object{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(expr::display(index, c.value), c.text);
    }
}

TEST(FormulaValue, CopiesAreDeep) {
    Value a = Value::List{Value::Object{{"k", std::string("v")}}};
    Value b = a;
    // Reaches through the list to the object's first pair and overwrites that pair's value. If the
    // copy shared any level with `a`, the "v" in `a` would change too.
    std::get<Value::Object>(std::get<Value::List>(b.data())[0].data())[0].second = 1.0;
    EXPECT_EQ(expr::display(expr::Index(), a), "k: v");
    EXPECT_EQ(expr::display(expr::Index(), b), "k: 1");
}

TEST(FormulaValue, LinksKeepTheirTwoTextsApart) {
    // Around the size that still fits inside a link: both texts together up to `kInline` bytes.
    const std::string fits(expr::Link::kInline, 'f');
    // One byte more than fits inline, so this text and `fits` lie on the two sides of the limit.
    const std::string over(expr::Link::kInline + 1, 'o');
    struct Case {
        std::string target;
        std::optional<std::string> display;
    };
    // The rows try the ways two texts could run together. "ab" with "c" and "a" with "bc" join to
    // the same letters, and a missing display text must stay distinct from an empty one.
    // `fits.substr(1)` with "x" fills the inline space exactly, while `fits` with "x" is one byte
    // over. The last row gives explicit lengths, since text built from a plain literal would end
    // at the NUL. `substr(12)` needs `kInline` to be at least 12, or it throws.
    const Case cases[] = {
        {"", std::nullopt},
        {"", ""},
        {"a", std::nullopt},
        {"a", ""},
        {"", "a"},
        {"ab", "c"},
        {"a", "bc"},
        {fits, std::nullopt},
        {fits, ""},
        {fits.substr(1), "x"},
        {fits.substr(12), fits.substr(12)},
        {over, std::nullopt},
        {fits, "x"},
        {"x", fits},
        {std::string(300, 't'), std::string(200, 'd')},
        {std::string("nul\0inside", 10), std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + "|" + c.display.value_or("(none)"));
        const expr::Link link(c.target, c.display);
        EXPECT_EQ(link.target(), c.target);
        EXPECT_EQ(link.display(), c.display);
        // Compares each case with all the others and itself, 16 times 16 pairs, taking the answer
        // from the separate strings and not from the link.
        for (const Case& d : cases) {
            const bool same = c.target == d.target && c.display == d.display;
            EXPECT_EQ(link == expr::Link(d.target, d.display), same)
                << d.target << "|" << d.display.value_or("-");
        }
    }
}

// The list mixes kinds and sizes, such as a 5 and a 100 character string, so that assignments
// cross between small and large contents. No two entries may be equal, because the loop relies on
// that.
TEST(FormulaValue, CopiesMovesAndAssignmentsKeepEveryKind) {
    const std::vector<Value> values = {
        expr::Null{},
        true,
        -2.5,
        std::string("short"),
        std::string(100, 's'),
        day(2024, 3, 9, true, 7, 5),
        span(-1, 2, 3, 4, 5, 6, 7, 8, 9),
        Value::List{std::string(40, 'l'), expr::Link{"in", "a list"}, span(1, 0, 0, 0, 1, 0, 0, 0)},
        expr::Link{"Note 12"},
        expr::Link{"Projects/A long way down/Note 12.md", "shown"},
        expr::File{3},
        Value::Object{{"k", Value::List{expr::Link{std::string(30, 'k')}}},
                      {"d", span(1, 0, 0, 0, 0, 0, 90, 0)}},
    };
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Value& v = values[i];
        SCOPED_TRACE(std::string(v.type_name()) + " #" + std::to_string(i));
        Value copy(v);
        EXPECT_EQ(copy, v);
        Value moved(std::move(copy));
        EXPECT_EQ(moved, v);
        // Puts `v` over a value of each kind, by copy and by move, so the target must drop its old
        // contents properly whatever they were.
        for (const Value& other : values) {
            Value assigned = other;
            assigned = v;
            EXPECT_EQ(assigned, v);
            Value from = v;
            Value target = other;
            target = std::move(from);
            EXPECT_EQ(target, v);
            from = other;  // a moved-from value takes a new one
            EXPECT_EQ(from, other);
            // An entry equals another just when both are the same element. The address test works
            // because `other` is a reference into `values`, not a copy.
            EXPECT_EQ(values[i] == other, &values[i] == &other);
        }
        Value self = v;
        // Going through a reference makes this a true self-assignment, where releasing the old
        // contents before copying them would lose the value.
        const Value& alias = self;
        self = alias;
        EXPECT_EQ(self, v);
        if (v.kind() == expr::Kind::Duration) {
            // The box moves on: what stays behind must read as a value, not as an empty box.
            Value from = v;
            Value to = std::move(from);
            EXPECT_EQ(from.kind(), expr::Kind::Null);
            EXPECT_EQ(from.get<expr::Duration>(), nullptr);
        }
    }
    // Asking for the wrong kind gives a null pointer, so callers can test for a kind and read it
    // in one step.
    EXPECT_EQ(Value(span(1, 0, 0, 0, 0, 0, 90, 0)).get<expr::Link>(), nullptr);
    EXPECT_EQ(Value(expr::Link{"x"}).get<expr::Duration>(), nullptr);
}

}  // namespace value_test
