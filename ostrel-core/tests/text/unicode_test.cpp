#include "ostrel_core/text/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace unicode_test {

using namespace ostrel_core::text;

#include "../../../tests/utf8_cases.inc"

TEST(Unicode, IllFormedBytesAsEveryPackageReadsThem) {
    for (const Utf8Case& c : utf8_cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        std::u32string got;
        for (std::size_t pos = 0; pos < c.bytes.size();) {
            const Decoded d = decode_at(c.bytes, pos);
            got += d.cp;
            pos += d.len;
        }
        EXPECT_EQ(got, c.chars);
        EXPECT_EQ(char_count(c.bytes), c.chars.size());
        std::string valid;
        for (char32_t ch : c.chars) append_utf8(valid, ch);
        EXPECT_EQ(lossy(c.bytes), valid);
    }
}

TEST(Unicode, DecodesIllFormedBytesOneByOne) {
    struct Case {
        std::string bytes;
        std::vector<std::pair<char32_t, int>> chars;  // code point, length
    };
    const Case cases[] = {
        {"a\xC3\xBC", {{'a', 1}, {0xFC, 2}}},
        {"\xE2\x82\xAC", {{0x20AC, 3}}},
        {"\xF0\x9F\x98\x80", {{0x1F600, 4}}},
        {"\xF0\x9F\x98",
         {{kReplacement, 1}, {kReplacement, 1}, {kReplacement, 1}}},  // truncated: one per byte
        {"\xE0\x80\x80", {{kReplacement, 1}, {kReplacement, 1}, {kReplacement, 1}}},  // overlong
        {"\xED\xA0\x80", {{kReplacement, 1}, {kReplacement, 1}, {kReplacement, 1}}},  // surrogate
        {"\xC0\xAF", {{kReplacement, 1}, {kReplacement, 1}}},
        {"\xF4\x90\x80\x80", {{kReplacement, 1}, {kReplacement, 1}, {kReplacement, 1}, {kReplacement, 1}}},
        {"\xE3\x80x", {{kReplacement, 1}, {kReplacement, 1}, {'x', 1}}},
        {"\xFF", {{kReplacement, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::vector<std::pair<char32_t, int>> got;
        std::size_t i = 0;
        while (i < c.bytes.size()) {
            Decoded d = decode_at(c.bytes, i);
            got.emplace_back(d.cp, d.len);
            EXPECT_EQ(char_start_before(c.bytes, i + d.len), i);
            i += d.len;
        }
        EXPECT_EQ(got, c.chars);
    }
}

TEST(Unicode, LossyReplacesEachIllFormedByte) {
    EXPECT_EQ(lossy("a\xFF\xC3"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(lossy("\xF0\x9F\x98!"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD!");
    EXPECT_EQ(lossy("plain \xC3\xA4"), "plain \xC3\xA4");
    EXPECT_TRUE(is_valid_utf8("\xC3\xA4\xF0\x9F\x98\x80"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));
}

TEST(Unicode, Properties) {
    EXPECT_TRUE(is_white_space(0x3000));
    EXPECT_TRUE(is_white_space(0x85));
    EXPECT_TRUE(is_white_space(0xA0));
    EXPECT_TRUE(is_white_space('\v'));
    EXPECT_FALSE(is_white_space(0x200B));  // zero-width space is no white space
    EXPECT_FALSE(is_white_space(0x1F));
    EXPECT_TRUE(is_alphabetic(0xFC));
    EXPECT_TRUE(is_alphabetic(0x65E5));  // CJK ideograph
    EXPECT_FALSE(is_alphabetic('_'));
    EXPECT_TRUE(is_numeric(0xB2));    // superscript two (No)
    EXPECT_TRUE(is_numeric(0x216B));  // roman numeral twelve (Nl)
    EXPECT_TRUE(is_numeric(0x0663));  // Arabic-Indic three (Nd)
    EXPECT_FALSE(is_numeric(0xFFFD));
}

TEST(Unicode, TrimsUnicodeWhiteSpace) {
    EXPECT_EQ(trim("\xC2\xA0 a b\t\xE3\x80\x80"), "a b");
    EXPECT_EQ(trim(" \xFF "), "\xFF");
    EXPECT_EQ(trim_start("  x "), "x ");
    EXPECT_EQ(trim_end("  x \r"), "  x");
    EXPECT_TRUE(is_blank(" \t\xE3\x80\x80"));
    EXPECT_EQ(trim(""), "");
}

TEST(Unicode, FullLowerCase) {
    EXPECT_EQ(lower("ABC def"), "abc def");
    EXPECT_EQ(lower("\xC3\x84rger"), "\xC3\xA4rger");  // Ärger
    EXPECT_EQ(lower("STRA\xC3\x9F"
                    "E"),
              "stra\xC3\x9F"
              "e");                             // ß is not folded to ss
    EXPECT_EQ(lower("\xC4\xB0"), "i\xCC\x87");  // İ becomes two characters
    EXPECT_EQ(lower("\xCE\xA3"), "\xCF\x83");   // Σ without context is σ
    EXPECT_EQ(lower("a\xFFZ"), "a\xFFz");       // invalid bytes stay
    std::string buf = "left over";
    lower_into(buf, "Q");
    EXPECT_EQ(buf, "q");
}

TEST(Unicode, CountsCharacters) {
    EXPECT_EQ(char_count("a\xC3\xBC\xF0\x9F\x98\x80"), 3u);
    EXPECT_EQ(char_count("\xFF\xFE"), 2u);
    EXPECT_EQ(char_count(""), 0u);
}

}  // namespace unicode_test
