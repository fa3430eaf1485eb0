/*
 * Turns TeX-like math source into plain Unicode text. `to_text` decodes the UTF-8 into code
 * points, runs `convert` over them and encodes the result again. `convert` walks the text once,
 * looking up commands in a fixed table and cutting out arguments with `arg_at`; most arguments go
 * back through `converted`, which counts the nesting depth. Input it does not recognise is kept in
 * a readable form instead of being reported as an error.
 */
#include "ostrel_core/mathtext/mathtext.hpp"

#include <array>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::mathtext {
namespace {

// `command` is the name without its backslash. `text` can be several characters, as for `quad`, or
// empty, as for `!`, which makes the command vanish.
struct Row {
    std::u32string_view command;
    std::u32string_view text;
};

// Searched in order; the first exact match wins. The "mathbb{X}" rows are reached only through \mathbb.
constexpr std::array<Row, 106> commands{{
    {U"alpha", U"α"},
    {U"beta", U"β"},
    {U"gamma", U"γ"},
    {U"delta", U"δ"},
    {U"epsilon", U"ε"},
    {U"varepsilon", U"ε"},
    {U"zeta", U"ζ"},
    {U"eta", U"η"},
    {U"theta", U"θ"},
    {U"vartheta", U"ϑ"},
    {U"iota", U"ι"},
    {U"kappa", U"κ"},
    {U"lambda", U"λ"},
    {U"mu", U"μ"},
    {U"nu", U"ν"},
    {U"xi", U"ξ"},
    {U"pi", U"π"},
    {U"rho", U"ρ"},
    {U"sigma", U"σ"},
    {U"tau", U"τ"},
    {U"upsilon", U"υ"},
    {U"phi", U"φ"},
    {U"varphi", U"φ"},
    {U"chi", U"χ"},
    {U"psi", U"ψ"},
    {U"omega", U"ω"},
    {U"Gamma", U"Γ"},
    {U"Delta", U"Δ"},
    {U"Theta", U"Θ"},
    {U"Lambda", U"Λ"},
    {U"Xi", U"Ξ"},
    {U"Pi", U"Π"},
    {U"Sigma", U"Σ"},
    {U"Phi", U"Φ"},
    {U"Psi", U"Ψ"},
    {U"Omega", U"Ω"},
    {U"sum", U"∑"},
    {U"prod", U"∏"},
    {U"int", U"∫"},
    {U"iint", U"∬"},
    {U"oint", U"∮"},
    {U"infty", U"∞"},
    {U"partial", U"∂"},
    {U"nabla", U"∇"},
    {U"pm", U"±"},
    {U"mp", U"∓"},
    {U"times", U"×"},
    {U"div", U"÷"},
    {U"cdot", U"·"},
    {U"cdots", U"⋯"},
    {U"ldots", U"…"},
    {U"dots", U"…"},
    {U"leq", U"≤"},
    {U"le", U"≤"},
    {U"geq", U"≥"},
    {U"ge", U"≥"},
    {U"neq", U"≠"},
    {U"ne", U"≠"},
    {U"approx", U"≈"},
    {U"equiv", U"≡"},
    {U"sim", U"∼"},
    {U"propto", U"∝"},
    {U"to", U"→"},
    {U"rightarrow", U"→"},
    {U"leftarrow", U"←"},
    {U"Rightarrow", U"⇒"},
    {U"Leftarrow", U"⇐"},
    {U"leftrightarrow", U"↔"},
    {U"Leftrightarrow", U"⇔"},
    {U"mapsto", U"↦"},
    {U"in", U"∈"},
    {U"notin", U"∉"},
    {U"subset", U"⊂"},
    {U"subseteq", U"⊆"},
    {U"supset", U"⊃"},
    {U"cup", U"∪"},
    {U"cap", U"∩"},
    {U"emptyset", U"∅"},
    {U"varnothing", U"∅"},
    {U"forall", U"∀"},
    {U"exists", U"∃"},
    {U"neg", U"¬"},
    {U"land", U"∧"},
    {U"lor", U"∨"},
    {U"wedge", U"∧"},
    {U"vee", U"∨"},
    {U"circ", U"∘"},
    {U"degree", U"°"},
    {U"mathbb{R}", U"ℝ"},
    {U"mathbb{N}", U"ℕ"},
    {U"mathbb{Z}", U"ℤ"},
    {U"mathbb{Q}", U"ℚ"},
    {U"mathbb{C}", U"ℂ"},
    {U"langle", U"⟨"},
    {U"rangle", U"⟩"},
    {U"quad", U"  "},
    {U"qquad", U"    "},
    {U",", U" "},
    {U";", U" "},
    {U"!", U""},
    {U" ", U" "},
    {U"{", U"{"},
    {U"}", U"}"},
    {U"%", U"%"},
    {U"$", U"$"},
    {U"&", U"&"},
}};

// The array's size is fixed, so a size larger than the number of rows would leave empty rows at
// the end; too many rows already fail to compile. Adding a row means raising the size as well.
static_assert(!commands.back().command.empty(), "every row of the command table is filled");

// Compares whole names, so `\leq` is not taken for the shorter `le`. A null result leaves the
// fallback to the caller.
const Row* find_row(std::u32string_view command) {
    for (const auto& row : commands) {
        if (row.command == command) return &row;
    }
    return nullptr;
}

// Deeper arguments are copied unconverted: nesting costs a copy and a stack frame per level, and
// hostile text can nest by the thousand.
constexpr int max_depth = 64;

// Returns 0 when the table has no raised form, which makes the caller write the whole script out
// with `^` instead.
char32_t superscript(char32_t c) {
    // The raised 1, 2 and 3 lie apart from the other digits in Unicode, so the digits need a
    // table; the lowered ones are contiguous and can be computed.
    static constexpr char32_t digits[] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                          0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    if (c >= '0' && c <= '9') return digits[c - '0'];
    switch (c) {
        case '+':
            return 0x207A;
        case '-':
            return 0x207B;
        case '=':
            return 0x207C;
        case '(':
            return 0x207D;
        case ')':
            return 0x207E;
        case '\'':
            return 0x2032;
        case '*':
            // Mapped to itself so that it counts as having a raised form: `x^*` becomes `x*`, not
            // `x^*`.
            return '*';
        case 'T':
            return 0x1D40;
        case 'a':
            return 0x1D43;
        case 'b':
            return 0x1D47;
        case 'c':
            return 0x1D9C;
        case 'd':
            return 0x1D48;
        case 'e':
            return 0x1D49;
        case 'i':
            return 0x2071;
        case 'k':
            return 0x1D4F;
        case 'm':
            return 0x1D50;
        case 'n':
            return 0x207F;
        case 't':
            return 0x1D57;
        case 'x':
            return 0x02E3;
        case 'y':
            return 0x02B8;
        default:
            return 0;
    }
}

// Same contract as `superscript`, but the two cover different letters: `j` has only a lowered form
// here, and `b` only a raised one.
char32_t subscript(char32_t c) {
    if (c >= '0' && c <= '9') return 0x2080 + (c - '0');
    switch (c) {
        case '+':
            return 0x208A;
        case '-':
            return 0x208B;
        case '=':
            return 0x208C;
        case '(':
            return 0x208D;
        case ')':
            return 0x208E;
        case 'a':
            return 0x2090;
        case 'e':
            return 0x2091;
        case 'i':
            return 0x1D62;
        case 'j':
            return 0x2C7C;
        case 'k':
            return 0x2096;
        case 'm':
            return 0x2098;
        case 'n':
            return 0x2099;
        case 'o':
            return 0x2092;
        case 'p':
            return 0x209A;
        case 'r':
            return 0x1D63;
        case 's':
            return 0x209B;
        case 't':
            return 0x209C;
        case 'x':
            return 0x2093;
        default:
            return 0;
    }
}

bool name_char(char32_t c) {
    return text::is_alphabetic(c);
}

// Returns `from` itself when no letter stands there; both callers test for that to recognise
// one-character commands such as `\,`.
std::size_t name_end(std::u32string_view s, std::size_t from) {
    while (from < s.size() && name_char(s[from])) ++from;
    return from;
}

// `text` is a view into the string that was scanned, without the outer braces, and `next` is where
// scanning goes on after the argument.
struct Arg {
    std::u32string_view text;
    std::size_t next;
};

// Takes one argument: a command with its backslash, a braced group, or else a single character, so
// `x^12` raises only the 1. At the end of the text it returns an empty argument and leaves the
// position where it was, so a command with missing arguments still converts.
Arg arg_at(std::u32string_view s, std::size_t pos) {
    if (pos >= s.size()) return {{}, pos};
    if (s[pos] == '\\') {
        auto end = name_end(s, pos + 1);
        if (end == pos + 1 && end < s.size()) ++end;
        return {s.substr(pos, end - pos), end};
    }
    if (s[pos] == '{') {
        // Counts nested braces so that the group ends at its own partner: `{a{b}c}d` gives `a{b}c`
        // and goes on at index 7, the `d`.
        std::size_t depth = 1;
        for (std::size_t i = pos + 1; i < s.size(); ++i) {
            if (s[i] == '{') {
                ++depth;
            } else if (s[i] == '}' && --depth == 0) {
                return {s.substr(pos + 1, i - pos - 1), i + 1};
            }
        }
        // A group that is never closed takes the rest of the text.
        return {s.substr(pos + 1), s.size()};
    }
    return {s.substr(pos, 1), pos + 1};
}

void convert(std::u32string_view s, int depth, std::u32string& out);

// The depth check sits here because nested conversion passes through this function. The top level
// is depth 0, so arguments down to depth 64 are converted and one at depth 65 is copied as it
// stands, commands included.
std::u32string converted(std::u32string_view s, int depth) {
    if (depth > max_depth) return std::u32string(s);
    std::u32string out;
    convert(s, depth, out);
    return out;
}

// Parentheses keep a longer operand together once the braces are gone: `\frac{a+b}{2}` becomes
// `(a+b)⁄2`. The size is that of the converted text, so `\alpha`, a single `α`, gets none.
void append_wrapped(std::u32string& out, const std::u32string& text) {
    if (text.size() >= 2) {
        out += U'(';
        out += text;
        out += U')';
    } else {
        out += text;
    }
}

// Appends to `out` and never clears it. Every branch moves `i` past what it consumed, which is
// what ends the loop.
void convert(std::u32string_view s, int depth, std::u32string& out) {
    std::size_t i = 0;
    while (i < s.size()) {
        const char32_t c = s[i];
        if (c == '\\') {
            auto end = name_end(s, i + 1);
            if (end == i + 1) {
                if (end >= s.size()) return;  // a backslash at the very end vanishes
                // A command without letters is the single character after the backslash, so `\,`
                // and `\{` are looked up under `,` and `{`.
                ++end;
            }
            const auto name = s.substr(i + 1, end - i - 1);
            i = end;
            if (name == U"frac" || name == U"dfrac" || name == U"tfrac") {
                const auto num = arg_at(s, i);
                // The denominator is read from where the numerator ended, so the order of these
                // two calls matters.
                const auto den = arg_at(s, num.next);
                i = den.next;
                append_wrapped(out, converted(num.text, depth + 1));
                out += U'\u2044';
                append_wrapped(out, converted(den.text, depth + 1));
            } else if (name == U"sqrt") {
                const auto arg = arg_at(s, i);
                i = arg.next;
                out += U'√';
                append_wrapped(out, converted(arg.text, depth + 1));
            } else if (name == U"text") {
                const auto arg = arg_at(s, i);
                i = arg.next;
                // Copied without conversion, so `_` and `^` inside `\text{...}` stay literal.
                out += arg.text;
            } else if (name == U"mathrm" || name == U"mathbf" || name == U"mathit" || name == U"mathsf" ||
                       name == U"textbf" || name == U"operatorname") {
                const auto arg = arg_at(s, i);
                i = arg.next;
                out += converted(arg.text, depth + 1);
            } else if (name == U"mathbb") {
                const auto arg = arg_at(s, i);
                i = arg.next;
                // Rebuilds the table's key with its braces: `\mathbb{R}` looks up `mathbb{R}` and
                // yields `ℝ`. A letter without a row comes out as plain text.
                std::u32string key = U"mathbb{";
                key += arg.text;
                key += U'}';
                const auto* row = find_row(key);
                out += row ? row->text : arg.text;
            } else if (name == U"big" || name == U"Big" || name == U"left" || name == U"right" ||
                       name == U"limits" || name == U"displaystyle") {
                // Sizing and spacing hints draw nothing in plain text.
            } else if (const auto* row = find_row(name)) {
                out += row->text;
            } else {
                // An unknown command keeps its name without the backslash, so `\sin` reads `sin`.
                out += name;
            }
        } else if (c == '^' || c == '_') {
            const auto arg = arg_at(s, i + 1);
            i = arg.next;
            // Converted before mapping, so the script tables see final characters and not command
            // names.
            const auto text = converted(arg.text, depth + 1);
            std::u32string mapped;
            mapped.reserve(text.size());
            for (const char32_t t : text) {
                const char32_t m = c == '^' ? superscript(t) : subscript(t);
                // One character without a script form gives up the whole script, as a half-raised
                // one would misread. `x^{10}` becomes `x¹⁰`, but `x^{2q}` stops at `q` and is
                // written `x^(2q)`.
                if (m == 0) break;
                mapped += m;
            }
            // Equal sizes mean every character was mapped; an empty argument passes too and adds
            // nothing, not even the `^` or `_`.
            if (mapped.size() == text.size()) {
                out += mapped;
            } else {
                out += c;
                if (text.size() > 1) {
                    out += U'(';
                    out += text;
                    out += U')';
                } else {
                    out += text;
                }
            }
        } else {
            // Bare braces only group, so they are dropped; escaped ones were already handled as
            // commands above.
            if (c != '{' && c != '}') out += c;
            ++i;
        }
    }
}

}  // namespace

// Gives callers the same argument rules as `convert`. The text is copied, so it does not depend on
// `chars` staying alive, and its commands are left unconverted.
std::pair<std::u32string, std::size_t> group(std::u32string_view chars, std::size_t pos) {
    const auto arg = arg_at(chars, pos);
    return {std::u32string(arg.text), arg.next};
}

// Works on code points so that one index is one whole character, which the single-character
// arguments and the size checks in `convert` rely on.
std::string to_text(std::string_view source) {
    std::u32string chars;
    chars.reserve(source.size());
    for (std::size_t i = 0; i < source.size();) {
        const auto d = text::decode_at(source, i);
        chars += d.cp;
        i += d.len;
    }
    std::u32string out;
    convert(chars, 0, out);
    std::string text;
    text.reserve(out.size());
    for (const char32_t c : out) text::append_utf8(text, c);
    return text;
}

}  // namespace ostrel_core::mathtext
