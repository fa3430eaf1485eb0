#include "ostrel_script/highlight/highlight.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_script/highlight/tokens.hpp"

namespace ostrel_script::highlight {

namespace {

bool keyword(std::string_view name) {
    // In byte order, for a binary search.
    static constexpr std::array<std::string_view, 35> words{
        "False", "None",     "True",  "and",    "as",   "assert", "async",  "await",    "break",
        "class", "continue", "def",   "del",    "elif", "else",   "except", "finally",  "for",
        "from",  "global",   "if",    "import", "in",   "is",     "lambda", "nonlocal", "not",
        "or",    "pass",     "raise", "return", "try",  "while",  "with",   "yield"};
    if (name.size() < 2 || name.size() > 8) return false;
    return std::binary_search(words.begin(), words.end(), name);
}

// For each token, whether its logical line holds a ":" outside brackets: with what follows it, what makes
// a `match` or `case` at a statement's start a keyword (its block may follow on the same line, as in
// "case _: pass").
std::vector<bool> lines_with_colon(std::string_view text, const std::vector<Token>& tokens) {
    std::vector<bool> colon(tokens.size(), false);
    std::size_t line_begin = 0;
    int depth = 0;
    bool has_colon = false;
    auto close_line = [&](std::size_t end) {
        for (std::size_t j = line_begin; j < end; ++j) colon[j] = has_colon;
        line_begin = end;
        has_colon = false;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.kind == Tok::Newline) {
            close_line(i + 1);
            depth = 0;
            continue;
        }
        if (t.kind == Tok::Comment || t.kind == Tok::NonLogical || t.kind == Tok::Indent ||
            t.kind == Tok::Dedent) {
            continue;
        }
        const std::string_view s = text.substr(t.start, t.end - t.start);
        if (t.kind == Tok::Op && (s == "(" || s == "[" || s == "{")) ++depth;
        if (t.kind == Tok::Op && (s == ")" || s == "]" || s == "}") && depth > 0) --depth;
        has_colon = has_colon || (t.kind == Tok::Op && s == ":" && depth == 0);
    }
    close_line(tokens.size());
    return colon;
}

}  // namespace

std::vector<Span> spans(std::string_view text) {
    const std::vector<Token> tokens = tokenize(text);
    const std::vector<bool> colon_lines = lines_with_colon(text, tokens);
    std::vector<Span> out;
    auto text_of = [&](std::size_t i) {
        return text.substr(tokens[i].start, tokens[i].end - tokens[i].start);
    };
    auto is_op = [&](std::size_t i, std::string_view op) {
        return i < tokens.size() && tokens[i].kind == Tok::Op && text_of(i) == op;
    };
    auto is_name = [&](std::size_t i) { return i < tokens.size() && tokens[i].kind == Tok::Name; };
    // The next token after `i` that is no comment or line end inside brackets.
    auto after = [&](std::size_t i) {
        ++i;
        while (i < tokens.size() && (tokens[i].kind == Tok::Comment || tokens[i].kind == Tok::NonLogical))
            ++i;
        return i;
    };
    std::size_t previous = tokens.size();  // none
    bool decorator = false;
    int depth = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const std::string_view s = text_of(i);
        const bool line_start = previous == tokens.size() || tokens[previous].kind == Tok::Newline ||
                                tokens[previous].kind == Tok::NonLogical ||
                                tokens[previous].kind == Tok::Indent || tokens[previous].kind == Tok::Dedent;
        std::optional<Kind> kind;
        bool keeps_flag = false;
        if (t.kind == Tok::Op && s == "@" && line_start) {
            kind = Kind::Decorator;
            decorator = keeps_flag = true;
        } else if (decorator && (t.kind == Tok::Name || (t.kind == Tok::Op && s == "."))) {
            kind = Kind::Decorator;
            keeps_flag = true;
        } else if (t.kind == Tok::Name && previous != tokens.size() && tokens[previous].kind == Tok::Name &&
                   (text_of(previous) == "def" || text_of(previous) == "class")) {
            kind = Kind::Defined;
        } else if (t.kind == Tok::Number) {
            kind = Kind::Number;
        } else if (t.kind == Tok::String || t.kind == Tok::FStart || t.kind == Tok::FMiddle ||
                   t.kind == Tok::FEnd) {
            kind = Kind::String;
        } else if (t.kind == Tok::Comment) {
            kind = Kind::Comment;
        } else if (t.kind == Tok::Name) {
            // Soft keywords only where they act as keywords; elsewhere they are names.
            bool soft = false;
            if (s == "match" || s == "case") {
                // What may begin a subject or a pattern: no operator but an opening bracket or a sign.
                const std::size_t n = after(i);
                const bool begins = n < tokens.size() && tokens[n].kind != Tok::Newline &&
                                    (tokens[n].kind != Tok::Op ||
                                     std::string_view("([{-+*~").find(text_of(n)) != std::string_view::npos);
                soft = line_start && depth == 0 && colon_lines[i] && begins;
            } else if (s == "type") {
                const std::size_t n = after(i);
                soft = is_name(n) && (is_op(after(n), "=") || is_op(after(n), "["));
            } else if (s == "lazy") {
                const std::size_t n = after(i);
                soft = is_name(n) && (text_of(n) == "import" || text_of(n) == "from");
            }
            if (soft || keyword(s)) kind = Kind::Keyword;
        } else if (t.kind == Tok::Error) {
            std::size_t p = 0;
            while (p < s.size() && ((s[p] | 0x20) >= 'a' && (s[p] | 0x20) <= 'z')) ++p;
            if (p < s.size() && (s[p] == '"' || s[p] == '\'')) kind = Kind::String;
        }
        if (!keeps_flag) decorator = false;
        if (kind && t.end > t.start) out.push_back({t.start, t.end, *kind});
        if (t.kind == Tok::Op && (s == "(" || s == "[" || s == "{")) ++depth;
        if (t.kind == Tok::Op && (s == ")" || s == "]" || s == "}") && depth > 0) --depth;
        if (t.kind == Tok::Newline) depth = 0;
        if (t.kind != Tok::Comment) previous = i;
    }
    return out;
}

namespace {

// The byte where each line starts: 0, and after every line feed.
std::vector<std::size_t> line_starts_of(std::string_view text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t p = text.find('\n'); p != std::string_view::npos; p = text.find('\n', p + 1)) {
        starts.push_back(p + 1);
    }
    return starts;
}

// The marks of lines [first, end) from the spans that may reach them.
std::vector<Mark> cut(std::string_view text, const std::vector<std::size_t>& starts,
                      std::span<const Span> spans, std::size_t first, std::size_t end) {
    std::vector<Mark> out;
    end = std::min(end, starts.size());
    if (end <= first) return out;
    auto line_end = [&](std::size_t line) {
        return line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
    };
    // Columns are asked for at byte positions that never go back: one cursor counts the characters.
    std::size_t cursor_line = first, cursor_byte = starts[first], cursor_col = 0;
    auto column = [&](std::size_t line, std::size_t byte) {
        if (line != cursor_line) {
            cursor_line = line;
            cursor_byte = starts[line];
            cursor_col = 0;
        }
        while (cursor_byte < byte) {
            cursor_byte += ostrel_core::text::decode_at(text, cursor_byte).len;
            ++cursor_col;
        }
        return cursor_col;
    };
    const std::size_t last_end = line_end(end - 1);
    for (const Span& span : spans) {
        if (span.start >= last_end) break;  // this span and all after it start below the lines
        // The first looked-at line that ends after the span starts.
        std::size_t line = static_cast<std::size_t>(
                               std::upper_bound(starts.begin(), starts.end(), span.start) - starts.begin()) -
                           1;
        line = std::max(line, first);
        for (; line < end && starts[line] < span.end; ++line) {
            const std::size_t lo = starts[line], hi = line_end(line);
            if (!(span.start < hi && lo < span.end)) continue;
            const std::size_t a = column(line, std::max(span.start, lo));
            const std::size_t b = column(line, std::min(span.end, hi));
            out.push_back({line, a, b, span.kind});
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const Mark& x, const Mark& y) {
        return x.line != y.line ? x.line < y.line : x.start < y.start;
    });
    return out;
}

}  // namespace

std::vector<Mark> marks(std::string_view text, std::size_t first, std::size_t end) {
    if (end <= first) return {};
    const std::vector<Span> all = spans(text);
    return cut(text, line_starts_of(text), all, first, end);
}

std::vector<Mark> Cache::marks(std::uint64_t rev, std::string_view text, std::size_t first, std::size_t end) {
    if (end <= first) return {};
    if (!filled_ || rev != rev_) {
        spans_ = spans(text);
        line_starts_ = line_starts_of(text);
        rev_ = rev;
        filled_ = true;
    }
    // Only the spans that reach the lines: those ending after the first line starts, up to the one that
    // starts after the last line ends.
    if (first >= line_starts_.size()) return {};
    const std::size_t from = line_starts_[first];
    const auto lo =
        std::partition_point(spans_.begin(), spans_.end(), [&](const Span& s) { return s.end < from; });
    return cut(text, line_starts_, std::span<const Span>(lo, spans_.end()), first, end);
}

}  // namespace ostrel_script::highlight
