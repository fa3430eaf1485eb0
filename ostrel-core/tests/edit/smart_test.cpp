#include "ostrel_core/edit/smart.hpp"

#include <gtest/gtest.h>

#include "edit/marked.hpp"

// Named: the tests of a folder are compiled together, and its names clash with another file's.
namespace smart_test {

using namespace ostrel_core::edit;
using edit_test::mark;
using edit_test::unmark;

constexpr std::uint32_t kAll = kSmartQuotes | kSmartDashes | kTextReplace;

struct Case {
    const char* typed;  // the text with the caret right after the character just typed
    std::uint32_t settings;
    const char* after;  // unchanged when null
};

TEST(SmartFix, ReplacesWhatWasJustTyped) {
    const Case cases[] = {
        // Quotes: opening at the line start, after white space and opening brackets; closing elsewhere.
        {"\"‸", kAll, "\u201C‸"},
        {"a\"‸", kAll, "a\u201D‸"},
        {"don'‸", kAll, "don\u2019‸"},
        {"('‸", kAll, "(\u2018‸"},
        {"say [\"‸", kAll, "say [\u201C‸"},
        {"\u201C'‸", kAll, "\u201C\u2018‸"},
        {"x\u00A0\"‸", kAll, "x\u00A0\u201C‸"},
        {"end.\n\"‸", kAll, "end.\n\u201C‸"},
        {"a\"‸b", kAll, "a\u201D‸b"},
        // Dashes: two hyphens after some text.
        {"word--‸", kAll, "word\u2014‸"},
        {"--‸", kAll, nullptr},
        {"  --‸", kAll, nullptr},
        {"---‸", kAll, "-\u2014‸"},
        {"a -‸", kAll, nullptr},
        // Replacements.
        {"(c)‸", kAll, "\u00A9‸"},
        {"(C)‸", kAll, nullptr},
        {"x(r)‸", kAll, "x\u00AE‸"},
        {"x(tm)‸", kAll, "x\u2122‸"},
        {"->‸", kAll, nullptr},
        {"  ->‸", kAll, nullptr},
        {"a->‸", kAll, "a\u2192‸"},
        {"<-‸", kAll, "\u2190‸"},
        {"<-‸", kTextReplace, "\u2190‸"},
        {"wait...‸", kAll, "wait\u2026‸"},
        {"..‸", kAll, nullptr},
        {"a(c)‸ b", kAll, "a\u00A9‸ b"},
        // Switches.
        {"\"‸", kSmartDashes | kTextReplace, nullptr},
        {"a--‸", kSmartQuotes | kTextReplace, nullptr},
        {"a->‸", kSmartQuotes | kSmartDashes, nullptr},
        {"a\"‸", 0, nullptr},
        // Guards: inline code, fenced code, front matter.
        {"`code \"‸", kAll, nullptr},
        {"`a` b\"‸", kAll, "`a` b\u201D‸"},
        {"```\n\"‸", kAll, nullptr},
        {"```‸", kAll, nullptr},
        {"~~~\nx\n~~~\na--‸", kAll, "~~~\nx\n~~~\na\u2014‸"},
        {"---\ntitle: a--‸\n---\n", kAll, nullptr},
        {"---\na: b\n---\nx--‸", kAll, "---\na: b\n---\nx\u2014‸"},
        {"---\n---\nx--‸", kAll, "---\n---\nx\u2014‸"},
        {"---\n--‸", kAll, nullptr},
        {"‸\"", kAll, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto in = unmark(c.typed);
        std::string original = in.text;
        auto [changed, caret] = smart_fix(in.text, in.start, c.settings);
        std::string want = c.after ? c.after : c.typed;
        EXPECT_EQ(mark(in.text, caret, caret), want);
        EXPECT_EQ(changed, c.after != nullptr);
    }
}

}  // namespace smart_test
