/*
 * Splits single lines into spans and compares the whole list, so the order, empty spans and the
 * plain text between marks count too. Three tests run tables of lines through one helper; the last
 * one feeds very long lines and looks only at the number of spans.
 */
#include <gtest/gtest.h>

#include <string>

#include "ostrel_core/md/span.hpp"

namespace ostrel_core::md {
namespace {

using S = Span;

Span text(std::string_view t) {
    return Span{S::Text{t}};
}

struct Case {
    std::string_view line;
    std::vector<Span> spans;
};

void check(std::initializer_list<Case> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(spans(c.line), c.spans);
    }
}

// An opener without its closer stays plain text: in "**x*" the first star is left over and "*x*"
// turns italic. Stars work inside a word, as in 2*3*4, but underscores in snake_case_name do not.
TEST(Spans, EmphasisAndCode) {
    check({
        {"a **b** c", {text("a "), {S::Bold{"b"}}, text(" c")}},
        {"**b", {text("**b")}},
        {"**x*", {text("*"), {S::Italic{"x"}}}},
        {"****", {{S::Bold{""}}}},
        {"__b__ and _i_", {{S::Bold{"b"}}, text(" and "), {S::Italic{"i"}}}},
        {"snake_case_name", {text("snake_case_name")}},
        {"_a_", {{S::Italic{"a"}}}},
        {"2*3*4", {text("2"), {S::Italic{"3"}}, text("4")}},
        {"a ** b", {text("a ** b")}},
        {"~~gone~~ ==mark==", {{S::Strike{"gone"}}, text(" "), {S::Highlight{"mark"}}}},
        {"~~open", {text("~~open")}},
        {"`code` and ``", {{S::Code{"code"}}, text(" and "), {S::Code{""}}}},
        {"`open", {text("`open")}},
        {"`**x**`", {{S::Code{"**x**"}}}},
    });
}

// A hidden comment leaves an empty text span in its place. An inline note carries a leading \x01
// byte, which a reference like "[^1]" lacks.
TEST(Spans, CommentsMathAndFootnotes) {
    check({
        {"see %%hidden%% now", {text("see "), text(""), text(" now")}},
        {"%%open", {text("%%open")}},
        {"x^[note]", {text("x"), {S::Footnote{"\x01note"}}}},
        {"^[]", {{S::Footnote{"\x01"}}}},
        {"[^a b]", {text("[^a b]")}},
        {"[^1]", {{S::Footnote{"1"}}}},
        {"[^]", {text("[^]")}},
        {"$ x$", {text("$ x$")}},
        {"$x $", {text("$x $")}},
        {"$x$", {{S::Math{"x"}}}},
        {"$$", {text("$$")}},
        {"$", {text("$")}},
        {"a $x^2$ b $", {text("a "), {S::Math{"x^2"}}, text(" b $")}},
    });
}

// A hash opens a tag at the line start or after a blank, so "a#no" and "(#no)" stay text. "#2024"
// is a tag here, though tags_in leaves it out.
TEST(Spans, LinksAndTags) {
    check({
        {"![[pic.png]]", {{S::WikiLink{"pic.png", "pic.png"}}}},
        {"see [[Plan#Goals]]", {text("see "), {S::WikiLink{"Plan#Goals", "Plan > Goals"}}}},
        {"[[Plan|the plan]]!", {{S::WikiLink{"Plan", "the plan"}}, text("!")}},
        {"[[open", {text("[[open")}},
        {"[a](b) ![i](p.png)", {{S::Link{"a", "b"}}, text(" "), {S::Link{"i", "p.png"}}}},
        {"[a](b", {text("[a](b")}},
        {"#tag a#no (#no) #2024 #ü/x-y_z.",
         {{S::Tag{"#tag"}},
          text(" a#no (#no) "),
          {S::Tag{"#2024"}},
          text(" "),
          {S::Tag{"#ü/x-y_z"}},
          text(".")}},
        {"# heading", {text("# heading")}},
        {"\t#t", {text("\t"), {S::Tag{"#t"}}}},
    });
}

// Hostile lines must stay linear: a quadratic scan of these sizes would run into the test timeout.
TEST(Spans, PathologicalLinesFinish) {
    std::string brackets(10000, '[');
    brackets += std::string(10000, ']');
    EXPECT_FALSE(spans(brackets).empty());
    // Unclosed openers: one long plain text each.
    for (const std::string_view unit : {"[[", "![[", "[^", "^[", "[a](", "~=", "$ ", "# "}) {
        // "~=" never puts two equal signs side by side, so nothing opens and the text must stay in
        // one piece.
        std::string line;
        while (line.size() < (1 << 20)) line += unit;
        SCOPED_TRACE(unit);
        EXPECT_EQ(spans(line).size(), 1u);
    }
    // Openers that close at once make a span every few bytes.
    for (const std::string_view unit : {"**", "$a", "`", "*a", "_", "~~"}) {
        std::string line;
        while (line.size() < (1 << 17)) line += unit;
        SCOPED_TRACE(unit);
        // The line has 131072 bytes, so more than 16384 spans are needed; "**" gives one empty
        // bold per four bytes, 32768 in all.
        EXPECT_GT(spans(line).size(), line.size() / 8);
    }
}

}  // namespace
}  // namespace ostrel_core::md
