/*
 * Checks how bytes of unknown encoding become UTF-8 text, or no text at all. The main table drives
 * decode and decode_owned with the same input and holds both to one answer, covering byte order
 * marks, UTF-16 guessed from NUL positions, UTF-8, and Windows-1252 as the last resort. Two
 * further tests pin how much of the input the UTF-16 guess looks at and how utf16 treats broken
 * surrogates and odd lengths.
 */
#include "ostrel_content/text/decode.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace decode_test {

using ostrel_content::text::decode;
using ostrel_content::text::decode_owned;
using ostrel_content::text::Encoding;
using ostrel_content::text::utf16;

struct Case {
    const char* name;
    std::string bytes;
    bool cut;
    std::optional<std::string> text;  // none: no text
    Encoding encoding;
};

std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// A sample of 10 two-byte units of which `le` look little-endian; the rest are "ab" with no NUL.
std::string sample(std::size_t le) {
    // With 10 units in total, le is also the share in tens of percent: 7 gives 70 percent. It must
    // not exceed 10, or the unsigned subtraction wraps around.
    return repeat(std::string("A\0", 2), le) + repeat("ab", 10 - le);
}

TEST(Decode, Steps) {
    using std::string_literals::operator""s;
    // Inputs holding a NUL need the s suffix, because a plain literal would end at the first NUL.
    // Some literals are split since a hex escape takes in every hex digit after it, so the "caf"
    // behind \xBF would become part of the escape. In the 70 percent row, "ab" read as a
    // little-endian unit is U+6261, which is E6 89 A1 in UTF-8. The cut flag matters for
    // "caf\xC3": cut, the half character is dropped; uncut, the whole input is read as
    // Windows-1252 and C3 becomes C3 83.
    const Case cases[] = {
        {"empty", "", false, "", Encoding::Utf8},
        {"utf-8 bom, bad byte lossy", "\xEF\xBB\xBFok\xFF!", false, "ok\xEF\xBF\xBD!", Encoding::Utf8},
        {"utf-8 bom, cut plays no part",
         "\xEF\xBB\xBF"
         "caf\xC3",
         true, "caf\xEF\xBF\xBD", Encoding::Utf8},
        {"utf-8 bom, valid after it", "\xEF\xBB\xBFgr\xC3\xBC\r\n", false, "gr\xC3\xBC\n", Encoding::Utf8},
        {"two bytes EF BB are no bom", "\xEF\xBB", false, "\xC3\xAF\xC2\xBB", Encoding::Windows1252},
        {"EF BB cut short", "\xEF\xBB", true, "", Encoding::Utf8},
        {"utf-16 le bom",
         "\xFF\xFE"
         "A\0\xAC\x20"s,
         false, "A\xE2\x82\xAC", Encoding::Utf16},
        {"utf-16 be bom", "\xFE\xFF\0A\xD8\x3D\xDE\x00"s, false, "A\xF0\x9F\x98\x80", Encoding::Utf16},
        {"only the bom", "\xFF\xFE", false, "", Encoding::Utf16},
        {"le without bom", "A\0B\0C\0"s, false, "ABC", Encoding::Utf16},
        {"be without bom", "\0A\0B"s, false, "AB", Encoding::Utf16},
        {"one unit", "A\0"s, false, "A", Encoding::Utf16},
        {"one NUL byte", "\0"s, false, std::nullopt, Encoding::Utf8},
        {"a NUL in ascii", "hello\0world"s, false, std::nullopt, Encoding::Utf8},
        {"70 percent le", sample(7), false, "AAAAAAA\xE6\x89\xA1\xE6\x89\xA1\xE6\x89\xA1", Encoding::Utf16},
        {"69 percent is no text", repeat(std::string("A\0", 2), 69) + repeat("ab", 31), false, std::nullopt,
         Encoding::Utf8},
        {"60 percent is no text", sample(6), false, std::nullopt, Encoding::Utf8},
        {"valid utf-8", "gr\xC3\xBC\xC3\x9F", false, "gr\xC3\xBC\xC3\x9F", Encoding::Utf8},
        {"cut inside the last character", "caf\xC3", true, "caf", Encoding::Utf8},
        {"uncut: windows-1252", "caf\xC3", false, "caf\xC3\x83", Encoding::Windows1252},
        {"cut, but a bad byte earlier",
         "\xFF"
         "caf\xC3",
         true,
         "\xC3\xBF"
         "caf\xC3\x83",
         Encoding::Windows1252},
        {"cut, surrogate lead is no prefix", "a\xED\xA0", true, "a\xC3\xAD\xC2\xA0", Encoding::Windows1252},
        {"euro", "\x80", false, "\xE2\x82\xAC", Encoding::Windows1252},
        {"the five open places are C1 controls", "\x81\x8D\x8F\x90\x9D", false,
         "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", Encoding::Windows1252},
        {"quotes, dashes and the rest",
         "\x93"
         "a\x94\x96\x97\x99\x9F\xA0\xFF",
         false,
         "\xE2\x80\x9C"
         "a\xE2\x80\x9D\xE2\x80\x93\xE2\x80\x94\xE2\x84\xA2\xC5\xB8\xC2\xA0\xC3\xBF",
         Encoding::Windows1252},
        {"escape survives", "\x1B]52;c;x\x07\xE9", false, "\x1B]52;c;x\x07\xC3\xA9", Encoding::Windows1252},
        {"line ends", "a\r\nb\rc\n", false, "a\nb\nc\n", Encoding::Utf8},
        {"CR CR LF", "a\r\r\nb", false, "a\n\nb", Encoding::Utf8},
        {"line ends in utf-16",
         "\xFF\xFE"
         "a\0\r\0\n\0b\0\r\0"s,
         false, "a\nb\n", Encoding::Utf16},
        {"line ends in windows-1252", "\xE9\r\r", false, "\xC3\xA9\n\n", Encoding::Windows1252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = decode(c.bytes, c.cut);
        // Bytes handed over become the text in place: the answer must not change.
        const auto owned = decode_owned(c.bytes, c.cut);
        EXPECT_EQ(owned, got);
        // An assertion, not an expectation, because the lines below dereference both values. A
        // mismatch ends the whole test, so later rows do not run.
        ASSERT_EQ(got.has_value(), c.text.has_value());
        // Rows without text stop here, so the encoding they list is never compared.
        if (!got) continue;
        EXPECT_EQ(got->first, *c.text);
        EXPECT_EQ(got->second, c.encoding);
    }
}

TEST(Decode, SamplesAtMostAThousandUnits) {
    using std::string_literals::operator""s;
    // Little-endian text for the first 1000 units, then bytes that would tip the count if they were looked
    // at.
    std::string bytes = repeat("x\0"s, 1000) + repeat("ab", 5000);
    // Counted over all 6000 units, the little-endian share would be 1000 of 6000, about 17
    // percent, and the result would be no text. Only a sample that stops at 1000 units sees 100
    // percent.
    auto got = decode(bytes, false);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->second, Encoding::Utf16);
    // An odd length leaves the last byte out of the sample: 3 bytes give one unit.
    got = decode("A\0\0"s, false);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, "A");
}

// Calls utf16 directly with the byte order given, so no mark and no sampling play a part.
TEST(Utf16, SurrogatesAndOddBytes) {
    using std::string_literals::operator""s;
    struct U16 {
        const char* name;
        std::string bytes;
        bool big;
        std::string text;
    };
    // The pair is D83D DE00: 3D shifted left by 10 bits is F400, plus 200 and 10000 gives U+1F600.
    // A lone half of either sort becomes one U+FFFD, and the unit after a lone high half is still
    // read, so the "A" survives. Unlike decode, utf16 lets a NUL through as text.
    const U16 cases[] = {
        {"pair", "\x3D\xD8\x00\xDE"s, false, "\xF0\x9F\x98\x80"},
        {"lone high",
         "\x3D\xD8"
         "A\0"s,
         false,
         "\xEF\xBF\xBD"
         "A"},
        {"lone low", "\x00\xDE"s, false, "\xEF\xBF\xBD"},
        {"high at the end", "A\0\x3D\xD8"s, false, "A\xEF\xBF\xBD"},
        {"odd byte dropped", "\0A\0"s, true, "A"},
        {"NUL kept", "\0\0"s, false, std::string("\0", 1)},
    };
    for (const U16& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf16(c.bytes, c.big), c.text);
    }
}

}  // namespace decode_test
