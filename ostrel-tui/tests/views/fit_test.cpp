/*
 * Checks the functions that fit text into a given number of terminal columns, measured by what is
 * drawn and not by bytes. Tables of exact results come first, one each for cutting a line,
 * wrapping words and filling a limited number of rows. After them, difficult texts are run through
 * many widths, where just the limits are checked, with columns() as the measure. The last test
 * makes sure that a cut never splits a cluster.
 */
#include "ostrel_tui/draw/fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace fit_test {

using ostrel_tui::draw::columns;
using ostrel_tui::draw::cut;
using ostrel_tui::draw::text_of;
using ostrel_tui::draw::wrap_words;

TEST(Cut, FitsTheWidth) {
    struct Case {
        std::string text;
        std::size_t width;
        std::string expected;
    };
    // The ellipsis needs a column of its own once text is lost: abcdef at 4 keeps three letters,
    // while abc at 3 fits and stays as it is. Width 1 leaves the ellipsis alone, width 0 nothing.
    const Case cases[] = {
        {"abcdef", 4, "abc…"},
        {"abc", 3, "abc"},
        {"abc", 0, ""},
        {"a", 0, ""},
        {"", 0, ""},
        {"", 5, ""},
        {"abcd", 1, "…"},
        // A wide character that would reach the last column is not taken.
        {"ab中文x", 4, "ab…"},
        {"ab中文x", 5, "ab中…"},
        {"中文", 4, "中文"},
        {"中文字", 3, "中…"},
        // A combining mark stays with its letter; an emoji sequence is one cluster of two columns.
        {"e\u0301e\u0301e\u0301", 2, "e\u0301…"},
        {"👩‍👩‍👧xyz", 3, "👩‍👩‍👧…"},
        {"🇩🇪🇫🇷", 3, "🇩🇪…"},
        // A control character takes the column of the blank it is drawn as.
        {"a\tb\x1b[2J", 4, "a\tb…"},
        {"\x1b\x1b\x1b", 3, "\x1b\x1b\x1b"},
        {"\x1b\x1b\x1b\x1b", 3, "\x1b\x1b…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
        EXPECT_EQ(cut(c.text, c.width), c.expected);
    }
}

TEST(WrapWords, FillsLinesGreedily) {
    struct Case {
        std::string text;
        std::size_t width;
        std::vector<std::string> expected;
    };
    // A word longer than the line is cut, not carried on, so its rest is lost. Blanks inside a
    // line are kept as they are. Empty text still gives one line, and at width 0 each word gives
    // an empty one.
    const Case cases[] = {
        {"a  b", 10, {"a  b"}},
        {"", 10, {""}},
        {"abcdefghijkl", 8, {"abcdefg…"}},
        {"one two three four", 9, {"one two", "three", "four"}},
        {"one two", 7, {"one two"}},
        // Leading spaces vanish; a space at a break goes with the break.
        {"  lead", 10, {"lead"}},
        {"ab cd", 2, {"ab", "cd"}},
        {"ab  cd", 2, {"ab", "cd"}},
        {"short abcdefghijkl x", 8, {"short", "abcdefg…", "x"}},
        {"中文 中文 中", 5, {"中文", "中文", "中"}},
        {"a b", 0, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.width));
        EXPECT_EQ(wrap_words(c.text, c.width), c.expected);
    }
}

TEST(TextOf, FitsLinesIntoRows) {
    struct Case {
        std::string text;
        std::size_t width;
        std::size_t rows;
        std::vector<std::string> expected;
    };
    const std::string thirty(30, 'x');
    // A returned line may be wider than `width`; it then uses up several rows. One that needs more
    // than are left is cut to one column less than those rows hold: abcdefghijk at 5 x 2 has 10
    // columns, so 8 letters and the ellipsis make 9. Lines after the last row are dropped without
    // an ellipsis.
    const Case cases[] = {
        {thirty, 10, 1, {"xxxxxxxx…"}},
        {thirty, 10, 3, {thirty}},
        {"a\nb\nc", 10, 2, {"a", "b"}},
        {"a\nbcd", 2, 2, {"a", "…"}},
        {"a\nb\n", 10, 5, {"a", "b", ""}},
        {"a\n\nb", 10, 3, {"a", "", "b"}},
        {"abcdefghij\nxyz123", 5, 3, {"abcdefghij", "xyz…"}},
        {"abcdefghij\nxyz", 5, 2, {"abcdefghij"}},
        {"abcdefghijk", 5, 2, {"abcdefgh…"}},
        {"", 10, 1, {""}},
        {"abc", 10, 0, {}},
        {"abc", 0, 3, {}},
        {"中文中文", 3, 2, {"中文…"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " @" + std::to_string(c.width) + "x" + std::to_string(c.rows));
        EXPECT_EQ(text_of(c.text, c.width, c.rows), c.expected);
    }
}

// Texts that have broken width counting before: wide CJK, combining marks, emoji sequences with joiners,
// skin tones and variation selectors, flags, control characters and bytes that are not UTF-8.
const std::vector<std::string>& hostile() {
    // A \x escape takes in every hex digit that follows, so keep the blank in "\x07 bell": without
    // it, the b and e would join the number.
    static const std::vector<std::string> texts = {
        "plain words of ascii text that go on",
        "中文字符 和 日本語の テキスト 한국어",
        "e\u0301 a\u0308\u0301 o\u0302\u0323 \u0301lead",
        "👩‍👩‍👧‍👦 👍🏽 ❤️ ☺︎ 🇩🇪🇫 x",
        "tab\there\x1b[31mred\x07 bell\r\nnext \x7f\u0085c1",
        "bad \xff\xfe bytes \xe4\xb8 cut \xf0\x9f\x98",
        "\u200b\u200d\u2060 zero \ufeff width",
        "  two  spaces   three   ",
        "a\nb\n\nc\r\nd\n",
        "ｗｉｄｅ ＦＵＬＬ　ｗｉｄｔｈ",
    };
    return texts;
}

TEST(Fit, NeverWiderThanAsked) {
    for (const std::string& text : hostile()) {
        for (std::size_t width = 0; width <= 40; ++width) {
            SCOPED_TRACE(text + " @" + std::to_string(width));
            const std::string c = cut(text, width);
            EXPECT_LE(columns(c), width);
            EXPECT_TRUE(text.starts_with(c) || c.ends_with("…"));
            for (const std::string& line : wrap_words(text, width)) EXPECT_LE(columns(line), width);
            for (std::size_t rows = 0; rows <= 6; ++rows) {
                std::size_t used = 0;
                for (const std::string& line : text_of(text, width, rows)) {
                    const std::size_t w = columns(line);
                    // Rows a line takes, rounded up: 30 columns at width 10 give (30 + 9) / 10 =
                    // 3. An empty line still takes one. At width 0 a line with any columns counts
                    // as more than the limit, which fails the check and avoids dividing by zero.
                    used += w == 0 ? 1 : (width == 0 ? rows + 1 : (w + width - 1) / width);
                }
                EXPECT_LE(used, rows);
            }
        }
    }
}

// A cut keeps whole clusters of the text it came from.
TEST(Fit, CutKeepsWholeClusters) {
    const std::string text = "e\u0301👩‍👩‍👧🇩🇪中";
    for (std::size_t width = 0; width <= 8; ++width) {
        SCOPED_TRACE(width);
        std::string c = cut(text, width);
        if (c.ends_with("…")) c.resize(c.size() - std::string("…").size());
        // Every start of the text that ends between clusters, which are 1, 2, 2 and 2 columns
        // wide. At width 3 the ellipsis leaves two columns, too few for the letter and the family,
        // so the letter remains alone.
        const std::vector<std::string> whole = {"", "e\u0301", "e\u0301👩‍👩‍👧",
                                                "e\u0301👩‍👩‍👧🇩🇪",
                                                "e\u0301👩‍👩‍👧🇩🇪中"};
        EXPECT_NE(std::find(whole.begin(), whole.end(), c), whole.end()) << c;
    }
}

}  // namespace fit_test
