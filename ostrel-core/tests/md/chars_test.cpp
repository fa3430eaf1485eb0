/*
 * UTF-8 helpers are tested for decoding, stepping backwards, trimming, classifying and counting.
 * Offsets and lengths are in bytes, whereas count gives characters.
 */
#include "ostrel_core/md/chars.hpp"

#include <gtest/gtest.h>

namespace ostrel_core::md::chars {
namespace {

TEST(Chars, DecodeReadsInvalidBytesOneAtATime) {
    // Malformed input yields U+FFFD with length 1, so a caller that advances by len still moves
    // on. The rows cover truncated sequences, a stray continuation byte, an overlong form, a
    // surrogate and a value above U+10FFFF.
    struct Case {
        std::string_view text;
        char32_t cp;
        std::size_t len;
    } cases[] = {
        {"a", U'a', 1},          {"\xC3\x9F", U'ß', 2},  {"\xE2\x82\xAC", U'€', 3},
        {"\xF0\x9F\x98\x80", U'😀', 4}, {"\xC3", 0xFFFD, 1}, {"\xE2\x82", 0xFFFD, 1},
        {"\xC0\xAF", 0xFFFD, 1}, {"\xED\xA0\x80", 0xFFFD, 1}, {"\xF4\x90\x80\x80", 0xFFFD, 1},
        {"\x80", 0xFFFD, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = decode(c.text, 0);
        EXPECT_EQ(d.cp, c.cp);
        EXPECT_EQ(d.len, c.len);
    }
}

TEST(Chars, PrevStartFindsTheCharacterBeforeAnOffset) {
    // Here "a" is byte 0, the euro sign bytes 1 to 3, and the stray byte 4.
    const std::string_view s = "a\xE2\x82\xAC\x80";
    EXPECT_EQ(prev_start(s, 1), 0u);
    EXPECT_EQ(prev_start(s, 4), 1u);
    EXPECT_EQ(prev_start(s, 5), 4u);  // a stray continuation byte stands alone
}

TEST(Chars, TrimUsesUnicodeWhiteSpace) {
    EXPECT_EQ(trim("\u3000 \t a b\u00A0\r"), "a b");
    EXPECT_EQ(trim_start("  a "), "a ");
    EXPECT_EQ(trim_end("  a \u2003"), "  a");
    EXPECT_EQ(trim(" \u200B "), "\u200B");  // zero width space is not white space
    EXPECT_EQ(trim(""), "");
}

TEST(Chars, Properties) {
    EXPECT_TRUE(is_alpha(U'ü'));
    EXPECT_TRUE(is_alpha(U'語'));
    EXPECT_FALSE(is_alpha(U'1'));
    EXPECT_TRUE(is_numeric(U'٣'));
    EXPECT_TRUE(is_numeric(U'½'));
    EXPECT_FALSE(is_alnum(U'-'));
    // The text has 1 + 3 + 4 = 8 bytes but three characters.
    EXPECT_EQ(count("a€😀"), 3u);
}

}  // namespace
}  // namespace ostrel_core::md::chars
