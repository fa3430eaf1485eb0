/*
 * Cuts markup into nodes with a scanner that accepts whatever it is given, then builds the pretty
 * form and the highlight tokens from those nodes. Each node starts where the one before ended, so
 * together they cover the text. The form and the tokens are two separate walks over the same kind
 * of list and share no state. No stack of open elements is kept: the indent is a plain counter and
 * the names of start and end tags are not compared, so unbalanced input still gets a form.
 */
#include "ostrel_content/xml/format.hpp"

#include "ostrel_content/text/budget.hpp"
#include "ostrel_content/text/chars.hpp"

namespace ostrel_content::xml {
namespace {

// The end of a tag that starts at `i`: after the first ">" outside quotes, or the end of the text.
std::size_t tag_end(std::string_view t, std::size_t i) {
    // Holds the quote character that is open, so a ">" or the other kind of quote inside an
    // attribute value does not end anything.
    char quote = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return t.size();
}

// The position just past `close`, or the size when it is missing, so an unclosed section takes in
// the rest of the text.
std::size_t through(std::string_view t, std::size_t from, std::string_view close) {
    const std::size_t at = t.find(close, from);
    return at == std::string_view::npos ? t.size() : at + close.size();
}

// Bytes from 0x80 up count, so names in other scripts need no decoding. A blank or a digit does
// not, which leaves the "<" of "a < 3" as text.
bool starts_name(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_' || c >= 0x80;
}

// One node starting at `i` (< size): its end and kind.
std::pair<std::size_t, Node> node_at(std::string_view t, std::size_t i) {
    const std::string_view rest = t.substr(i);
    if (rest.size() >= 4 && rest.starts_with("<!--")) return {through(t, i + 4, "-->"), Node::Comment};
    if (rest.size() >= 9 && rest.starts_with("<![CDATA[")) return {through(t, i + 9, "]]>"), Node::Cdata};
    if (rest.starts_with("<?")) return {through(t, i + 2, "?>"), Node::Decl};
    if (rest.starts_with("<!")) {
        // A DOCTYPE may hold further declarations between brackets; the depth keeps their ">" from
        // ending the outer one. A surplus "]" leaves the depth at 0.
        std::size_t depth = 0;
        for (std::size_t j = i + 2; j < t.size(); ++j) {
            const char c = t[j];
            if (c == '[') {
                ++depth;
            } else if (c == ']') {
                if (depth > 0) --depth;
            } else if (c == '>' && depth == 0) {
                return {j + 1, Node::Decl};
            }
        }
        return {t.size(), Node::Decl};
    }
    if (rest.starts_with("</")) return {tag_end(t, i + 2), Node::End};
    if (rest.size() >= 2 && rest[0] == '<' && starts_name(static_cast<unsigned char>(rest[1]))) {
        const std::size_t end = tag_end(t, i + 1);
        // Decided by the last two bytes alone. A tag that runs into the end of the text without
        // its ">" counts as a start tag.
        const bool empty = end - i >= 2 && t[end - 2] == '/' && t[end - 1] == '>';
        return {end, empty ? Node::Empty : Node::Start};
    }
    // The search begins one byte on because t[i] may itself be a stray "<". This also makes the
    // node at least one byte long, without which the loop in `nodes` would not move forward.
    const std::size_t lt = t.find('<', i + 1);
    return {lt == std::string_view::npos ? t.size() : lt, Node::Text};
}

bool is_blank(std::string_view s) {
    return text::leading_white(s) == s.size();
}

}  // namespace

std::vector<Piece> nodes(std::string_view text) {
    std::vector<Piece> out;
    out.reserve(text.size() / 16);
    std::size_t i = 0;
    while (i < text.size()) {
        auto [end, node] = node_at(text, i);
        // "a < 3" comes as two text nodes, split before the stray "<"; they are joined so that
        // callers see one run.
        if (node == Node::Text && !out.empty() && out.back().node == Node::Text) {
            out.back().end = end;
        } else {
            out.push_back({i, end, node});
        }
        i = end;
    }
    return out;
}

std::string format(std::string_view text) {
    std::vector<Piece> all = nodes(text);
    std::vector<Piece> kept;
    kept.reserve(all.size());
    for (const Piece& p : all) {
        // Blank runs between tags are the old indentation and would mix with the new. An element
        // that holds only blanks is thereby written as if it held nothing.
        if (p.node != Node::Text || !is_blank(text.substr(p.start, p.end - p.start))) kept.push_back(p);
    }
    const std::size_t budget = text::pretty_budget(text.size());
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t depth = 0;
    auto body = [&](const Piece& p) { return text.substr(p.start, p.end - p.start); };
    // Reads `depth` at the moment of the call, so a start tag raises it after its own line and an
    // end tag lowers it before.
    auto line = [&](std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        out.append(2 * depth, ' ');
        out.append(a);
        out.append(b);
        out.append(c);
        out.push_back('\n');
    };
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const Piece& p = kept[k];
        const Node next = k + 1 < kept.size() ? kept[k + 1].node : Node::Start;
        switch (p.node) {
            case Node::Start: {
                // The end tag is consumed together with its start tag, so `depth` stays as it is;
                // the same holds for the three-piece case below.
                if (k + 1 < kept.size() && next == Node::End) {
                    line(body(p), body(kept[k + 1]));
                    ++k;
                    break;
                }
                if (k + 2 < kept.size() && (next == Node::Text || next == Node::Cdata) &&
                    kept[k + 2].node == Node::End) {
                    // Trimming cannot reach inside a CDATA section, whose own marks stand at both
                    // ends. Text that still holds a LF after trimming takes the ordinary way, with
                    // its lines one level deeper.
                    const std::string_view middle = text::trim(body(kept[k + 1]));
                    if (middle.find('\n') == std::string_view::npos) {
                        line(body(p), middle, body(kept[k + 2]));
                        k += 2;
                        break;
                    }
                }
                line(body(p));
                ++depth;
                break;
            }
            case Node::End:
                // Surplus end tags stay at the margin; the unsigned depth would otherwise wrap
                // round to a huge indent.
                if (depth > 0) --depth;
                line(body(p));
                break;
            case Node::Text: {
                std::string_view rest = body(p);
                // Each line gets the current indent in place of its own, and blank lines are
                // dropped.
                while (!rest.empty()) {
                    const std::size_t lf = rest.find('\n');
                    std::string_view one = rest.substr(0, lf);
                    rest = lf == std::string_view::npos ? std::string_view{} : rest.substr(lf + 1);
                    if (one.ends_with('\r')) one.remove_suffix(1);
                    one = text::trim(one);
                    if (!one.empty()) line(one);
                }
                break;
            }
            case Node::Empty:
            case Node::Cdata:
            case Node::Comment:
            case Node::Decl:
                line(body(p));
                break;
        }
        // Nested start tags cost about the square of their number: 10,000 of 3 bytes would need
        // some 100 MB of indent. Their budget is 16 * 30,000 + 1,048,576 = 1,528,576 bytes, so the
        // loop stops near the 1,235th tag.
        if (out.size() > budget) return std::string(text);
    }
    // Empty or all-blank input has written no line, and the result must still end with a LF.
    if (out.empty()) out.push_back('\n');
    return out;
}

// Tokens come out in text order and do not overlap. Bytes without a token, such as blanks, "=" and
// the angle brackets of tags, are simply left uncovered.
std::vector<code::Span> spans(std::string_view text) {
    using code::Token;
    std::vector<code::Span> out;
    auto is_skip = [](char c) {
        return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '/' || c == '=' ||
               c == '>';
    };
    auto is_blank_byte = [](char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; };
    for (const Piece& p : nodes(text)) {
        switch (p.node) {
            case Node::Cdata:
                out.push_back({p.start, p.end, Token::Str});
                break;
            case Node::Comment:
                out.push_back({p.start, p.end, Token::Comment});
                break;
            case Node::Decl:
                out.push_back({p.start, p.end, Token::Meta});
                break;
            case Node::Start:
            case Node::End:
            case Node::Empty: {
                std::size_t i = p.start + (p.node == Node::End ? 2 : 1);
                const std::size_t name = i;
                while (i < p.end && !is_skip(text[i])) ++i;
                if (i > name) out.push_back({name, i, Token::Keyword});
                char last = text[i - 1];  // the nearest non-blank byte so far
                while (i < p.end) {
                    const char c = text[i];
                    if (is_skip(c)) {
                        if (!is_blank_byte(c)) last = c;
                        ++i;
                    } else if (c == '"' || c == '\'') {
                        // Cutting the view at the end of the tag keeps the search inside it while
                        // positions still count from the start of the text. A quote without its
                        // partner colours the rest of the tag.
                        const std::size_t close = text.substr(0, p.end).find(c, i + 1);
                        const std::size_t end = close == std::string_view::npos ? p.end : close + 1;
                        out.push_back({i, end, Token::Str});
                        last = text[end - 1];
                        i = end;
                    } else {
                        const std::size_t start = i;
                        while (i < p.end && !is_skip(text[i]) && text[i] != '"' && text[i] != '\'') ++i;
                        // A word is a value when the nearest non-blank byte before it is "=". In
                        // "a = b" the blanks leave `last` alone, so b is a value; in "a b" it is
                        // the last byte of a, so b is a key.
                        out.push_back({start, i, last == '=' ? Token::Str : Token::Key});
                        last = text[i - 1];
                    }
                }
                break;
            }
            case Node::Text: {
                std::size_t i = p.start;
                while (i < p.end) {
                    const std::size_t amp = text.substr(0, p.end).find('&', i);
                    if (amp == std::string_view::npos) break;
                    // A reference is at most 12 bytes, ampersand and semicolon included.
                    const std::string_view window = text.substr(amp, std::min<std::size_t>(12, p.end - amp));
                    const std::size_t semi = window.find(';');
                    bool ok = semi != std::string_view::npos;
                    // White space before the semicolon means a plain ampersand, as in "R & D;".
                    // Whole characters are stepped over so that Unicode spaces count too.
                    for (std::size_t j = 1; ok && j < semi;) {
                        text::Char ch = text::char_at(window, j);
                        ok = !(ch.valid && text::is_white_space(ch.cp));
                        j += ch.len;
                    }
                    if (ok) {
                        out.push_back({amp, amp + semi + 1, Token::Number});
                        i = amp + semi + 1;
                    } else {
                        // Moves past the ampersand only, since a real reference may start within
                        // the same window, as in "& &lt;".
                        i = amp + 1;
                    }
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace ostrel_content::xml
