/*
 * Checks how cell values become text: numbers at 15 significant digits, dates, durations and the
 * other kinds, and how number formats are sorted into numbers, dates and durations. Tables hold
 * the chosen edge cases. Sweeps then compare `number_text` with `defined_text`, a slow and plain
 * reference. `is_number_text` and `rounded_number_text` work from a text alone, so they are held
 * to what `number_text` gives once that text is read as a double. The random engines have fixed
 * seeds, so a failure can be repeated.
 */
#include "ostrel_content/sheets/cell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "ostrel_content/sheets/format.hpp"

namespace cell_test {

namespace sheets = ostrel_content::sheets;
using sheets::DateTime;

// Rounding to 15 digits hides binary noise: 0.1 + 0.2 is 0.30000000000000004 as a double and shows
// as 0.3. No exponent is written, however large or small the number.
TEST(SheetCell, Numbers) {
    struct Case {
        double value;
        std::string text;
    };
    const Case cases[] = {
        {2.0, "2"},
        {-5.0, "-5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3.0, "0.333333333333333"},
        {1e20, "100000000000000000000"},
        // At and past 2^53 the shortest digits that read back, then zeros: not the exact binary value.
        {1e23, "100000000000000000000000"},
        {1.59999999933227e19, "15999999993322700000"},
        {9007199254740993.0, "9007199254740990"},
        {-1e300, "-1" + std::string(300, '0')},
        {std::numeric_limits<double>::max(), "179769313486232" + std::string(294, '0')},
        {123456789012345678.0, "123456789012346000"},
        {1e-7, "0.0000001"},
        {1234.5, "1234.5"},
        {-0.000123456789012345678, "-0.000123456789012346"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sheets::number_text(c.value), c.text);
    }
}

// The text as its definition reads: rounded to 15 significant digits by "%.14e" and read back, then the
// shortest plain decimal that reads back as that value. Below 2^53 the fixed form of `to_chars` is that;
// from there up it writes the exact binary value, so the shortest digits are placed by hand.
std::string defined_text(double v) {
    char sci[64];
    std::snprintf(sci, sizeof sci, "%.14e", v);
    // Reading the rounded digits back lets the shortest form drop the padding zeros:
    // "3.00000000000000e-01" becomes 0.3.
    const double rounded = std::strtod(sci, nullptr);
    // Ample room: the longest fixed forms, those near the subnormals, stay under 400 characters.
    char buf[1100];
    if (std::fabs(rounded) < 9007199254740992.0) {
        const auto res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
        return std::string(buf, res.ptr);
    }
    const auto res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::scientific);
    const std::string text(buf, res.ptr);
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') digits += c;
    }
    // Digits before the point: 1.59999999933227e19 has exponent 19, so 20 of them, and its 15
    // digits get five zeros. The subtraction below cannot wrap, since values from 2^53 up have at
    // least 16 such digits and the rounded value has at most 15 to place.
    const auto whole = static_cast<std::size_t>(std::stoi(text.substr(e + 1)) + 1);
    return (rounded < 0 ? "-" : "") + digits + std::string(whole - digits.size(), '0');
}

TEST(SheetCell, NumbersOfEveryMagnitudeAsDefined) {
    std::mt19937_64 random(56);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-320, 300);
    std::uniform_int_distribution<int> places(0, 17);
    for (int i = 0; i < 40'000; ++i) {
        // Mantissas of every length, at every power of ten from the subnormals to 10^300.
        double m = mantissa(random);
        const double scale = std::pow(10.0, places(random));
        // Half of the mantissas are cut to 0 to 17 decimals, so short decimals are met as well as
        // full-length ones.
        if (i % 2 == 0) m = std::round(m * scale) / scale;
        double v = m * std::pow(10.0, exponent(random));
        if (i % 3 == 0) v = -v;
        // Replaces the value built above, its sign included, with a repeating decimal such as 5/7.
        // Multiples of 35 give whole numbers, which the next line skips.
        if (i % 5 == 0) v = static_cast<double>(i) / 7.0;
        if (v == std::trunc(v) && std::fabs(v) < 1e15) continue;  // whole numbers: the table above
        // The hexadecimal form shows the exact double, which a rounded decimal in the message
        // would hide.
        ASSERT_EQ(sheets::number_text(v), defined_text(v)) << "for " << std::hexfloat << v;
    }
    // Beside each power of ten, where the count of digits before the point changes: decimals of 15 digits and
    // fewer, of 16 and 17, and the doubles next to them, on both sides of the range of short decimals.
    for (int power = -10; power <= 16; ++power) {
        const double ten = std::pow(10.0, power);
        // Rounding can carry into a new digit: 9.999999999999999 has 16 digits and becomes 10,
        // while 9.99999999999999 has 15 and stays.
        for (const double m : {1.0, 1.5, 9.99999999999999, 9.999999999999999, 1.00000000000001,
                               1.000000000000001, 0.999999999999999, 0.9999999999999999, 1.23456789012345}) {
            const double v = m * ten;
            for (const double w : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300), -v}) {
                if (w == std::trunc(w) && std::fabs(w) < 1e15) continue;
                ASSERT_EQ(sheets::number_text(w), defined_text(w)) << "for " << std::hexfloat << w;
            }
        }
    }
}

// Only significant digits count towards the 15, so the zeros that lead -0.000123456789012345 are
// free. Forms that `number_text` would not write, such as an exponent, a plus sign or a padding
// zero, are refused even though they read as numbers.
TEST(SheetCell, NumberTextsInTheirShownForm) {
    struct Case {
        const char* text;
        bool shown;
    };
    const Case cases[] = {
        {"0", true},
        {"-0", true},
        {"12.5", true},
        {"-0.000123456789012345", true},
        {"123456789012345", true},
        {"1234567890123456", false},
        {"0.1234567890123456", false},
        {"12.50", false},
        {"012", false},
        {"1.", false},
        {".5", false},
        {"+1", false},
        {"1e5", false},
        {"-", false},
        {"", false},
        {"1.2.3", false},
        {" 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sheets::is_number_text(c.text), c.shown);
    }
    // Every text said to be in its shown form is exactly what the number it reads as is shown as.
    int checked = 0;
    // These values have long decimals, so few digits tend to give a text in its shown form and
    // many digits go past 15.
    for (const double v :
         {1.0 / 3.0, -2.0 / 7.0, 1e-9 / 7.0, 123456.789, 5e14 / 3.0, 0.1 + 0.2, 1e-300 / 3.0}) {
        for (int digits = 1; digits <= 17; ++digits) {
            for (const char* form : {"%.*g", "%.*f"}) {
                char buf[400];
                std::snprintf(buf, sizeof buf, form, digits, v);
                if (!sheets::is_number_text(buf)) continue;
                ++checked;
                SCOPED_TRACE(buf);
                EXPECT_EQ(sheets::number_text(std::strtod(buf, nullptr)), buf);
            }
        }
    }
    // Refused texts are skipped above, so without this a function that refused everything would
    // pass.
    EXPECT_GT(checked, 100);
}

// Rounding the digits of a text must agree with reading it as a double first and rounding that.
// The double is slightly off the text, so near a half the two could differ, and there no answer is
// given. Past the 15th digit, .3 and .67 of a unit are rounded, while .6 and .49 are declined. A
// carry may run through the whole number: 9.9999999999999999 gives 10.
TEST(SheetCell, LongDecimalsRoundedFromTheirDigits) {
    struct Case {
        const char* text;
        const char* rounded;  // null: left to the conversion
    };
    const Case cases[] = {
        {"0.12345678901234567", "0.123456789012346"},
        {"-5.142857142857143", "-5.14285714285714"},
        {"12345678901234567", "12345678901234600"},
        {"0.000012345678901234512", "0.0000123456789012345"},
        {"9.9999999999999999", "10"},
        {"-99999.999999999999", "-100000"},
        {"0.1234567890123456", nullptr},  // .6 of a unit past the 15th digit: too near half
        {"1.2345678901234549", nullptr},
        {"1.234567890123456", nullptr},  // 16 digits, .6
        {"123.5", nullptr},              // 15 digits or fewer: already in its shown form
        {"1234567890123456.0", nullptr},
        {"01.23456789012345678", nullptr},
        {"1.2345678901234567e5", nullptr},
        {"-", nullptr},
        {"", nullptr},
        {"0.0000000000000000000000000000000000000001234567890123456789", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto got = sheets::rounded_number_text(c.text);
        // Has to end the test on a mismatch: an answer where none is expected would be compared
        // with a null pointer below.
        ASSERT_EQ(got.has_value(), c.rounded != nullptr);
        if (got) {
            EXPECT_EQ(*got, c.rounded);
            EXPECT_EQ(*got, sheets::number_text(std::strtod(c.text, nullptr)));
        }
    }
    // Whatever it answers is what the conversion gives, for texts as python writes floats (the shortest that
    // read back) and of 17 digits, over many magnitudes; and it answers most of them.
    std::mt19937_64 random(79);
    std::uniform_real_distribution<double> power(-20, 20);
    int asked = 0;
    int answered = 0;
    for (int i = 0; i < 20000; ++i) {
        // The power is drawn evenly, so small and large magnitudes come up equally often; odd
        // turns are negative.
        const double v = std::pow(10.0, power(random)) * (i % 2 ? -1 : 1);
        // The decimal exponent of the first digit. 17 significant digits need 16 - e decimals:
        // 0.00123 has e = -3 and gets 19. From e = 16 up no decimals are needed.
        const int e = static_cast<int>(std::floor(std::log10(std::fabs(v))));
        char shortest[400];
        const auto a = std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::fixed);
        char seventeen[400];
        const auto b = std::to_chars(seventeen, seventeen + sizeof seventeen, v, std::chars_format::fixed,
                                     std::max(0, 16 - e));
        for (std::string text : {std::string(shortest, a.ptr), std::string(seventeen, b.ptr)}) {
            // Padding zeros go only when there is a point, since those of a whole number belong to
            // its value: 12.500 becomes 12.5, but 100 must not become 1.
            if (text.find('.') != std::string::npos) {
                while (text.back() == '0') text.pop_back();
                if (text.back() == '.') text.pop_back();
            }
            // Texts already in their shown form need no rounding and would distort the share of
            // answers.
            if (sheets::is_number_text(text)) continue;
            ++asked;
            const auto got = sheets::rounded_number_text(text);
            if (!got) continue;
            ++answered;
            ASSERT_EQ(*got, sheets::number_text(std::strtod(text.c_str(), nullptr))) << "for " << text;
        }
    }
    // At most 40000 texts can be asked about, two for each value. The two bounds keep the
    // comparison from passing on too few texts or on a function that mostly declines.
    EXPECT_GT(asked, 30000);
    EXPECT_GT(answered, asked * 7 / 10);
}

TEST(SheetCell, DatesTimesAndDurations) {
    struct Case {
        const char* label;
        // The serial in days, then whether it is a duration, then whether it counts in the 1904
        // system.
        DateTime value;
        const char* text;
    };
    const double d = 45000;  // 2023-03-15 in the 1900 system
    // The 1900 system counts a 29 February 1900 that never was, so serial 59 is 28 February, 61 is
    // 1 March and 60 has no date to show. The 1904 system starts at 0 on 1 January 1904, which
    // puts the same serial 1462 days later. Times of day drop the part of a second, while
    // durations round it: 1.5 seconds give 0:00:02. Duration hours run past 24 and are not padded.
    const Case cases[] = {
        {"midnight gives the date", {d, false, false}, "2023-03-15"},
        {"18:30", {d + 18.5 / 24, false, false}, "2023-03-15 18:30:00"},
        {"time only below 1", {0.75, false, false}, "18:00:00"},
        {"milliseconds dropped", {d + 0.5 + 0.9 / 86400, false, false}, "2023-03-15 12:00:00"},
        {"first day", {1, false, false}, "1900-01-01"},
        {"last real February day", {59, false, false}, "1900-02-28"},
        {"phantom 29 February is its number", {60, false, false}, "60"},
        {"a day on after the phantom", {61, false, false}, "1900-03-01"},
        {"last day of the calendar", {2958465, false, false}, "9999-12-31"},
        {"past the calendar", {2958466, false, false}, "2958466"},
        {"negative serial", {-1, false, false}, "-1"},
        {"1904 system", {d, false, true}, "2027-03-16"},
        {"1904 system at 06:00", {1.25, false, true}, "1904-01-02 06:00:00"},
        {"one and a half days", {1.5, true, false}, "36:00:00"},
        {"minus half a day", {-0.5, true, false}, "-12:00:00"},
        {"seconds rounded half away from zero", {1.5 / 86400, true, false}, "0:00:02"},
        {"a long duration", {1000.25, true, false}, "24006:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sheets::date_text(c.value), c.text);
    }
}

TEST(SheetCell, EveryKind) {
    struct Case {
        sheets::Cell value;
        const char* text;
    };
    // Types are spelled out so that each value lands in the intended alternative. The bar in "a|b"
    // stays as it is, since escaping belongs to the markdown writer.
    const Case cases[] = {
        {std::monostate{}, ""},
        {std::int64_t{-5}, "-5"},
        {2.0, "2"},
        {std::string("a|b"), "a|b"},
        {true, "TRUE"},
        {false, "FALSE"},
        {DateTime{0.75, false, false}, "18:00:00"},
        {sheets::IsoText{"2023-03-15T18:30:00"}, "2023-03-15T18:30:00"},
        {sheets::ErrorCode{"#DIV/0!"}, "#DIV/0!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sheets::cell(c.value), c.text);
    }
}

TEST(SheetCell, NumberFormats) {
    using sheets::Shown;
    struct Code {
        const char* code;
        Shown shown;
    };
    // Date letters count only where they act as codes. Those in quotes, after a backslash, after
    // the `_` and `*` of padding and filling, or in a colour such as [Red] are ignored. A bracket
    // with one repeated time letter, like [h] or [MM], means elapsed time, but [hm] does not.
    const Code codes[] = {
        {"yyyy-mm-dd", Shown::Date},
        {"DD/MM/YYYY", Shown::Date},
        {"h:mm AM/PM", Shown::Date},
        {"[$-409]mmm d", Shown::Date},
        {"[h]:mm:ss", Shown::Duration},
        {"[MM]:ss", Shown::Duration},
        {"[s]", Shown::Duration},
        {"General", Shown::Number},
        {"0.00", Shown::Number},
        {"0.0E+00", Shown::Number},
        {"#,##0 ;[Red](#,##0)", Shown::Number},
        {"0.0\" days\"", Shown::Number},
        {"0\\d", Shown::Number},
        {"_d0*h", Shown::Number},
        {"[>=100]0", Shown::Number},
        {"[hm]0", Shown::Number},
    };
    for (const Code& c : codes) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(sheets::format_code(c.code), c.shown);
    }
    struct Id {
        std::uint32_t id;
        Shown shown;
    };
    // The ids stand at the edges of the built-in ranges, so a bound off by one shows up: 13 and
    // 14, 22 and 23, 36 and 37, 58 and 59. Between two dates, 46 is the elapsed time. 164 is the
    // first custom id, whose meaning comes from its format code, so by id alone it is a number.
    const Id ids[] = {{0, Shown::Number},  {13, Shown::Number},   {14, Shown::Date},   {22, Shown::Date},
                      {23, Shown::Number}, {27, Shown::Date},     {36, Shown::Date},   {37, Shown::Number},
                      {45, Shown::Date},   {46, Shown::Duration}, {47, Shown::Date},   {49, Shown::Number},
                      {50, Shown::Date},   {58, Shown::Date},     {59, Shown::Number}, {164, Shown::Number}};
    for (const Id& c : ids) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(sheets::builtin_format(c.id), c.shown);
    }
}

}  // namespace cell_test
