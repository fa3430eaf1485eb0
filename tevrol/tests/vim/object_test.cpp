// Text objects under an operator: words, WORDs, paragraphs, quotes and bracket pairs.
#include "tevrol/actions/vim/object.hpp"

#include <gtest/gtest.h>

#include "support/key_case.hpp"

namespace tevrol::actions::vim::object {
namespace object_test {

using testing::check;
using testing::KeyCase;

// For iw a run of blanks is an object of its own and uses up one of the count: d2iw takes "foo"
// and the blank, d3iw also "bar". For aw the blanks belong to the word, so d2aw takes both words
// with their blanks. From a blank, daw takes the blanks and the word after them. A count that is
// too large takes the rest of the row.
TEST(VimObject, Words) {
    const KeyCase cases[] = {
        {"foo  |  bar", "diw", "foo|bar"},
        {"foo b|ar baz", "daw", "foo |baz"},
        // The last word of a row takes the blanks before it instead.
        {"foo b|ar", "daw", "fo|o"},
        {"  |foo", "daw", "|"},
        {"a.|b", "daw", "a|."},
        {"|foo bar baz", "d2iw", "|bar baz"},
        {"|foo bar baz", "d3iw", "| baz"},
        {"|foo bar baz", "d9iw", "|"},
        {"|foo bar baz", "d2aw", "|baz"},
        {"foo| bar baz", "daw", "foo| baz"},
        {"foo| bar baz", "d2aw", "fo|o"},
        {"|", "diw", "|"},
        {"a.|b c", "diW", "| c"},
        {"a.|b c", "daW", "|c"},
        {"x fo|o.bar", "diw", "x |.bar"},
        {"|foo bar", "ciwX<Esc>", "|X bar"},
        {"é界|x y", "diw", "| y"},
        {"ab\n|cd ef", "daw", "ab\n|ef"},
    };
    for (const auto& c : cases) check(c);
}

// A row of blanks or tabs counts as blank here, unlike for the { motion. A run of blank rows is an
// object for ip, so d2ip takes the paragraph and the gap below it, while d2ap takes two paragraphs
// with their gaps.
TEST(VimObject, Paragraphs) {
    const KeyCase cases[] = {
        {"a\n|b\n\nc", "dip", "|\nc"},
        {"a\n|b\n\nc", "dap", "|c"},
        // The last paragraph takes the blank rows above it.
        {"a\n\n|c\nd", "dap", "|a"},
        {"a\n\n|  \n\t\nb", "dip", "a\n|b"},
        {"a\n\n|  \n\nb", "dap", "|a"},
        {"a\n|b\n\nc\n\nd", "d2ap", "|d"},
        {"a\n|b\n\nc\n\nd", "d2ip", "|c\n\nd"},
        {"|a", "dap", "|"},
        {"|a\n\nb", "yapP", "|a\n\na\n\nb"},
    };
    for (const auto& c : cases) check(c);
}

// On a quote, its partner is found by counting from the row's start; between quotes, the nearest
// one on each side is used. Before the first quote, the next pair is taken. With a, blanks after
// the string go too, or those before it if none follow.
TEST(VimObject, Quotes) {
    const KeyCase cases[] = {
        {"x \"ab|c\" y", "di\"", "x \"|\" y"},
        {"x \"ab|c\" y", "da\"", "x |y"},
        {"x \"a|bc\"", "da\"", "|x"},
        // Between two quoted strings: the text between them.
        {"\"a\" |x \"b\"", "di\"", "\"a\"|\"b\""},
        // An escaped quote is no quote.
        {"\"a\\\"|b\"", "di\"", "\"|\""},
        {"|\"ab\" \"cd\"", "di\"", "\"|\" \"cd\""},
        {"\"ab|\" \"cd\"", "di\"", "\"|\" \"cd\""},
        {"\"ab\" |\"cd\"", "di\"", "\"ab\" \"|\""},
        {"\"ab\" \"cd|\"", "di\"", "\"ab\" \"|\""},
        {"|a \"b\" \"c\"", "di\"", "a \"|\" \"c\""},
        {"a|b", "di\"", "a|b"},
        {"\"a|b", "di\"", "\"a|b"},
        {"|\"ab\"", "di\"", "\"|\""},
        {"it's '|x'", "di'", "it's '|'"},
        // Quotes pair by their order on the row: the apostrophe of "it's" opens the first pair.
        {"it's |'x' 'y'", "di'", "it'|'x' 'y'"},
        {"a `b|c` d", "ci`X<Esc>", "a `|X` d"},
    };
    for (const auto& c : cases) check(c);
}

// A cursor on either bracket counts as inside. Just the asked kind is matched, so the ")" in
// "(a[b)c]" is passed over, and a count beyond the nesting changes nothing. If the opening bracket
// ends its row, that break and the indentation before the closing bracket stay; otherwise the text
// is removed with its breaks, so "f(a,\nb)" becomes "f()".
TEST(VimObject, Brackets) {
    const KeyCase cases[] = {
        {"f(a, |b)", "di(", "f(|)"},
        {"f|(a)", "di(", "f(|)"},
        {"f(a|)", "di)", "f(|)"},
        {"f(a|)", "dib", "f(|)"},
        {"((a|))", "d2i(", "(|)"},
        {"((a|))", "d3i(", "((a|))"},
        {"f(|)", "di(", "f(|)"},
        {"f(a|)x", "da(", "f|x"},
        {"(a|", "di(", "(a|"},
        {"a|)", "di(", "a|)"},
        {"<a|b>", "di<lt>", "<|>"},
        {"[a|]", "di]", "[|]"},
        {"{(a|)}", "diB", "{|}"},
        {"{(a|)}", "di{", "{|}"},
        {"(a[|b)c]", "di[", "(a[|]"},
        {"f(a|b)", "ci(x<Esc>", "f(|x)"},
        {"if {\n  |a\n  b\n  }", "di{", "if {\n  |}"},
        {"if {\n  |a\n  b\n  }", "da{", "if| "},
        {"f(a,\n|b)", "di(", "f(|)"},
        {"f(\n  a|\n)", "di(", "f(\n|)"},
        {"f(\n|a)", "di(", "f(\n|)"},
        {"f(a\n|)", "di(", "f(|)"},
        {"(\n\n|a\n\n)", "di(", "(\n|)"},
        {"(\n|)", "di(", "(\n|)"},
    };
    for (const auto& c : cases) check(c);
}

// Gives the columns of the quotes, not pairs, so an odd one at the end is listed too. In the first
// text the quote in column 3 follows a backslash and is left out.
TEST(VimObject, QuotedColumns) {
    EXPECT_EQ(quoted(U"\"a\\\"b\"", U'"'), (std::vector<std::size_t>{0, 5}));
    EXPECT_EQ(quoted(U"", U'"'), (std::vector<std::size_t>{}));
    EXPECT_EQ(quoted(U"'''", U'\''), (std::vector<std::size_t>{0, 1, 2}));
}

}  // namespace object_test
}  // namespace tevrol::actions::vim::object
