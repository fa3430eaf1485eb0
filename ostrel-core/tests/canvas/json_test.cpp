/*
 * Pins the JSON layer beneath the canvas board: which numbers, strings and nesting the reader
 * accepts, and the exact text the writer produces. A number is held as unsigned, signed or double
 * depending on its literal, and that choice decides how it is written again. The reader is strict
 * and gives no value at all for a faulty text, so callers need not deal with partial results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ostrel_core/canvas/json_read.hpp"
#include "ostrel_core/canvas/json_write.hpp"

namespace ostrel_core::canvas {
namespace json_test {

// Puts the name of the held type before the written number, because 100 as an integer and as a
// double must be told apart.
std::string kind_of(const Number& n) {
    std::string out;
    if (std::holds_alternative<std::uint64_t>(n)) out = "u64 ";
    if (std::holds_alternative<std::int64_t>(n)) out = "i64 ";
    if (std::holds_alternative<double>(n)) out = "double ";
    write_number(out, n);
    return out;
}

TEST(CanvasJson, NumbersKeepTheirKind) {
    struct Case {
        const char* literal;
        const char* read;  // kind and value as written back; empty: the reading fails
    };
    // Integers without a sign are unsigned and negative ones signed, and those beyond 64 bits fall
    // back to a double. -0 is a double because an integer would lose its sign. Too large a value
    // fails, even -123456789e301, whose exponent alone looks harmless. Too small a value becomes
    // zero and keeps its sign.
    const Case cases[] = {
        {"0", "u64 0"},
        {"-0", "double -0.0"},
        {"-1", "i64 -1"},
        {"18446744073709551615", "u64 18446744073709551615"},
        {"18446744073709551616", "double 1.8446744073709552e+19"},
        {"-9223372036854775808", "i64 -9223372036854775808"},
        {"-9223372036854775809", "double -9.223372036854776e+18"},
        {"100.0", "double 100.0"},
        {"1e2", "double 100.0"},
        {"1E+2", "double 100.0"},
        {"-0.0", "double -0.0"},
        {"1e308", "double 1e+308"},
        {"1e309", ""},
        {"-123456789e301", ""},
        {"1e-400", "double 0.0"},
        {"-1e-400", "double -0.0"},
        {"0.000000001e-320", "double 0.0"},
        {"5e-324", "double 5e-324"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        std::optional<Number> n = read_number(c.literal);
        EXPECT_EQ(n ? kind_of(*n) : "", c.read);
    }
}

TEST(CanvasJson, DoublesInShortestDigitsLaidOutByExponent) {
    struct Case {
        double value;
        const char* text;
    };
    // Plain digits are used from 0.00001 up to just below 1e16, with .0 added to whole numbers so
    // that they read back as doubles. Outside that range an exponent is used, so 0.000015 is plain
    // but 0.0000015 is 1.5e-6. Infinity and NaN have no JSON form and become null.
    const Case cases[] = {
        {100.0, "100.0"},
        {12.5, "12.5"},
        {0.001, "0.001"},
        {0.00001, "0.00001"},
        {0.000015, "0.000015"},
        {0.000001, "1e-6"},
        {0.0000015, "1.5e-6"},
        {0.1, "0.1"},
        {-2.75, "-2.75"},
        {1e15, "1000000000000000.0"},
        {123456789012345.6, "123456789012345.6"},
        {1e16, "1e+16"},
        {1.25e16, "1.25e+16"},
        {1e100, "1e+100"},
        {-1.5e-300, "-1.5e-300"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {INFINITY, "null"},
        {-INFINITY, "null"},
        {NAN, "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out;
        write_number(out, Number{c.value});
        EXPECT_EQ(out, c.text);
    }
}

// Quotes, backslashes and characters below 0x20 are escaped, with the short form where JSON has
// one. The delete character 0x7f, the slash and UTF-8 letters pass through unchanged.
TEST(CanvasJson, StringsCarryOnlyTheEscapesJsonNeeds) {
    std::string out;
    write_string(out, "q\" b\\ \b\t\n\f\r \x01\x1f \x7f / \xc3\xa9 \xe2\x80\x94");
    EXPECT_EQ(out, "\"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f \x7f / \xc3\xa9 \xe2\x80\x94\"");
}

// Sorting goes by bytes, so Z comes before a. Empty lists and objects stay on one line.
TEST(CanvasJson, ObjectsAreSortedAndTheLastOfADuplicateKeyStays) {
    std::optional<Value> v = read_json(R"({"b": 1, "a": {"z": [], "y": {}}, "b": 2, "Z": null})");
    ASSERT_TRUE(v);
    std::string out;
    write_value(out, *v, 0);
    EXPECT_EQ(out, "{\n  \"Z\": null,\n  \"a\": {\n    \"y\": {},\n    \"z\": []\n  },\n  \"b\": 2\n}");
}

TEST(CanvasJson, RefusesWhatIsNotStrictJson) {
    // One object around 126 lists makes 127 levels, the deepest text accepted. The assertion below
    // proves that too_deep fails because of its extra level and not because of its form.
    const std::string deepest = "{\"a\":" + std::string(126, '[') + std::string(126, ']') + "}";
    const std::string too_deep = "{\"a\":" + std::string(127, '[') + std::string(127, ']') + "}";
    ASSERT_TRUE(read_json(deepest));
    struct Case {
        std::string text;
    };
    // The length 5 is given for the text with a zero byte, since the string would otherwise end
    // there and read as a valid {}. The 100000 open brackets must be refused by the depth limit
    // before recursion uses up the stack. Half a surrogate pair is refused both as an escape and
    // as raw bytes.
    const Case cases[] = {
        {""},
        {" "},
        {too_deep},
        {std::string(100000, '[')},
        {"{} x"},
        {"{}{}"},
        {std::string("{}\0 x", 5)},
        {"{\"a\": \"\xff\"}"},
        {"{\"\xff\": 1}"},
        {"{\"a\": \"\xed\xa0\x80\"}"},
        {R"({"a": "\ud800"})"},
        {R"({"a": "\udc00"})"},
        {R"({"\udc00": 1})"},
        {R"({"a": "\ud800\u0041"})"},
        {"{\"a\": \"tab\there\"}"},
        {"{'a': 1}"},
        {"{\"a\": 01}"},
        {"{\"a\": NaN}"},
        {"{\"a\": 1,}"},
        {"{\"a\": 1} // note"},
        {"\xef\xbb\xbf{}"},
        {"[1.]"},
        {"[.5]"},
        {"[1e]"},
        {"[-]"},
        {"[+1]"},
        {"[1 2]"},
        {"[,1]"},
        {"[1]]"},
        {"{,}"},
        {"{\"a\" 1}"},
        {"{\"a\":}"},
        {"{\"a\": 1 \"b\": 2}"},
        {R"(["\x"])"},
        {R"(["\u12"])"},
        {"[tru]"},
        {"[nulls]"},
        {"[\"open]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_FALSE(read_json(c.text));
    }
}

TEST(CanvasJson, PairedSurrogatesAndEscapesReadAsUtf8) {
    std::optional<Value> v = read_json(R"(["\ud83d\ude00", "\u2014", "\u00e9\/"])");
    ASSERT_TRUE(v);
    const Array& a = std::get<Array>(v->v);
    EXPECT_EQ(std::get<std::string>(a[0].v), "\xf0\x9f\x98\x80");
    EXPECT_EQ(std::get<std::string>(a[1].v), "\xe2\x80\x94");
    EXPECT_EQ(std::get<std::string>(a[2].v), "\xc3\xa9/");
}

}  // namespace json_test
}  // namespace ostrel_core::canvas
