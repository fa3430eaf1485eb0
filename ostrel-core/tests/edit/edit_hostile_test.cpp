// Every text operation on hostile text (invalid UTF-8, stray markers, very long lines) at every caret
// position: a defined result, a caret within the text, and never a crash.
#include <gtest/gtest.h>

#include "ostrel_core/edit/apply.hpp"
#include "ostrel_core/edit/lists.hpp"
#include "ostrel_core/edit/markers.hpp"
#include "ostrel_core/edit/slash.hpp"
#include "ostrel_core/edit/smart.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace edit_hostile_test {

using namespace ostrel_core::edit;
using ostrel_core::text::char_count;

std::vector<std::string> hostile_texts() {
    using namespace std::string_literals;
    // The text with NUL bytes needs the s suffix: built from a plain literal, it would stop after
    // its first line.
    return {
        "",
        "\xFF\xFE- \xC3",
        "- [\xFF] a\n> \xE2\x80 b\n1. \xF0\x9F",
        "\x80\x80\n\n- \n> \n```\n\"'--(c)...->\n",
        "[[\xFF|\n[[a]]/\xC3\xA9/",
        "---\n\0\n---\n\0- a"s,
        "\t\t\t\t> > >\t\t- [x]\t",
        "999999999. \n1234567890) x",
    };
}

TEST(EditHostile, EveryOperationAtEveryCaret) {
    const std::vector<std::string> names = {"\xFF", "a#\xFF", ""};
    for (const std::string& original : hostile_texts()) {
        std::size_t chars = char_count(original);
        // Runs one position past the end, so the empty text is tried with carets 0 and 1.
        for (std::size_t at = 0; at <= chars + 1; ++at) {
            const CharPos caret(at);
            SCOPED_TRACE(testing::Message()
                         << "text " << testing::PrintToString(original) << " caret " << at);
            // The operations edit in place, so the text is restored before each one; otherwise the
            // caret would no longer refer to the original.
            std::string text = original;
            CharPos got = on_enter(text, caret);
            EXPECT_LE(got, CharPos(char_count(text)));
            text = original;
            got = indent_line(text, caret, true);
            EXPECT_LE(got, CharPos(char_count(text)));
            text = original;
            got = indent_line(text, caret, false);
            EXPECT_LE(got, CharPos(char_count(text)));
            text = original;
            got = smart_fix(text, caret, 0x10101).second;
            EXPECT_LE(got, CharPos(char_count(text)));
            (void)list_line(original, caret);

            if (std::optional<Offer> menu = offer(original, caret, names)) {
                // Goes one past the last entry, because take must also cope with an index that has
                // no item.
                for (std::size_t i = 0; i <= menu->items.size(); ++i) {
                    text = original;
                    Selection sel = take(text, caret, *menu, i);
                    // When nothing is changed, a caret one past the end may come back as it was,
                    // so the larger of text length and caret is the limit.
                    EXPECT_LE(sel.second, std::max(CharPos(char_count(text)), caret));
                }
            }
            for (const auto& [name, op] : slash_commands("2026-01-01", "00:00")) {
                text = original;
                // Half the caret position gives selections of growing length, such as 2 to 5 for
                // caret 5, and empty ones at 0.
                Selection sel = apply(text, CharPos(at / 2), caret, op);
                EXPECT_LE(sel.first, sel.second);
                EXPECT_LE(sel.second, std::max(CharPos(char_count(text)), caret));
            }
        }
    }
}

// Nothing here measures time: rescanning the line for each of its 200000 characters would take
// about 40 billion steps and show as a very long run.
TEST(EditHostile, LongLinesStayLinear) {
    std::string line(200000, 'a');
    line += "--";
    std::string text = "- " + line;
    // The position far past the end stands for the end, so Enter continues the item and the caret
    // must follow the new marker.
    CharPos caret = on_enter(text, CharPos(1u << 30));
    EXPECT_EQ(caret, CharPos(char_count(text)));
    text = line;
    EXPECT_TRUE(smart_fix(text, CharPos(char_count(text)), kSmartDashes).first);
    // These are all one-byte characters, so the byte size can serve as the caret position below.
    std::string slashes(100000, '/');
    EXPECT_FALSE(offer(slashes, CharPos(slashes.size()), {}).has_value());
    std::string brackets;
    for (int i = 0; i < 50000; ++i) brackets += "[[";
    // There are 50000 open links before the caret but no names to match, so nothing can be
    // offered.
    EXPECT_FALSE(offer(brackets, CharPos(char_count(brackets)), {}).has_value());
}

}  // namespace edit_hostile_test
