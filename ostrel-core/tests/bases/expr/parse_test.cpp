/*
 * Checks the formula parser by turning its tree back into text with explicit brackets, so that
 * grouping can be compared as a plain string. Most tables pass through run and outcome, which give
 * either the tree from sexpr or the error message. sexpr and join call each other to walk nested
 * nodes. Other tests look at the tree itself, its height, the depth limit and the independence of
 * copies, and the last one reads the token list before any tree is built.
 */
#include "ostrel_core/bases/expr/parse.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace parse_test {

namespace expr = ostrel_core::bases::expr;
namespace node = expr::node;

// Declared ahead because join needs it and it needs join in turn.
std::string sexpr(const expr::Expr& e);

// Puts a space before each item, the first included, so the result can follow a head directly and
// an empty list adds nothing: "(list" + "" + ")" gives "(list)".
std::string join(const std::vector<expr::Expr>& items) {
    std::string out;
    for (const auto& item : items) out += " " + sexpr(item);
    return out;
}

// The tree as an S-expression: literals as written in JSON style, names bare, every other node as
// "(head children...)".
std::string sexpr(const expr::Expr& e) {
    if (auto* n = e.get<node::Literal>()) {
        const expr::Value& v = n->value;
        if (auto* d = v.get<double>()) {
            char buf[64];
            // 17 significant digits tell any two doubles apart, so a literal that is off by the
            // last bit cannot pass. Short values stay short: 3.25 prints as 3.25.
            std::snprintf(buf, sizeof buf, "%.17g", *d);
            return buf;
        }
        if (auto* s = v.get<std::string>()) {
            std::string out = "\"";
            for (char c : *s) {
                // Quotes and backslashes are escaped again, so the end of a string stays
                // unambiguous in the output. Other bytes are copied as they are, which keeps UTF-8
                // characters whole.
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            return out + "\"";
        }
        if (auto* b = v.get<bool>()) return *b ? "true" : "false";
        // A literal that is neither number, text nor boolean is printed as null.
        return "null";
    }
    if (auto* n = e.get<node::Name>()) return n->name;
    if (auto* n = e.get<node::Member>()) return "(. " + sexpr(*n->object) + " " + n->name + ")";
    if (auto* n = e.get<node::Index>()) return "([] " + sexpr(*n->object) + " " + sexpr(*n->index) + ")";
    if (auto* n = e.get<node::Call>()) return "(call " + sexpr(*n->callee) + join(n->args) + ")";
    if (auto* n = e.get<node::Unary>()) return std::string("(") + n->op + " " + sexpr(*n->operand) + ")";
    if (auto* n = e.get<node::Binary>())
        return "(" + std::string(n->op) + " " + sexpr(*n->left) + " " + sexpr(*n->right) + ")";
    if (auto* n = e.get<node::List>()) return "(list" + join(n->items) + ")";
    // Reached for a node kind without a branch above; the "?" then makes the comparison fail
    // visibly instead of dropping the node.
    return "?";
}

// The tree's S-expression, or "error: " and the message.
std::string outcome(std::string_view text) {
    auto e = expr::parse(text);
    return e ? sexpr(*e) : "error: " + e.error().text();
}

// Holds bare pointers, not copies. Rows built from a temporary std::string stay valid because such
// temporaries live until the whole run() call has ended; a table stored in a variable first would
// be left with dangling pointers.
struct Case {
    const char* text;
    const char* expected;
};

void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(outcome(c.text), c.expected);
    }
}

TEST(FormulaParse, Primaries) {
    // A backslash yields the character after it, whatever it is, so \n is the letter n and not a
    // line break. The words true, false and null are literals in lower case alone; True and NULL
    // are ordinary names. Round brackets leave no node behind, and Unicode spaces separate tokens
    // like plain ones.
    run({
        {"42", "42"},
        {"3.25", "3.25"},
        {"007", "7"},
        {"'abc'", "\"abc\""},
        {"\"a'b\"", "\"a'b\""},
        {"'a\"b'", "\"a\\\"b\""},
        {"'it\\'s'", "\"it's\""},
        {"'\\n'", "\"n\""},
        {"'a\\\\b'", "\"a\\\\b\""},
        {"'é\\ü'", "\"éü\""},
        {"'ab\\'cd\\\\ef\\gh'", "\"ab'cd\\\\efgh\""},
        {"\"\"", "\"\""},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"True", "True"},
        {"NULL", "NULL"},
        {"größe", "größe"},
        {"$x", "$x"},
        {"_a1", "_a1"},
        {"名前٣", "名前٣"},
        {"[]", "(list)"},
        {"[1, 'a', x]", "(list 1 \"a\" x)"},
        {"f()", "(call f)"},
        {"( 1 )", "1"},
        {"\t 1\u00a0\u2003", "1"},
    });
}

TEST(FormulaParse, NumbersHaveNoSignExponentOrLeadingPoint) {
    // The minus is an operator applied to 5, and 1e5 splits into the number 1 and the name e5,
    // which is then left over. 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes
    // to the even one, ending in 2. Too many digits give infinity and too small a fraction gives
    // 0, without an error.
    run({
        {"-5", "(- 5)"},
        {"1e5", "error: unexpected text after the expression"},
        {"e5", "e5"},
        {"3.x", "(. 3 x)"},
        {"1.", "error: expected a name after '.'"},
        {".5", "error: unexpected '.'"},
        {"1.5.2", "error: bad number"},
        {"1a", "error: unexpected text after the expression"},
        // Whole numbers of up to 15 digits are exact; longer ones are rounded as a decimal reader rounds.
        {"999999999999999", "999999999999999"},
        {"000000000000001", "1"},
        {"9007199254740993", "9007199254740992"},
        {"0000000000000012", "12"},
        {"123456789012345.5", "123456789012345.5"},
        {std::string(400, '9').c_str(), "inf"},
        {("0." + std::string(400, '0') + "1").c_str(), "0"},
    });
}

TEST(FormulaParse, PrecedenceAndAssociativity) {
    // From loosest to tightest: ||, &&, equality, comparison, sums, products, prefix operators,
    // and last the postfix forms. Operators of one level group from the left, so a - b - c is (a -
    // b) - c. There is no chained comparison: a < b < c compares the result of a < b with c.
    run({
        {"a || b || c", "(|| (|| a b) c)"},
        {"a || b && c", "(|| a (&& b c))"},
        {"a && b || c", "(|| (&& a b) c)"},
        {"a && b == c", "(&& a (== b c))"},
        {"a == b == c", "(== (== a b) c)"},
        {"a != b == c", "(== (!= a b) c)"},
        {"a == b < c", "(== a (< b c))"},
        {"a < b < c", "(< (< a b) c)"},
        {"a <= b >= c > d", "(> (>= (<= a b) c) d)"},
        {"a < b + c", "(< a (+ b c))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a - b + c", "(+ (- a b) c)"},
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"a / b * c % d", "(% (* (/ a b) c) d)"},
        {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
        {"-2 * 3", "(* (- 2) 3)"},
        {"!a && b", "(&& (! a) b)"},
        {"!!x", "(! (! x))"},
        {"--x", "(- (- x))"},
        {"- -x", "(- (- x))"},
        {"!-x.y", "(! (- (. x y)))"},
        {"a-1", "(- a 1)"},
    });
}

TEST(FormulaParse, Postfix) {
    // Calls, indexes and member names can follow any primary and wrap what stands to their left,
    // so the last link becomes the outermost node. After a point, true and null are plain member
    // names rather than literals.
    run({
        {"f(x)(y)", "(call (call f x) y)"},
        {"a.b(c)[0].d", "(. ([] (call (. a b) c) 0) d)"},
        {"x.true", "(. x true)"},
        {"x.null.False", "(. (. x null) False)"},
        {"file.hasTag('a', 'b')", "(call (. file hasTag) \"a\" \"b\")"},
        {"[1, 2][0]", "([] (list 1 2) 0)"},
        {"'abc'.length", "(. \"abc\" length)"},
        {"(a + b).c", "(. (+ a b) c)"},
        {"note[\"my key\"]", "([] note \"my key\")"},
        {"f(g(1), [2])", "(call f (call g 1) (list 2))"},
    });
}

TEST(FormulaParse, EveryMessage) {
    // Two stages produce these messages. A single = starts no token and is named as such, while {
    // is a token the grammar has no place for, so it is "unexpected" at the start but mere
    // leftover text after an expression. An unfinished list reports the missing comma once it has
    // an item, and an unexpected end before that. A character such as ≠ is quoted whole, not by
    // its first byte.
    run({
        // bad number
        {"1.2.3", "error: bad number"},
        // unclosed string, also when the last character is a backslash
        {"'abc", "error: unclosed string"},
        {"\"abc'", "error: unclosed string"},
        {"'abc\\", "error: unclosed string"},
        {"'abc\\'", "error: unclosed string"},
        // a character that starts no token
        {"a = 1", "error: unexpected '='"},
        {"a & b", "error: unexpected '&'"},
        {"a | b", "error: unexpected '|'"},
        {"#tag", "error: unexpected '#'"},
        {"a ≠ b", "error: unexpected '≠'"},
        {"+1", "error: unexpected '+'"},
        // a symbol where a primary is expected
        {")", "error: unexpected ')'"},
        {"* 2", "error: unexpected '*'"},
        {"== 1", "error: unexpected '=='"},
        {"[1,]", "error: unexpected ']'"},
        {"f(,)", "error: unexpected ','"},
        {"{a}", "error: unexpected '{'"},
        {"}", "error: unexpected '}'"},
        {"a {", "error: unexpected text after the expression"},
        // unexpected end, also for a blank text
        {"", "error: unexpected end"},
        {" \t\n", "error: unexpected end"},
        {"1 +", "error: unexpected end"},
        {"!", "error: unexpected end"},
        {"f(", "error: unexpected end"},
        {"[", "error: unexpected end"},
        // unclosed parenthesis and index
        {"(1", "error: expected ')'"},
        {"(1 2)", "error: expected ')'"},
        {"a[1", "error: expected ']'"},
        {"a[1, 2]", "error: expected ']'"},
        // argument lists
        {"f(1 2)", "error: expected ','"},
        {"f(1", "error: expected ','"},
        {"[1 2]", "error: expected ','"},
        {"[1", "error: expected ','"},
        // member names
        {"x.'y'", "error: expected a name after '.'"},
        {"x.3", "error: expected a name after '.'"},
        {"x.", "error: expected a name after '.'"},
        {"x.(y)", "error: expected a name after '.'"},
        // leftovers
        {"1 2", "error: unexpected text after the expression"},
        {"a b", "error: unexpected text after the expression"},
        {"(1))", "error: unexpected text after the expression"},
    });
}

TEST(FormulaParse, TokenizerFaultWinsWhereverItIs) {
    // The whole text must yield tokens before the grammar has its say. In ") 1.2.3" the bracket
    // comes first and is wrong too, yet the bad number is reported.
    run({
        {"1 2 #", "error: unexpected '#'"},
        {"(1 2 'x", "error: unclosed string"},
        {") 1.2.3", "error: bad number"},
        {"f(1 2) = 3", "error: unexpected '='"},
    });
}

// Recursion over a tree uses stack in proportion to its height, so both deep brackets and long
// chains have to be refused before they can exhaust it.
TEST(FormulaParse, NestingIsCapped) {
    // Repeats the opening part n times, then the inner text, then the closing part n times. Empty
    // inner and closing parts leave the brackets open, and the depth must still be what is
    // reported.
    const auto nested = [](const char* open, std::size_t n, const char* inner, const char* close) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += open;
        s += inner;
        for (std::size_t i = 0; i < n; ++i) s += close;
        return s;
    };
    // Builds chains such as a + 1 + 1, which hold no brackets but still grow the tree by one level
    // per link, since each link wraps everything before it.
    const auto chain = [](std::size_t n, const char* link) {
        std::string s = "a";
        for (std::size_t i = 0; i < n; ++i) s += link;
        return s;
    };
    const std::string deep = "error: formula is nested too deeply";
    struct Big {
        std::string text;
        bool refused;
    };
    // 200 levels must pass and 300 must fail. Round brackets count although they add no node: 300
    // of them around 1 are refused, even though the tree would be a single literal.
    const std::vector<Big> cases{
        {nested("(", 200, "1", ")"), false},   {nested("(", 300, "1", ")"), true},
        {nested("(", 100000, "1", ")"), true}, {nested("(", 1000000, "", ""), true},
        {nested("[", 200, "1", "]"), false},   {nested("[", 300, "1", "]"), true},
        {nested("f(", 300, "1", ")"), true},   {nested("a[", 300, "1", "]"), true},
        {nested("!", 200, "x", ""), false},    {nested("-", 100000, "x", ""), true},
        {chain(200, " + 1"), false},           {chain(100000, " + 1"), true},
        {chain(100000, ".b"), true},           {chain(100000, "(1)"), true},
        {chain(100000, "[0]"), true},
    };
    for (const Big& c : cases) {
        // Texts here reach a million characters, so a failure shows the first 20 and the size.
        SCOPED_TRACE(c.text.substr(0, 20) + "... of " + std::to_string(c.text.size()));
        auto e = expr::parse(c.text);
        if (c.refused) {
            ASSERT_FALSE(e);
            EXPECT_EQ("error: " + e.error().text(), deep);
        } else {
            ASSERT_TRUE(e) << e.error().text();
            // A leaf has height 1, so the chain of 200 additions has height 201 and the limit
            // cannot be set below that.
            EXPECT_LE(e->height(), expr::kMaxDepth);
            const expr::Expr copy = *e;  // copying walks the whole tree
            EXPECT_EQ(sexpr(copy), sexpr(*e));
        }
    }
    // A tokenizer fault after the nesting still wins.
    EXPECT_EQ(outcome(nested("(", 100000, "", "") + "#"), "error: unexpected '#'");
}

TEST(FormulaParse, CopyOwnsItsTree) {
    expr::Expr copy = *expr::parse("1");
    {
        const auto original = expr::parse("f(a.b, [1, -2])[0] + 'x'");
        ASSERT_TRUE(original);
        // The copy replaces a one-node tree, and the original is destroyed at the end of this
        // block. Sharing nodes between the two would leave the checks below reading freed memory.
        copy = *original;
    }
    EXPECT_EQ(sexpr(copy), "(+ ([] (call f (. a b) (list 1 (- 2))) 0) \"x\")");
    // The longest path runs through +, the index, the call, the list, the minus and the literal 2:
    // six nodes. The height has to follow the assignment, as it was 1 before.
    EXPECT_EQ(copy.height(), 6u);
}

TEST(FormulaTokens, KindsAndSymbols) {
    // Mostly without spaces, so the tokenizer must take the longest symbol it can: <= is one
    // token, not < and a leftover =.
    auto toks = expr::tokenize("a.b<=3.5 'x'!=[$y]&&{}||_");
    ASSERT_TRUE(toks) << toks.error().text();
    std::string seen;
    for (const auto& t : *toks) {
        switch (t.kind) {
            case expr::Tok::Kind::Number:
                // std::to_string writes six decimals, hence 3.500000 in the expected text.
                seen += "N" + std::to_string(t.number);
                break;
            case expr::Tok::Kind::String:
                seen += "S" + t.text;
                break;
            case expr::Tok::Kind::Name:
                seen += "I" + t.text;
                break;
            case expr::Tok::Kind::Symbol:
                seen += "Y" + std::string(t.symbol);
                break;
        }
        seen += " ";
    }
    EXPECT_EQ(seen, "Ia Y. Ib Y<= N3.500000 Sx Y!= Y[ I$y Y] Y&& Y{ Y} Y|| I_ ");
}

}  // namespace parse_test
