/*
 * Checks the UTF-8 functions against each other and against fixed tables. Shared cases cover
 * decoding of ill-formed bytes, hand-written ones the limits of validation and encoding, and a
 * sweep over byte values the repair of broken text. Each loop names its current case in a trace,
 * so a failure tells which input caused it.
 */
#include "utf8kit/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace utf8kit {
namespace {

#include "../../tests/utf8_cases.inc"

TEST(Utf8, IllFormedBytesAsEveryPackageReadsThem) {
    for (const Utf8Case& c : utf8_cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(decode_all(c.bytes), c.chars);
        EXPECT_EQ(count(c.bytes), c.chars.size());
        EXPECT_EQ(lossy(c.bytes), encode(c.chars));
        // A replacement character in the decoded text counts as a sign of bad input, except where
        // the input is exactly its own encoding. A new case that mixes a genuine one with other
        // text would fail here.
        EXPECT_EQ(is_valid(c.bytes),
                  c.chars.find(replacement) == std::u32string_view::npos || c.bytes == "\xef\xbf\xbd");
        // Walking back splits the bytes where walking forward does.
        std::vector<std::size_t> forward;
        // Ends only if `decode` reports a length of at least 1, even for an ill-formed byte.
        for (std::size_t i = 0; i < c.bytes.size(); i += decode(c.bytes, i).len) forward.push_back(i);
        std::vector<std::size_t> backward;
        // Starts are found from last to first and inserted at the front, so both lists are in
        // ascending order.
        for (std::size_t end = c.bytes.size(); end > 0; end = start_before(c.bytes, end))
            backward.insert(backward.begin(), start_before(c.bytes, end));
        EXPECT_EQ(backward, forward);
    }
}

TEST(Utf8, ValidPrefixStopsAtTheFirstIllFormedByte) {
    struct Case {
        std::string_view bytes;
        std::size_t prefix;
    };
    // The prefix counts bytes: in the fifth case 28 of ASCII, 2 and 3 for the two characters and 5
    // for " and " make 38, where an encoded surrogate stops it. A sequence cut short, as in the
    // sixth, is left out whole.
    const Case cases[] = {
        {"", 0},
        {"plain ascii text, longer than eight", 35},
        {"abcdefgh\xc3\xb1", 10},
        {"abcdefghij\x80", 10},
        {"sixteen bytes or more, then \xc3\xb1\xe2\x82\xac and \xed\xa0\x80", 38},
        {"\xe2\x82\xac\xe2\x82", 3},
        {"\xf0\x9f\x98\x80", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(valid_prefix(c.bytes), c.prefix);
    }
}

TEST(Utf8, EncodesEveryScalarValueAndNothingElse) {
    struct Case {
        char32_t c;
        std::string_view bytes;
    };
    // Values on both sides of the changes in encoded length, of the surrogate range and of the
    // upper limit. The zero character needs an explicit length, as a view made from the bare
    // literal would be empty.
    const Case cases[] = {
        {U'\0', std::string_view("\0", 1)},
        {0x7F, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7FF, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xD7FF, "\xed\x9f\xbf"},
        {0xD800, "\xef\xbf\xbd"},  // a surrogate has no UTF-8 form
        {0xDFFF, "\xef\xbf\xbd"},
        {0xFFFF, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10FFFF, "\xf4\x8f\xbf\xbf"},
        {0x110000, "\xef\xbf\xbd"},
        {0xFFFFFFFF, "\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        // Text already there shows that `append` adds to the string instead of replacing it.
        std::string out = "x";
        append(out, c.c);
        EXPECT_EQ(out.substr(1), c.bytes);
        // Four bytes are the longest UTF-8 form; the returned length bounds the view, so no
        // terminator is needed.
        char buf[4];
        EXPECT_EQ(std::string_view(buf, encode(c.c, buf)), c.bytes);
        EXPECT_TRUE(is_valid(out));
    }
}

TEST(Utf8, LossyKeepsValidTextAndEveryByteOfIt) {
    // Holds characters of one, two, three and four bytes.
    const std::string valid = "Grüße, 世界 \U0001F600\n\tend";
    EXPECT_EQ(lossy(valid), valid);
    EXPECT_EQ(decode_all(valid), U"Grüße, 世界 \U0001F600\n\tend");
    EXPECT_EQ(encode(decode_all(valid)), valid);
    // Every byte value alone, and after a lead byte: the result is always valid.
    for (int b = 0; b < 256; ++b) {
        // E2 opens a three-byte sequence, so with a single byte after it the sequence is never
        // complete.
        for (std::string bytes :
             {std::string(1, static_cast<char>(b)), "\xe2" + std::string(1, static_cast<char>(b))}) {
            SCOPED_TRACE(b);
            EXPECT_TRUE(is_valid(lossy(bytes)));
            // Repair must put one character in place of each ill-formed piece that `count` counts
            // as one.
            EXPECT_EQ(count(lossy(bytes)), count(bytes));
        }
    }
}

}  // namespace
}  // namespace utf8kit
