// Writing wire lines: the exact bytes of each message form, of texts and of numbers, and that every line
// written reads back as the message it was made from.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "ostrel_script/proto/proto.hpp"

namespace proto_write_test {

using namespace ostrel_script::proto;
using nlohmann::json;

// Compares exact bytes, since the order of members, the spacing and the closing line feed are part
// of what line_of promises.
TEST(WireWrite, MessageForms) {
    struct Case {
        std::string line;
        std::string expected;
    };
    // A message's own members keep a fixed order, path before source before vault, while keys
    // inside values are sorted: b and a are given, a comes first. The line feed is a separate
    // literal because \n in a raw string is two characters. The raw string marked j needs its mark
    // because trash()" holds the )" that would end a plain one.
    const Case cases[] = {
        {line_of(ToWorker{ToWorker::Start{"a/b.py", "x = 1\n", "/home/v", {536870912, 600}}}),
         R"({"start":{"path":"a/b.py","source":"x = 1\n","vault":"/home/v","limits":{"memory":536870912,"seconds":600}}})"
         "\n"},
        {line_of(ToWorker{ToWorker::Return{json::object({{"b", 1}, {"a", json::array({1.0, nullptr})}})}}),
         R"({"return":{"a":[1.0,null],"b":1}})"
         "\n"},
        {line_of(ToWorker{ToWorker::Raise{"PermissionError", "the user did not allow trash()"}}),
         R"j({"raise":{"kind":"PermissionError","msg":"the user did not allow trash()"}})j"
         "\n"},
        {line_of(FromWorker{FromWorker::Out{"hi\n"}}), R"({"out":"hi\n"})"
                                                       "\n"},
        {line_of(FromWorker{FromWorker::Call{"read", {json("a.md")}, {{"z", 1}, {"a", false}}}}),
         R"({"call":{"name":"read","args":["a.md"],"kwargs":{"a":false,"z":1}}})"
         "\n"},
        {line_of(FromWorker{FromWorker::Call{"notes", {}, {}}}),
         R"({"call":{"name":"notes","args":[],"kwargs":{}}})"
         "\n"},
        {line_of(FromWorker{FromWorker::Done{}}), R"({"done":{"error":null}})"
                                                  "\n"},
        {line_of(FromWorker{FromWorker::Done{"Traceback"}}), R"({"done":{"error":"Traceback"}})"
                                                             "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.line, c.expected);
    }
}

TEST(WireWrite, TextsAndNumbers) {
    struct Case {
        json value;
        std::string expected;
    };
    // Whole floats keep ".0", so they read back as floats. NaN, the infinities and binary values
    // have no JSON form and become null. Each byte of ed a0 80 becomes its own U+FFFD. The literal
    // is split after \xff because the b would count as another hex digit, and the smallest 64-bit
    // integer is written as a difference because its positive part does not fit the type.
    const Case cases[] = {
        // A tab, a quotation mark and é: backslash t, backslash quote, é's two bytes.
        {"\t\"\xc3\xa9", "\"\\t\\\"\xc3\xa9\""},
        {"\b\f\n\r\\/\x7f", "\"\\b\\f\\n\\r\\\\/\x7f\""},
        {std::string("\x00\x01\x1f\x1b", 4), "\"\\u0000\\u0001\\u001f\\u001b\""},
        {"\xe2\x80\xa8\xf0\x9f\x98\x80", "\"\xe2\x80\xa8\xf0\x9f\x98\x80\""},
        // Bytes that are no UTF-8 become U+FFFD, so that the line reads back.
        {"a\xff"
         "b\xc3",
         "\"a\xef\xbf\xbd"
         "b\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"long plain text with no escapes at all, 8 bytes at a time",
         "\"long plain text with no escapes at all, 8 bytes at a time\""},
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {1e300, "1e+300"},
        {0.1, "0.1"},
        {1e16, "1e+16"},
        {123456789.0, "123456789.0"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {json(std::uint64_t{18446744073709551615ULL}), "18446744073709551615"},
        {json(std::int64_t{-9223372036854775807LL - 1}), "-9223372036854775808"},
        {json(0), "0"},
        {json::object({{"b", 1}, {"B", 2}, {"\xc3\xa9", 3}, {"", 4}}),
         "{\"\":4,\"B\":2,\"b\":1,\"\xc3\xa9\":3}"},
        {json::array(), "[]"},
        {json::object(), "{}"},
        {json::binary({1, 2}), "null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string out;
        // out is new for each case, so it holds this value's text alone.
        write_value(c.value, out);
        EXPECT_EQ(out, c.expected);
    }
}

// Written, then read: the same message, with floats still floats and every number the same bits.
TEST(WireWrite, ReadsBackAsWritten) {
    // The checks below pick by position: 1 is -0.0, 4 is 3 and 5 is -3.
    const json values = json::array({1.0, -0.0, 1e300, 0.1, 3, -3, 18446744073709551615ULL, "\x1f\xc3\xa9",
                                     json::object({{"k", json::array({json::object()})}}), nullptr, true});
    const FromWorker call{FromWorker::Call{"x", values.get<json::array_t>(), {{"line", 2}}}};
    const auto back = read_from_worker(line_of(call));
    ASSERT_TRUE(back);
    // Compared as text, which shows a lost ".0" or a lost minus on zero.
    EXPECT_EQ(line_of(*back), line_of(call));
    const auto& args = std::get<FromWorker::Call>(back->msg).args;
    EXPECT_TRUE(args[0].is_number_float());
    // -0.0 == 0.0 is true, so just the sign bit shows that the minus survived.
    EXPECT_TRUE(std::signbit(args[1].get<double>()));
    // The 3 was made from a signed int, yet it is read as unsigned; the reader gives a signed
    // integer for negative ones. is_number_integer holds for both kinds, hence the second
    // condition on -3.
    EXPECT_TRUE(args[4].is_number_unsigned());
    EXPECT_TRUE(args[5].is_number_integer() && !args[5].is_number_unsigned());
}

// A 16 MiB text of every kind of character goes there and back whole (mostly lines of plain text, as a
// note's text is).
TEST(WireWrite, SixteenMebibyteTextRoundTrip) {
    // A fixed seed gives the same text on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const std::string plain(120, 'p');
    // Plain text is one piece in eleven but 120 of their 136 bytes together, so most of the text
    // has no escapes.
    const char* pieces[] = {plain.c_str(),      "\n", "\t",  "\"", "\\", "\x01", "\xc3\xa9", "\xe2\x82\xac",
                            "\xf0\x9f\x98\x80", "/",  "\x7f"};
    std::string chunk;
    while (chunk.size() < 65536) chunk += pieces[rng() % std::size(pieces)];
    std::string text;
    // The loop stops before the text would pass this size, so it never has to grow again. Whole
    // chunks made of whole pieces also mean that no character is split.
    text.reserve(16u << 20);
    while (text.size() + chunk.size() <= (16u << 20)) text += chunk;
    const std::string line = line_of(ToWorker{ToWorker::Return{text}});
    ASSERT_EQ(line.back(), '\n');
    // A view without the line feed, as a reader gets a line after splitting; it points into line,
    // which must stay alive.
    const auto back = read_to_worker(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(back);
    const auto& value = std::get<ToWorker::Return>(back->msg).value;
    ASSERT_TRUE(value.is_string());
    // Not EXPECT_EQ, which would print both 16 MiB texts on a failure.
    EXPECT_TRUE(value.get_ref<const std::string&>() == text);
}

}  // namespace proto_write_test
