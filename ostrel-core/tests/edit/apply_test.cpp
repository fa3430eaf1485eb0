/*
 * Runs apply over tables of marked texts. The check helper strips the marks, lets apply edit the
 * text in place and sets marks again at the returned positions, so one string comparison covers
 * both text and selection. The last test calls apply directly, because marks can't express
 * positions past the end.
 */
#include "ostrel_core/edit/apply.hpp"

#include <gtest/gtest.h>

#include "edit/marked.hpp"

namespace apply_test {

using namespace ostrel_core::edit;
using edit_test::mark;
using edit_test::unmark;
using T = LineKind::Type;

EditOp line(T type, std::uint8_t level = 0) {
    return {EditOp::Line{{type, level}}};
}
EditOp bold() {
    return {EditOp::Wrap{"**", "**"}};
}

struct Case {
    const char* before;
    EditOp op;
    const char* after;
};

void check(const Case& c) {
    SCOPED_TRACE(c.before);
    auto in = unmark(c.before);
    Selection sel = apply(in.text, in.start, in.end, c.op);
    EXPECT_EQ(mark(in.text, sel.first, sel.second), c.after);
}

TEST(Apply, LineKindsSetReplaceAndToggle) {
    // A marker of the requested kind is taken off whatever its number or tick, so "7. a" and "123.
    // a" both become "a". Another marker is replaced, and "* a" counts as another one for Bullet:
    // it becomes "- a".
    const Case cases[] = {
        {"a‸", line(T::Heading, 2), "## a‸"},
        {"## a‸", line(T::Heading, 2), "a‸"},
        {"# a‸", line(T::Heading, 2), "## a‸"},
        {"‸", line(T::Heading, 1), "# ‸"},
        {"- a‸", line(T::Numbered), "1. a‸"},
        {"7. a‸", line(T::Numbered), "a‸"},
        {"123. a‸", line(T::Numbered), "a‸"},
        {"- [x] a‸", line(T::Task), "a‸"},
        {"- [ ] a‸", line(T::Task), "a‸"},
        {"  - a‸", line(T::Task), "  - [ ] a‸"},
        {"a‸", line(T::Task), "- [ ] a‸"},
        {"- a‸", line(T::Bullet), "a‸"},
        {"* a‸", line(T::Bullet), "- a‸"},
        {"- [x] a‸", line(T::Bullet), "- a‸"},
        {"> a‸", line(T::Quote), "a‸"},
        {"## a‸", line(T::Quote), "> a‸"},
        {"x\nli‸ne\ny", line(T::Bullet), "x\n- line‸\ny"},
        // A single line is rewritten inside fenced code too.
        {"```\n‸x\n```", line(T::Bullet), "```\n- x‸\n```"},
    };
    for (const Case& c : cases) check(c);
}

TEST(Apply, MultiLineNumbersOnlyRewrittenLines) {
    // Counting starts at 1 and skips the kept lines, so "d" gets 3. In the last row the fence
    // opens before the selection, yet "a" must still be treated as code.
    const Case cases[] = {
        {"«a\n\nb\n| t |\n---\n```\nc\n```\nd»", line(T::Numbered),
         "1. a\n\n2. b\n| t |\n---\n```\nc\n```\n3. d‸"},
        {"x\n- a\n- «b\n- c»\ny", line(T::Numbered), "x\n- a\n1. b\n2. c‸\ny"},
        {"«a\n  b»", line(T::Quote), "> a\n  > b‸"},
        {"```\n«a\n```\nb»", line(T::Bullet), "```\na\n```\n- b‸"},
    };
    for (const Case& c : cases) check(c);
}

TEST(Apply, WrapsTheSelectionLineByLine) {
    // A selection within one line comes back around the inner text, one over several lines
    // includes the outer wrap marks. Outer spaces and line markers stay outside the wrap.
    const Case cases[] = {
        {"‸", bold(), "**‸**"},
        {"a‸b", EditOp{EditOp::Wrap{"==", "=="}}, "a==‸==b"},
        {"a «bc» d", bold(), "a **«bc»** d"},
        {"«  bc  »", bold(), "  **«bc»**  "},
        {"«# Title»", bold(), "# **«Title»**"},
        {"- [ ] «task»", bold(), "- [ ] **«task»**"},
        {"«- a\n\nb»", bold(), "- «**a**\n\n**b**»"},
        {"«a\n| t |\n---\n```\nc\n```\nd»", bold(), "«**a**\n| t |\n---\n```\nc\n```\n**d**»"},
        {"a« »b", bold(), "a« »b"},
        {"«\n»x", bold(), "«\n»x"},
        {"l«ine\nne»xt", bold(), "l«**ine**\n**ne**»xt"},
        {"é«ü»", EditOp{EditOp::Wrap{"*", "*"}}, "é*«ü»*"},
    };
    for (const Case& c : cases) check(c);
}

TEST(Apply, InsertsSnippets) {
    using namespace std::string_literals;
    // The NUL shows where the caret lands and doesn't reach the text. Without the s suffix the
    // snippet would end at it.
    const Case cases[] = {
        {"x ‸y", EditOp{EditOp::Insert{"[[\0]]"s}}, "x [[‸]]y"},
        {"«abc»", EditOp{EditOp::Insert{"[[\0]]"s}}, "[[‸]]"},
        {"‸", EditOp{EditOp::Insert{"2026-12-13"}}, "2026-12-13‸"},
    };
    for (const Case& c : cases) check(c);
}

TEST(Apply, PositionsBeyondTheEndStandForTheEnd) {
    std::string text = "ab";
    // Both positions become 2, so the empty wrap goes in there and the caret lands between its
    // halves, at 4.
    EXPECT_EQ(apply(text, CharPos(10), CharPos(12), bold()), Selection(4, 4));
    EXPECT_EQ(text, "ab****");
    text = "ab";
    // Reversed ends are put in order: 2 and 0 select "ab".
    EXPECT_EQ(apply(text, CharPos(2), CharPos(0), bold()), Selection(2, 4));
    EXPECT_EQ(text, "**ab**");
}

}  // namespace apply_test
