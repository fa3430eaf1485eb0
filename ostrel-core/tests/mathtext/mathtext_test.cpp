/*
 * Math source goes in as LaTeX-like markup and must come out of to_text as plain Unicode text.
 * Three tests feed source and expected pairs through check, which compares whole strings. A
 * further test calls group directly and compares both the argument it cuts out and the position
 * where reading resumes. The last test uses very deep and very long input, where finishing with
 * sensible output matters more than the exact text.
 */
#include "ostrel_core/mathtext/mathtext.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostrel_core::mathtext {
namespace mathtext_test {

struct Case {
    const char* source;
    const char* text;
};

void check(std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(to_text(c.source), c.text);
    }
}

// One character without a form sends the whole script back to plain notation: "b" has no subscript
// here, so "x_{ab}" becomes "x_(ab)", with parentheses to keep the two letters together, while
// "x_b" needs none. An empty script drops its marker, as in "x^".
TEST(MathText, ScriptsMapOnlyWhenEveryCharacterHasAForm) {
    check({
        {"x^2 + y^{10}", "x² + y¹⁰"},
        {"e^{-i\\pi}", "e^(-iπ)"},
        {"a_{ij}", "aᵢⱼ"},
        {"x^{'}", "x′"},
        {"f^*", "f*"},
        {"x^{n+1}", "xⁿ⁺¹"},
        {"x_{(0)}", "x₍₀₎"},
        {"x^T", "xᵀ"},
        {"x^q", "x^q"},
        {"x_b", "x_b"},
        {"x_{ab}", "x_(ab)"},
        {"x^", "x"},
        {"x^\\alpha", "x^α"},
        {"x^{\\text{sup}}", "x^(sup)"},
    });
}

// A part that converts to several characters gets parentheses, so "\alpha\beta" becomes "(αβ)".
// "\mathbb N" gives " N" because the space right after the name is taken as its argument.
TEST(MathText, FractionsRootsAndFonts) {
    check({
        {"\\frac{1}{2}", "1⁄2"},
        {"\\frac{a+b}{c}", "(a+b)⁄c"},
        {"\\dfrac12", "1⁄2"},
        {"\\tfrac{x}{\\alpha\\beta}", "x⁄(αβ)"},
        {"\\frac{1}", "1⁄"},
        {"\\sqrt{2}", "√2"},
        {"\\sqrt{x+1}", "√(x+1)"},
        {"\\mathbb{R}^n", "ℝⁿ"},
        {"\\mathbb{K}", "K"},
        {"\\mathbb N", " N"},
        {"\\mathbf{v} \\cdot \\mathrm{d}x", "v · dx"},
        {"\\operatorname{rank} A", "rank A"},
        {"\\text{if } x", "if  x"},
        {"\\text{\\alpha}", "\\alpha"},
    });
}

// Source spaces are kept beside the ones a command adds: "a\quad b" has two from the command and
// one from the source, three in all.
TEST(MathText, CommandsSpacingAndUnknownNames) {
    check({
        {"\\left( x \\right)", "( x )"},
        {"\\big( \\Big[ \\displaystyle\\sum\\limits", "( [ ∑"},
        {"a\\,b", "a b"},
        {"a\\;b", "a b"},
        {"a\\!b", "ab"},
        {"a\\ b", "a b"},
        {"a\\quad b\\qquad c", "a   b     c"},
        {"\\{x\\}", "{x}"},
        {"50\\% \\$ \\&", "50% $ &"},
        {"\\sin x + \\log y - \\lim", "sin x + log y - lim"},
        {"\\foo", "foo"},
        {"\\alpha2", "α2"},
        {"\\le \\leq \\ne \\neq", "≤ ≤ ≠ ≠"},
        {"\\forall x \\in \\mathbb{Z}, \\exists y", "∀ x ∈ ℤ, ∃ y"},
        {"\\Omega\\omega", "Ωω"},
        {"\\\\", "\\"},
        {"a\\", "a"},
        {"{a}{{b}}", "ab"},
        {"\\mathbb{R", "ℝ"},
        {"\xFF", "\xEF\xBF\xBD"},
    });
}

TEST(MathText, GroupReadsOneArgument) {
    // Positions count code points, not bytes. In "{ab{c}}d" the outer braces span 0 to 6, so next
    // is 7, and the inner pair stays in the argument. A position past the end comes back unchanged
    // with an empty argument.
    struct GroupCase {
        std::u32string_view chars;
        std::size_t pos;
        std::u32string arg;
        std::size_t next;
    } cases[] = {
        {U"{ab{c}}d", 0, U"ab{c}", 7}, {U"{ab", 0, U"ab", 3}, {U"\\alpha+", 0, U"\\alpha", 6},
        {U"\\1x", 0, U"\\1", 2},       {U"\\", 0, U"\\", 1},  {U"xy", 1, U"y", 2},
        {U" x", 0, U" ", 1},           {U"ab", 2, U"", 2},    {U"ab", 9, U"", 9},
        {U"\\αβ1", 0, U"\\αβ", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        const auto [arg, next] = group(c.chars, c.pos);
        EXPECT_EQ(arg, c.arg);
        EXPECT_EQ(next, c.next);
    }
}

TEST(MathText, DeepNestingAndLongInputFinish) {
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "\\sqrt{";
    deep += "x";
    for (int i = 0; i < 10000; ++i) deep += "}";
    const auto text = to_text(deep);
    EXPECT_TRUE(text.starts_with("√"));
    EXPECT_NE(text.find("\\sqrt"), std::string::npos);  // beyond the limit the source shows as it is

    std::string scripts;
    for (int i = 0; i < 20000; ++i) scripts += "^{";
    EXPECT_FALSE(to_text(scripts).empty());

    // ASCII letters pass through one byte each, so the 262144 bytes must keep their size.
    std::string wide(1 << 18, 'a');
    EXPECT_EQ(to_text(wide).size(), wide.size());
}

}  // namespace mathtext_test
}  // namespace ostrel_core::mathtext
