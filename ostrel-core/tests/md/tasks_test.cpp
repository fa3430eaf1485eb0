/*
 * Covers four small text helpers with tables of input and expected result: reading and toggling
 * task lines, unifying line ends, counting words and characters, and scoring a query against a
 * candidate. Positions in tasks and scores count bytes, while the character count takes a
 * multi-byte letter as one.
 */
#include <gtest/gtest.h>

#include "ostrel_core/md/counts.hpp"
#include "ostrel_core/md/eol.hpp"
#include "ostrel_core/md/fuzzy.hpp"
#include "ostrel_core/md/task.hpp"

namespace {

using namespace ostrel_core::md;

TEST(Task, ReadsTaskLines) {
    struct Case {
        std::string line;
        std::optional<Task> task;
    };
    // The number is the byte position of the mark between the brackets: 5 in "  - [x]", and 6
    // after the three-byte blank. A mark other than a blank counts as done. Only one blank after
    // the bracket is dropped, and the mark must be a single byte.
    const Case cases[] = {
        {"  - [x] Buy milk", Task{"Buy milk", 5, true}},
        {"- [ ]", Task{"", 3, false}},
        {"- [ ] ", Task{"", 3, false}},
        {"* [X]\tlater", Task{"later", 3, true}},
        {"+ [-]  two blanks", Task{" two blanks", 3, true}},
        {"\xE3\x80\x80- [/] wide", Task{"wide", 6, true}},
        {"- [x]done", std::nullopt},
        {"- []", std::nullopt},
        {"1. [ ] a", std::nullopt},
        {"- [\xC3\xBC] a", std::nullopt},
        {"-[ ] a", std::nullopt},
        {"- [ ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        EXPECT_EQ(task(c.line), c.task);
    }
}

TEST(Task, Toggles) {
    // A mark other than a blank is cleared, so "[>]" becomes "[ ]" and its old sign is lost.
    EXPECT_EQ(toggle_task("* [ ] a"), "* [x] a");
    EXPECT_EQ(toggle_task("* [>] a"), "* [ ] a");
    EXPECT_EQ(toggle_task("\t- [x]"), "\t- [ ]");
    EXPECT_EQ(toggle_task("plain"), std::nullopt);
}

TEST(Eol, Unify) {
    struct Case {
        std::string text;
        bool crlf;
        std::optional<std::string> result;  // none: unchanged
    };
    // Carriage returns directly before a newline belong to that line end, so "\r\r\n" shrinks to
    // one. A lone "\r" is ordinary text and stays.
    const Case cases[] = {
        {"a\r\r\nb", false, "a\nb"},
        {"a\nb", false, std::nullopt},
        {"a\rb\n", false, std::nullopt},
        {"a\nb\r", true, "a\r\nb\r"},
        {"a\r\nb\r\n", true, std::nullopt},
        {"a\r\r\nb", true, "a\r\nb"},
        {"\n", true, "\r\n"},
        {"no line end\r", true, std::nullopt},
        {"a\r\nb\nc\r", false, "a\nb\nc\r"},
        {"x\ry\r\n", false, "x\ry\n"},
        {"", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text) + (c.crlf ? " crlf" : " lf"));
        EXPECT_EQ(unify(c.text, c.crlf), c.result);
        EXPECT_EQ(unified(c.text, c.crlf), c.result.value_or(c.text));
    }
}

TEST(Counts, WordsAndCharacters) {
    // Line ends and repeated blanks count as characters: 3 + 2 + 3 + 1 + 5 = 14.
    EXPECT_EQ(counts("one  two\nthree"), (Counts{3, 14}));
    EXPECT_EQ(counts(""), (Counts{0, 0}));
    EXPECT_EQ(counts("  \n"), (Counts{0, 3}));
    // The literal is split because "d" would be read as part of the hex escape. U+3000 separates
    // words, and the invalid byte counts as one character.
    EXPECT_EQ(counts("gr\xC3\xBC\xC3\x9F\xE3\x80\x80"
                     "di\xFF"),
              (Counts{2, 8}));
}

TEST(Fuzzy, Scores) {
    struct Case {
        std::string query;
        std::string candidate;
        std::optional<std::size_t> score;
    };
    // A connected match scores its byte position, so "book" in "Notebook" gives 4. Scattered
    // letters score 103 in both cases here, where three characters lie between the two that match.
    const Case cases[] = {
        {"nb", "Notebook", 103},
        {"book", "Notebook", 4},
        {"x", "Notebook", std::nullopt},
        {"", "anything", 0},
        {"", "", 0},
        {"NOTE", "notebook", 0},
        {"\xC3\xA4rg", "Gro\xC3\x9F\xC3\x84rger",
         5},  // substring at a byte position after multi-byte letters
        {"gr", "G-x-R", 103},
        {"ab", "a", std::nullopt},
        {"ss",
         "Stra\xC3\x9F"
         "e",
         std::nullopt},  // ß is not folded to ss
        {"\xC3\x9F",
         "STRA\xC3\x9F"
         "E",
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + " in " + c.candidate);
        EXPECT_EQ(fuzzy(c.query, c.candidate), c.score);
    }
}

}  // namespace
