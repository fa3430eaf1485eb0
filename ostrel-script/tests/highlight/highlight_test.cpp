// Python highlighting: the class of each piece of a text by the rules of the tokens around it, and the
// per-line marks with character columns that the views draw.
#include "ostrel_script/highlight/highlight.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace highlight_test {

using namespace ostrel_script::highlight;

// The spans of a text as "class:text" words: k keyword, s string, n number, c comment, d defined, @
// decorator.
std::string classed(const std::string& text) {
    static constexpr char letters[] = {'k', 's', 'n', 'c', 'd', '@'};
    std::string out;
    for (const Span& s : spans(text)) {
        if (!out.empty()) out += ' ';
        out += letters[static_cast<int>(s.kind)];
        out += ':';
        out += text.substr(s.start, s.end - s.start);
    }
    return out;
}

struct Case {
    std::string text;
    std::string classed;
};

TEST(PythonHighlight, ClassesByRule) {
    const Case cases[] = {
        // def and class name what they define; the keywords themselves are keywords.
        {"def f(x):\n    return 1\n", "k:def d:f k:return n:1"},
        {"class Point(Base): pass", "k:class d:Point k:pass"},
        {"async def run(): await x", "k:async k:def d:run k:await"},
        // A decorator: the at sign at a line's start, its names and dots; "(" ends it.
        {"@a.b(c)\ndef f(): pass", "@:@ @:a @:. @:b k:def d:f k:pass"},
        {"@ a . b\n", "@:@ @:a @:. @:b"},
        {"class C:\n    @property\n    def x(self): pass", "k:class d:C @:@ @:property k:def d:x k:pass"},
        {"@dec # why\nclass K: ...", "@:@ @:dec c:# why k:class d:K"},
        // An at sign between operands is no decorator.
        {"y = a @ b\nz = a@b", ""},
        {"x @= m", ""},
        // Numbers of every form.
        {"0x1F 0o7 0b10 1_000 1.5e-3 .5 1j 2.5J 1. 1E+9 0",
         "n:0x1F n:0o7 n:0b10 n:1_000 n:1.5e-3 n:.5 n:1j n:2.5J n:1. n:1E+9 n:0"},
        // Strings with every prefix, triple quotes, escapes, a line continued inside one.
        {R"(a = 'x' "y" r"\d" b'\x00' Rb"q" u'u' BR'z')",
         R"(s:'x' s:"y" s:r"\d" s:b'\x00' s:Rb"q" s:u'u' s:BR'z')"},
        {"s = '''a\n'b'\n''' + \"q\\\"\"", "s:'''a\n'b'\n''' s:\"q\\\"\""},
        {"s = 'a\\\nb'", "s:'a\\\nb'"},
        // f-strings and t-strings in parts: the literal pieces are strings, the fields' names are not.
        {"f\"a{x}b\"", "s:f\" s:a s:b s:\""},
        {"t'{y!r:>5}'", "s:t' s:>5 s:'"},
        {"F'''{a if b else c:{w}}'''", "s:F''' k:if k:else s:'''"},
        {"f'{{lit}}' rf\"\\{x}\"", "s:f' s:{{lit}} s:' s:rf\" s:\\ s:\""},
        // Comments, a carriage return before the line feed left out.
        {"x = 1  # note\r\ny = 2", "n:1 c:# note n:2"},
        // Keywords; soft keywords only where they act as keywords.
        {"if a and not b: pass\nelif None is True: yield",
         "k:if k:and k:not k:pass k:elif k:None k:is k:True k:yield"},
        {"match x:\n    case [1, _]:\n        pass\n", "k:match k:case n:1 k:pass"},
        {"match = 3\nmatch.group()\nprint(match)\ncase(x)\nmatch: int = 1\nmatch, case = 1, 2\n",
         "n:3 n:1 n:1 n:2"},
        {"match -x:\n    case {\"k\": v} if v: return\n    case _: pass",
         "k:match k:case s:\"k\" k:if k:return k:case k:pass"},
        {"match (a,\n       b):\n    case _: pass", "k:match k:case k:pass"},
        {"type X = int\ntype Y[T] = list\ntype = 5\nx = type(y)", "k:type k:type n:5"},
        {"lazy import os\nlazy from a import b\nlazy = 1", "k:lazy k:import k:lazy k:from k:import n:1"},
        // What no token rule reads: an unterminated string is a string, other stray bytes nothing, and the
        // tokens after them are read as ever.
        {"x = 'abc\ny = 2", "s:'abc n:2"},
        {"x = rb\"oops\r\ny = 3", "s:rb\"oops n:3"},
        {"s = '''never closed\n# not a comment", "s:'''never closed\n# not a comment"},
        {"a ? b $ 'x' ` 1", "s:'x' n:1"},
        {"f'{x\ny = 1", "s:f' n:1"},
        // Names are Unicode identifiers.
        {"def caf\xc3\xa9(): return \xcf\x80", "k:def d:caf\xc3\xa9 k:return"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(classed(c.text), c.classed);
    }
}

TEST(PythonHighlight, MarksPerLineInCharacters) {
    struct MarksCase {
        std::string text;
        std::size_t first, end;
        std::vector<Mark> marks;
    };
    const MarksCase cases[] = {
        // A string in triple quotes over three lines: one mark per line, clipped to it.
        {"s = \"\"\"a\nbc\nd\"\"\" # z",
         0,
         3,
         {{0, 4, 8, Kind::String},
          {1, 0, 2, Kind::String},
          {2, 0, 4, Kind::String},
          {2, 5, 8, Kind::Comment}}},
        {"s = \"\"\"a\nbc\nd\"\"\" # z", 1, 2, {{1, 0, 2, Kind::String}}},
        // Columns count characters: the comment after the string holding é starts a column before its byte.
        {"s = \"\xc3\xa9\" # c", 0, 1, {{0, 4, 7, Kind::String}, {0, 8, 11, Kind::Comment}}},
        // A carriage return stays in its line; a final line feed gives one more, empty line.
        {"x = 1\r\ny = 'a'\r\n", 0, 3, {{0, 4, 5, Kind::Number}, {1, 4, 7, Kind::String}}},
        // A triple-quoted string over an empty line marks it with an empty mark.
        {"'''a\n\nb'''", 0, 3, {{0, 0, 4, Kind::String}, {1, 0, 0, Kind::String}, {2, 0, 4, Kind::String}}},
        // A syntax error in the middle: marks before and after it.
        {"x = (1,\ndef\n) ) ] 2 # end",
         0,
         3,
         {{0, 5, 6, Kind::Number},
          {1, 0, 3, Kind::Keyword},
          {2, 6, 7, Kind::Number},
          {2, 8, 13, Kind::Comment}}},
        // Lines past the text, and an end line not above the first, give nothing.
        {"x = 1", 1, 5, {}},
        {"x = 1", 1, 1, {}},
        {"x = 1", 1, 0, {}},
        {"", 0, 1, {}},
    };
    for (const MarksCase& c : cases) {
        SCOPED_TRACE(c.text + " lines " + std::to_string(c.first) + ".." + std::to_string(c.end));
        EXPECT_EQ(marks(c.text, c.first, c.end), c.marks);
        // The cache gives the same, for a new revision and for the one it holds.
        Cache cache;
        (void)cache.marks(1, "other = 'text'\n" + c.text, 0, 3);
        EXPECT_EQ(cache.marks(2, c.text, c.first, c.end), c.marks);
        EXPECT_EQ(cache.marks(2, c.text, c.first, c.end), c.marks);
    }
}

// A script of some length: the cache, asked for windows of lines as an editor scrolls, gives what reading
// the whole text gives, and a new revision is read anew.
TEST(PythonHighlight, CacheFollowsRevisions) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text +=
            "@dec\ndef f" + std::to_string(i) + "(x=1.5):\n    '''doc\n    more'''\n    return x  # r\n\n";
    }
    Cache cache;
    for (std::size_t first = 0; first < 1300; first += 97) {
        SCOPED_TRACE(first);
        EXPECT_EQ(cache.marks(7, text, first, first + 50), marks(text, first, first + 50));
    }
    const std::string changed = "x = 2\n" + text;
    EXPECT_EQ(cache.marks(8, changed, 0, 10), marks(changed, 0, 10));
}

}  // namespace highlight_test
