/*
 * Scans YAML text one line at a time and returns the byte ranges to highlight, in ascending order.
 * Each line is cut into a Piece, which keeps its offset in the whole text while the front is
 * peeled away: indentation, then list dashes, then the key. A trailing comment is split off before
 * that, so later steps never see its colons or quotes, and its token is pushed last. What remains
 * goes to `value_tokens`, whose result tells the line loop whether the following deeper lines
 * belong to a block scalar. That block state is the only syntax carried from one line to the next.
 */
#include "ostrel_content/yaml/spans.hpp"

#include <array>
#include <optional>

#include "ostrel_content/text/chars.hpp"

namespace ostrel_content::yaml {
namespace {

using code::Span;
using code::Token;

// Tests single bytes only; no byte of a multi-byte UTF-8 character can match.
bool is_gap(char c) {
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// A piece of the text: its bytes and where they start in the whole text.
struct Piece {
    std::string_view s;
    std::size_t at;

    // `at` must advance with `s`, since tokens are built from it; `n` may not exceed the size of
    // `s`.
    void drop_front(std::size_t n) {
        s.remove_prefix(n);
        at += n;
    }
    void trim() {
        drop_front(text::leading_white(s));
        s = text::trim_end(s);
    }
    std::size_t end() const { return at + s.size(); }
};

// Compared with the whole value and case-sensitive: "true" matches, "true story" and "Yes" do not.
constexpr std::array<std::string_view, 14> kKeywords{
    "~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE", "yes", "no", "on", "off"};

// Judges by look, not by value: after an optional sign comes a digit or a dot, then any mix of the
// allowed characters with at least one digit. So "0x1F" and "2024-01-02" pass, while "-" and "."
// do not.
bool is_number(std::string_view v) {
    std::size_t i = 0;
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) i = 1;
    if (i >= v.size()) return false;
    if (!((v[i] >= '0' && v[i] <= '9') || v[i] == '.')) return false;
    bool digit = false;
    for (; i < v.size(); ++i) {
        const char c = v[i];
        const bool d = c >= '0' && c <= '9';
        digit = digit || d;
        const bool ok = d || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '+' || c == '-' ||
                        c == '.' || c == '_' || c == 'x' || c == 'o';
        if (!ok) return false;
    }
    return digit;
}

// Where a comment starts in the rest of a line, if anywhere.
std::optional<std::size_t> comment_at(std::string_view r) {
    char quote = 0;
    std::size_t i = 0;
    if (!r.empty() && (r[0] == '"' || r[0] == '\'')) {
        quote = r[0];
        i = 1;
    }
    for (; i < r.size(); ++i) {
        const char c = r[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        // A "#" needs a gap before it or the start of the text, so "a#b" holds no comment.
        if (c == '#' && (i == 0 || is_gap(r[i - 1]))) return i;
        // A quote opens only after a separator, so an apostrophe inside a word hides nothing: in
        // "it's # x" the comment is still found at 5.
        if ((c == '"' || c == '\'') && i > 0) {
            const char p = r[i - 1];
            if (p == '\t' || p == ' ' || p == ',' || p == '-' || p == ':' || p == '[' || p == '{') quote = c;
        }
    }
    return std::nullopt;
}

// The colon that ends a key in the rest of a line, if any.
std::optional<std::size_t> key_colon(std::string_view r) {
    if (r.size() < 2) return std::nullopt;
    // Starting at 1 leaves a leading colon to the caller. For a quoted key the search starts at
    // the closing quote, so colons inside the quotes do not count.
    std::size_t from = 1;
    if (r[0] == '"' || r[0] == '\'') {
        const std::size_t close = r.find(r[0], 1);
        if (close == std::string_view::npos) return std::nullopt;
        from = close;
    }
    for (std::size_t i = from; i < r.size(); ++i) {
        if (r[i] == ':' && (i + 1 == r.size() || is_gap(r[i + 1]))) return i;
    }
    return std::nullopt;
}

// The quoted strings of a value.
void quoted_strings(Piece v, std::vector<Span>& out) {
    const std::string_view s = v.s;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const bool opens =
            (c == '"' || c == '\'') && (i == 0 || s[i - 1] == '\t' || s[i - 1] == ' ' || s[i - 1] == ',' ||
                                        s[i - 1] == ':' || s[i - 1] == '[' || s[i - 1] == '{');
        if (!opens) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // Stays at the end of the value when no closing quote turns up, so an unterminated string
        // takes the rest. It also bounds the token when a final backslash moves `j` past the end.
        std::size_t end = s.size();
        while (j < s.size()) {
            if (c == '"' && s[j] == '\\') {
                j += 2;
            } else if (s[j] == c) {
                // A doubled single quote is an escaped one, so 'it''s' is one token and not two.
                if (c == '\'' && j + 1 < s.size() && s[j + 1] == '\'') {
                    j += 2;
                    continue;
                }
                end = j + 1;
                break;
            } else {
                ++j;
            }
        }
        out.push_back({v.at + i, v.at + end, Token::Str});
        i = end;
    }
}

// The value of a line once its key is gone: block scalar indicator, anchors, aliases and tags, then the
// value as a whole. Gives whether a block scalar opens.
bool value_tokens(Piece v, std::vector<Span>& out) {
    v.trim();
    if (v.s.empty()) return false;
    // Only signs and digits may follow the indicator: "|", ">-" and "|2+" open a block, while "|x"
    // goes on as an ordinary value.
    if (v.s[0] == '|' || v.s[0] == '>') {
        bool indicator = true;
        for (char c : v.s.substr(1))
            indicator = indicator && (c == '+' || c == '-' || (c >= '0' && c <= '9'));
        if (indicator) return true;
    }
    // Takes any number of leading markers, each up to the next white space: "!!str 12" gives a
    // Meta token and leaves "12" to be classed as a number. Stepping by decoded characters keeps
    // the cut on a character boundary.
    while (true) {
        v.drop_front(text::leading_white(v.s));
        if (v.s.empty() || (v.s[0] != '&' && v.s[0] != '*' && v.s[0] != '!')) break;
        std::size_t i = 0;
        while (i < v.s.size()) {
            text::Char ch = text::char_at(v.s, i);
            if (ch.valid && text::is_white_space(ch.cp)) break;
            i += ch.len;
        }
        out.push_back({v.at, v.at + i, Token::Meta});
        v.drop_front(i);
    }
    v.trim();
    if (v.s.empty()) return false;
    for (std::string_view k : kKeywords) {
        if (v.s == k) {
            out.push_back({v.at, v.end(), Token::Keyword});
            return false;
        }
    }
    if (is_number(v.s) || v.s == ".inf" || v.s == ".nan" || v.s == "-.inf") {
        out.push_back({v.at, v.end(), Token::Number});
        return false;
    }
    quoted_strings(v, out);
    return false;
}

}  // namespace

std::vector<Span> spans(std::string_view text) {
    std::vector<Span> out;
    bool block = false;
    std::size_t block_indent = 0;
    std::size_t start = 0;
    // Uses `<=` so that the empty piece after a final LF, or an empty text, still gets its pass.
    // Without a further LF, `next` is one past the size, which ends the loop.
    while (start <= text.size()) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t next = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
        std::string_view line = text.substr(start, (lf == std::string_view::npos ? text.size() : lf) - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::size_t indent = text::leading_white(line);
        const std::size_t line_end = start + line.size();
        Piece rest{line.substr(indent), start + indent};
        start = next;

        // Comes before all other checks, since "#", "---" or a colon inside a block scalar is
        // plain content. Blank lines leave the block open; the first line indented no deeper than
        // its opener closes it and is then scanned normally. In "k: |\n  a\nb: 1" the second line
        // is a string and the third has a key.
        if (block) {
            if (rest.s.empty()) continue;
            if (indent > block_indent) {
                out.push_back({rest.at, line_end, Token::Str});
                continue;
            }
            block = false;
        }
        if (rest.s.empty()) continue;
        const std::string_view trimmed = text::trim_end(rest.s);
        if (trimmed == "---" || trimmed == "..." || rest.s[0] == '%') {
            out.push_back({rest.at, line_end, Token::Meta});
            continue;
        }
        std::optional<Span> comment;
        // In "- a: 1 # x" the comment is found at 7 and cut off, the dash is dropped, and the
        // tokens come out as Key 2..3, Number 5..6, Comment 7..10.
        if (auto hash = comment_at(rest.s)) {
            comment = Span{rest.at + *hash, line_end, Token::Comment};
            rest.s = rest.s.substr(0, *hash);
        }
        // Nested list items may share a line, so "- - a" loses both dashes.
        while (rest.s.starts_with("- ")) {
            rest.drop_front(2);
            rest.drop_front(text::leading_white(rest.s));
        }
        if (text::trim_end(rest.s) == "-") rest.s = {};
        // Without this branch "{a: 1}" would give a key "{a". As it is, only the quoted strings
        // inside a flow collection get tokens.
        if (!rest.s.empty() && (rest.s[0] == '{' || rest.s[0] == '[')) {
            // A flow collection has no key.
        } else if (!rest.s.empty() && rest.s[0] == ':' && (rest.s.size() == 1 || is_gap(rest.s[1]))) {
            rest.drop_front(1);
        } else if (auto colon = key_colon(rest.s)) {
            out.push_back({rest.at, rest.at + *colon, Token::Key});
            rest.drop_front(*colon + 1);
        }
        if (value_tokens(rest, out)) {
            block = true;
            block_indent = indent;
        }
        // Within a line the comment comes last, so pushing it now keeps the list sorted.
        if (comment) out.push_back(*comment);
    }
    return out;
}

}  // namespace ostrel_content::yaml
