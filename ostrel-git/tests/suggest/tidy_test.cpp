// The model's answer made one line for the commit message.
#include "ostrel_git/suggest/tidy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tidy_test {

using ostrel_git::suggest::tidy;

// Repeats whole strings, so a two-byte "ä" stays intact: 73 of them are 146 bytes but 73
// characters, which tells a limit in characters from one in bytes.
std::string times(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Blanks stand only between the words, so the result has 4n - 1 characters: 18 words make 71, 19
// make 75.
std::string words(int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i == 0 ? "" : " ") + std::string("abc");
    return out;
}

TEST(TidyAnswer, OneCleanLine) {
    struct Case {
        const char* name;
        std::string answer;
        // No value means the answer holds no line with a letter or digit to use.
        std::optional<std::string> expected;
    };
    // With 100 words the 72nd character is the blank after word 18, so 18 whole words remain. In
    // "Tidy links . ." the last period goes, then the blank before it, but the period this
    // uncovers stays.
    const Case cases[] = {
        {"fenced", "```\nFix typo in index.md.\n```\n", "Fix typo in index.md"},
        {"fence with a language", "```text\nAdd notes\n```", "Add notes"},
        {"list line quoted", "- \"Add reading list\"", "Add reading list"},
        {"star and curly quotes", "* “Add ‘reading’ list”", "Add ‘reading’ list"},
        {"backticks and single quotes", "`'Rename daily notes'`", "Rename daily notes"},
        {"three dots", "...", std::nullopt},
        {"blank lines first, carriage returns", "\r\n  \r\nUpdate index.\r\nmore\r\n", "Update index"},
        {"every final period", "Tidy links...", "Tidy links"},
        {"periods, then blanks", "Tidy links . .", "Tidy links ."},
        {"nothing", "", std::nullopt},
        {"only blanks and fences", "  \n```\n\t\n```", std::nullopt},
        {"punctuation only", "- \"--\"", std::nullopt},
        {"two backticks are no fence", "``\nAdd", std::nullopt},
        {"a letter of another script", "„Ä“", "„Ä"},
        {"digits count", "2026", "2026"},
        {"72 characters stay", std::string(72, 'a'), std::string(72, 'a')},
        {"73 without a blank cut at 72", std::string(73, 'a'), std::string(72, 'a')},
        {"100 words cut at a word boundary", words(100), words(18)},
        {"characters, not bytes", times("ä", 73), times("ä", 72)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Optionals are compared, so an empty string does not pass where no value is expected.
        EXPECT_EQ(tidy(c.answer), c.expected);
    }
}

}  // namespace tidy_test
