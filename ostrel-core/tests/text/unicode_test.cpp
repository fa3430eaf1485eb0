#include "ostrel_core/text/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <random>
#include <string>
#include <vector>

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

// A sequence cut short is one U+FFFD of its length (it was one per byte before every package read bytes by
// one rule, utf8kit's); a byte that no sequence can hold is one alone.
TEST(Unicode, DecodesIllFormedSequencesByMaximalSubparts) {
    struct Case {
        std::string bytes;
        std::vector<std::pair<char32_t, int>> chars;  // code point, length
    };
    const Case cases[] = {
        {"a\xC3\xBC", {{'a', 1}, {0xFC, 2}}},
        {"\xE2\x82\xAC", {{0x20AC, 3}}},
        {"\xF0\x9F\x98\x80", {{0x1F600, 4}}},
        {"\xF0\x9F\x98", {{kReplacement, 3}}},  // truncated: one for the three bytes
        {"\xE0\x80\x80", {{kReplacement, 1}, {kReplacement, 1}, {kReplacement, 1}}},  // overlong
        {"\xED\xA0\x80", {{kReplacement, 1}, {kReplacement, 1}, {kReplacement, 1}}},  // surrogate
        {"\xC0\xAF", {{kReplacement, 1}, {kReplacement, 1}}},
        {"\xF4\x90\x80\x80", {{kReplacement, 1}, {kReplacement, 1}, {kReplacement, 1}, {kReplacement, 1}}},
        {"\xE3\x80x", {{kReplacement, 2}, {'x', 1}}},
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

TEST(Unicode, LossyReplacesEachIllFormedSequence) {
    EXPECT_EQ(lossy("a\xFF\xC3"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(lossy("\xF0\x9F\x98!"), "\xEF\xBF\xBD!");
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

// ICU's full case mapping of each character on its own (the mapping `lower` and `upper` promise: no
// context, no language), the text converted as a whole through UTF-16.
std::string icu_mapped(const std::string& s, bool up) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const Decoded d = decode_at(s, i);
        i += d.len;
        UChar src[2];
        int32_t len = 0;
        UBool error = false;
        U16_APPEND(src, len, 2, static_cast<UChar32>(d.cp), error);
        EXPECT_FALSE(error);
        UChar dest[16];
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = up ? u_strToUpper(dest, 16, src, len, "", &status)
                             : u_strToLower(dest, 16, src, len, "", &status);
        EXPECT_TRUE(U_SUCCESS(status));
        for (int32_t k = 0; k < n;) {
            UChar32 c;
            U16_NEXT(dest, k, n, c);
            append_utf8(out, static_cast<char32_t>(c));
        }
    }
    return out;
}

TEST(Unicode, CaseMappingAgreesWithIcuOverRandomTexts) {
    // Texts of ASCII only take a shorter way than texts with other characters, and texts under 16 bytes are
    // mapped in one pass before their bytes are known to be ASCII; every way must map as ICU does.
    // Every ASCII byte next to a letter range, and characters that map to more than one or across sizes.
    const std::string ascii = "azAZmQ09 @[`{~_\x7f\t";
    const std::vector<std::string> others = {
        "\xC3\x9F",          // ß
        "\xC3\x89",          // É
        "\xC4\xB1",          // dotless ı
        "\xC4\xB0",          // İ
        "\xEF\xAC\x81",      // the ligature ﬁ
        "\xF0\x90\x90\x80",  // Deseret 𐐀, outside the BMP
        "\xE2\x82\xAC",      // €
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        std::string s;
        // Every other text is ASCII only; the rest hold a few other characters among ASCII ones.
        const bool ascii_only = round % 2 == 0;
        const std::size_t count = rng() % 40;
        for (std::size_t k = 0; k < count; ++k) {
            if (!ascii_only && rng() % 4 == 0) {
                s += others[rng() % others.size()];
            } else {
                s += ascii[rng() % ascii.size()];
            }
        }
        SCOPED_TRACE(::testing::PrintToString(s));
        EXPECT_EQ(upper(s), icu_mapped(s, true));
        EXPECT_EQ(lower(s), icu_mapped(s, false));
        std::string into = "left over";
        lower_into(into, s);
        EXPECT_EQ(into, icu_mapped(s, false));
    }
    EXPECT_EQ(upper("a\xFFz"), "A\xFFZ");  // invalid bytes stay
}

TEST(Unicode, CaseMappingAgreesWithIcuForEveryTwoByteCharacter) {
    // Each character alone and between ASCII letters, so that both ways through a text are taken.
    for (char32_t cp = 0x80; cp < 0x800; ++cp) {
        std::string c;
        append_utf8(c, cp);
        for (const std::string& s : {c, "a" + c + "Z"}) {
            SCOPED_TRACE(::testing::PrintToString(s));
            EXPECT_EQ(upper(s), icu_mapped(s, true));
            EXPECT_EQ(lower(s), icu_mapped(s, false));
        }
    }
}

TEST(Unicode, CountsCharacters) {
    EXPECT_EQ(char_count("a\xC3\xBC\xF0\x9F\x98\x80"), 3u);
    EXPECT_EQ(char_count("\xFF\xFE"), 2u);
    EXPECT_EQ(char_count(""), 0u);
}

}  // namespace unicode_test
