/*
 * Checks UTF-8 decoding and repair, the division of text into grapheme clusters, and widths in
 * terminal cells. Fixed tables pin down single cases; a last test builds random texts and compares
 * the width functions with sums taken over the clusters that graphemes returns.
 */
#include "termkit/unicode.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string_view>

namespace termkit {
namespace {

#include "../../tests/utf8_cases.inc"

TEST(Unicode, IllFormedBytesAsEveryPackageReadsThem) {
    for (const Utf8Case& c : utf8_cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        std::u32string got;
        // decode_utf8 moves pos past what it read. It has to take at least one byte on any input,
        // or the loop below would not end.
        std::size_t pos = 0;
        while (pos < c.bytes.size()) got += decode_utf8(c.bytes, pos);
        EXPECT_EQ(got, c.chars);
        std::string valid;
        // The expected text is built from the expected characters, so repairing a string must
        // agree with decoding it one character at a time.
        for (char32_t ch : c.chars) append_utf8(valid, ch);
        EXPECT_EQ(to_valid_utf8(c.bytes), valid);
    }
}

// A sequence cut short reads as one U+FFFD (once one per byte: every package now reads bytes by one rule,
// utf8kit's).
TEST(Unicode, DecodeRepairsIllFormedSequences) {
    // The number of U+FFFD depends on how far a sequence is a valid beginning. e4 b8 is one, so it
    // gives a single mark. After ed only 80 to 9f may follow, so ed a0 80 falls apart into three;
    // f4 90 80 80 gives four for the same reason.
    struct Case {
        std::string input;
        std::u32string expected;
    } cases[] = {
        {"a\xc3\xb1"
         "b",
         U"a\u00f1b"},
        {"\xe4\xb8\xad", U"\u4e2d"},
        {"\xf0\x9f\x98\x80", U"\U0001F600"},
        {"\x80", U"\uFFFD"},  // stray continuation byte
        {"\xc3", U"\uFFFD"},  // truncated at the end
        {"\xe4\xb8"
         "a",
         U"\uFFFD"
         "a"},                                              // truncated before ASCII
        {"\xc0\xaf", U"\uFFFD\uFFFD"},                      // overlong
        {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},            // surrogate
        {"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
        {"\xff", U"\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::u32string got;
        std::size_t pos = 0;
        while (pos < c.input.size()) got += decode_utf8(c.input, pos);
        EXPECT_EQ(got, c.expected);
    }
    EXPECT_EQ(to_valid_utf8("a\xff"
                            "b\xc3\xb1"),
              "a\xef\xbf\xbd"
              "b\xc3\xb1");
}

TEST(Unicode, ClustersAndWidths) {
    // The two lists run in parallel, one width for each cluster. A cluster keeps its source bytes
    // even when they are ill-formed: "\xff" stays as it is, but has the width of U+FFFD, 1.
    struct Case {
        std::string text;
        std::vector<std::string> clusters;
        std::vector<int> widths;
    } cases[] = {
        {"ab", {"a", "b"}, {1, 1}},
        {"e\xcc\x81x", {"e\xcc\x81", "x"}, {1, 1}},                              // combining acute
        {"\xe4\xb8\xad\xe6\x96\x87", {"\xe4\xb8\xad", "\xe6\x96\x87"}, {2, 2}},  // CJK
        {"\r\n", {"\r\n"}, {0}},
        {"\t", {"\t"}, {0}},
        {"\xc2\x85", {"\xc2\x85"}, {0}},                                                  // C1 control
        {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa", {"\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa"}, {2}},  // flag
        {"\xe2\x9d\xa4\xef\xb8\x8f", {"\xe2\x9d\xa4\xef\xb8\x8f"}, {2}},                  // heart + VS16
        {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb",
         {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x92\xbb"},
         {2}},                                    // ZWJ
        {"\xe2\x80\x8b", {"\xe2\x80\x8b"}, {0}},  // zero-width space
        {"\xff"
         "a",
         {"\xff", "a"},
         {1, 1}},  // invalid byte: U+FFFD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> clusters;
        std::vector<int> widths;
        for (const Grapheme& g : graphemes(c.text)) {
            // start and end are byte offsets into the text, with end exclusive.
            clusters.push_back(c.text.substr(g.start, g.end - g.start));
            widths.push_back(g.width);
        }
        EXPECT_EQ(clusters, c.clusters);
        EXPECT_EQ(widths, c.widths);
    }
    EXPECT_EQ(text_width("a\xe4\xb8\xad\x01"), 3u);
    // 1 + 2 for the letters, 1 for the control, 2 for CR LF and 0 for the combining mark, which
    // cannot join a line break and stands alone.
    EXPECT_EQ(shown_width("a\xe4\xb8\xad\x01\r\n\xcc\x81"), 6u);  // as drawn: controls are blanks
    EXPECT_EQ(char_width(U'\u0301'), 0);
    EXPECT_EQ(char_width(U'\u4e2d'), 2);
    EXPECT_EQ(char_width(0x9F), 0);
}

// Texts of random pieces where the quick ASCII paths meet the cluster rules: ASCII before and after
// combining marks, controls, CR LF, wide characters, ZWJ sequences and stray bytes.
TEST(Unicode, WidthsAreTheSumsOfTheirClusters) {
    const std::string_view pieces[] = {"a",
                                       " ",
                                       "~",
                                       "\r",
                                       "\n",
                                       "\r\n",
                                       "\t",
                                       "\x7f",
                                       "\x01",
                                       "\xcc\x81",
                                       "\xe4\xb8\xad",
                                       "\xc2\x85",
                                       "\xff",
                                       "\xe2\x80\x8d",
                                       "\xef\xb8\x8f",
                                       "\xf0\x9f\x91\xa9",
                                       "\xe2\x80\x8b"};
    // The fixed seed makes a failing round repeatable. Taking rng() modulo a number, not a
    // standard distribution, keeps the texts the same with every standard library.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Gives 0 to 11 pieces, so the empty text is covered too.
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
        SCOPED_TRACE(text);
        std::size_t width = 0, shown = 0;
        for (const Grapheme& g : graphemes(text)) {
            width += static_cast<std::size_t>(g.width);
            const std::string_view cluster = std::string_view(text).substr(g.start, g.end - g.start);
            std::size_t p = 0;
            // p becomes the length of the cluster's first character. Only CR LF is a cluster that
            // starts with a control and goes on after it, so p = 1 of 2 bytes means two blanks; a
            // lone tab has p equal to the size and counts as one.
            if (is_control(decode_utf8(cluster, p))) {
                shown += p < cluster.size() ? 2 : 1;
            } else {
                shown += static_cast<std::size_t>(g.width);
            }
        }
        // Stops at the first text that differs, instead of reporting up to 3000 rounds.
        ASSERT_EQ(text_width(text), width);
        ASSERT_EQ(shown_width(text), shown);
    }
}

}  // namespace
}  // namespace termkit
