/*
 * Splits a Python text into tokens in one forward pass that goes on after errors. The run loop
 * picks between three readers: literal text while the innermost f-string is outside an expression,
 * indentation at a line start, and otherwise next(), which goes by the first character. They share
 * the position, the open brackets, the indentation levels and the stack of open f-strings, so a
 * bracket or quotation mark read by one decides which reader comes next. Tokens are byte ranges of
 * the text, and spaces between them get none.
 */
#include "ostrel_script/highlight/tokens.hpp"

#include <unicode/uchar.h>

#include <string>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_script::highlight {

namespace {

bool ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a name's letters may stand before a quotation mark: r, b, u, f and t in any case, at most two,
// u alone, b neither with f nor with t, f not with t.
bool string_prefix(std::string_view name, bool& formatted) {
    if (name.empty() || name.size() > 2) return false;
    bool r = false, b = false, u = false, f = false, t = false;
    for (char c : name) {
        bool* flag = nullptr;
        // Bit 0x20 turns an ASCII capital into its small letter, so `Rb` and `rB` both set r and
        // b.
        switch (c | 0x20) {
            case 'r':
                flag = &r;
                break;
            case 'b':
                flag = &b;
                break;
            case 'u':
                flag = &u;
                break;
            case 'f':
                flag = &f;
                break;
            case 't':
                flag = &t;
                break;
            default:
                return false;
        }
        // A letter given twice makes no prefix: in `rr"a"` the `rr` stays a name and a plain
        // string follows.
        if (*flag) return false;
        *flag = true;
    }
    // `ur`, `bf` and `ft` fail here, while `rb`, `fr` and `rt` pass.
    if ((u && name.size() > 1) || (b && (f || t)) || (f && t)) return false;
    formatted = f || t;
    return true;
}

// An f-string or t-string being read: its quotes, and the replacement fields open in it.
struct Formatted {
    char quote;
    bool triple;
    // Matters for `\N{...}` alone, which a raw literal reads as a backslash, an N and a field.
    bool raw;
    // Fields nest through the format specification: in `f"{x:{w}}"` the field of x has depth 1 and
    // that of w depth 2.
    struct Field {
        std::size_t depth;  // the bracket count with the field's "{"
        bool spec;          // after its ":", in its format specification
    };
    std::vector<Field> fields;
    bool in_expr = false;  // reading the expression of the innermost field
};

class Lexer {
  public:
    explicit Lexer(std::string_view text) : s_(text) {
        // About one token in four bytes of code: room for them at once, rather than copying a growing list.
        out_.reserve(text.size() / 4 + 16);
    }

    // Moves the member list out, so it is called once per Lexer. Nothing is added at the text's
    // end: no Newline for a last line without a line feed, no Dedent for levels still open.
    std::vector<Token> run() {
        while (pos_ < s_.size()) {
            if (!formatted_.empty() && !formatted_.back().in_expr) {
                formatted_literal();
            } else if (line_start_) {
                line_start_ = false;
                // A line that starts inside brackets or an f-string continues the logical line, so
                // its leading spaces mean nothing and are left to next().
                if (brackets_.empty() && formatted_.empty()) indentation();
            } else {
                next();
            }
        }
        return std::move(out_);
    }

  private:
    void emit(Tok kind, std::size_t start, std::size_t end) {
        out_.push_back({kind, start, end});
        // Comments, blank line ends and indentation do not make a logical line; a line end after
        // nothing else becomes NonLogical.
        if (kind != Tok::Comment && kind != Tok::NonLogical && kind != Tok::Indent && kind != Tok::Dedent) {
            logical_has_tokens_ = true;
        }
    }

    // Past the end this gives a zero byte, so the readers can look ahead without testing bounds
    // themselves.
    char at(std::size_t p) const { return p < s_.size() ? s_[p] : '\0'; }

    // The line feed at `p`, or a carriage return and line feed: their length, else 0.
    std::size_t line_end(std::size_t p) const {
        if (at(p) == '\n') return 1;
        if (at(p) == '\r' && at(p + 1) == '\n') return 2;
        return 0;
    }

    // Compares the column of the line's first character with the stack of levels, then emits one
    // Indent, or a Dedent per level left. A column between two levels gives no error: with 0 and 8
    // open, column 4 pops 8 and leaves 0 on top.
    void indentation() {
        std::size_t col = 0, p = pos_;
        for (; p < s_.size(); ++p) {
            if (s_[p] == ' ') {
                ++col;
            } else if (s_[p] == '\t') {
                // A tab goes to the next multiple of 8: from column 2, (2 / 8 + 1) * 8 = 8; from 8
                // it goes to 16.
                col = (col / 8 + 1) * 8;
            } else if (s_[p] == '\f') {
                col = 0;
            } else {
                break;
            }
        }
        // Blank and comment-only lines leave the levels alone, so a comment at column 0 inside a
        // function does not end its block.
        const bool blank = p == s_.size() || s_[p] == '#' || line_end(p) > 0;
        if (!blank) {
            if (col > indents_.back()) {
                indents_.push_back(col);
                emit(Tok::Indent, pos_, p);
            } else {
                // The bottom level is 0 and `col` is unsigned, so the loop stops before the stack
                // is empty.
                while (col < indents_.back()) {
                    indents_.pop_back();
                    emit(Tok::Dedent, p, p);
                }
            }
        }
        pos_ = p;
    }

    // A replacement field whose "{" is the innermost open bracket.
    Formatted::Field* field_at_depth() {
        if (formatted_.empty() || !formatted_.back().in_expr) return nullptr;
        Formatted& f = formatted_.back();
        if (f.fields.empty() || f.fields.back().depth != brackets_.size()) return nullptr;
        return &f.fields.back();
    }

    // Leaves the innermost f-string unfinished (a line end in one of single quotes), with its brackets.
    void drop_formatted() {
        Formatted& f = formatted_.back();
        // The first open field's depth counts its own brace, so one less is the bracket count from
        // before the f-string. In `g(f"{a[` that depth is 2 and three brackets are open; cutting
        // to 1 keeps the parenthesis.
        if (!f.fields.empty() && f.fields.front().depth - 1 < brackets_.size()) {
            brackets_.resize(f.fields.front().depth - 1);
        }
        formatted_.pop_back();
    }

    void next() {
        const std::size_t start = pos_;
        const char c = s_[pos_];
        // Tested before the operators: at the field's own depth a colon starts the specification,
        // even in `{x:=5}`, while in `{x[1:2]}` it stands one bracket deeper and is a plain
        // operator.
        if (Formatted::Field* field = field_at_depth()) {
            if (c == '}') {
                emit(Tok::Op, start, ++pos_);
                // Bracket, field and in_expr change together; the next turn of run() then reads
                // literal text, or the rest of an outer field's specification.
                brackets_.pop_back();
                formatted_.back().fields.pop_back();
                formatted_.back().in_expr = false;
                return;
            }
            if (c == ':') {
                emit(Tok::Op, start, ++pos_);
                field->spec = true;
                formatted_.back().in_expr = false;
                return;
            }
        }
        if (c == ' ' || c == '\t' || c == '\f' || (c == '\r' && at(pos_ + 1) != '\n')) {
            ++pos_;
            return;
        }
        if (const std::size_t nl = line_end(pos_)) {
            // The line end is not consumed: the next turn reads the same bytes with the outer
            // state, so it can still end the statement as a Newline.
            if (!formatted_.empty() && formatted_.back().in_expr && !formatted_.back().triple) {
                drop_formatted();
                return;
            }
            pos_ += nl;
            if (brackets_.empty() && logical_has_tokens_) {
                emit(Tok::Newline, start, pos_);
                // Cleared after emit(), which sets the flag for the Newline token too.
                logical_has_tokens_ = false;
            } else {
                emit(Tok::NonLogical, start, pos_);
            }
            line_start_ = true;
            return;
        }
        if (c == '#') {
            while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            const std::size_t end = pos_ > start + 1 && s_[pos_ - 1] == '\r' ? pos_ - 1 : pos_;
            emit(Tok::Comment, start, end);
            return;
        }
        if (c == '\\') {
            if (const std::size_t nl = line_end(pos_ + 1)) {
                pos_ += 1 + nl;  // the line goes on: no line end, no indentation
                return;
            }
            emit(Tok::Error, start, ++pos_);
            return;
        }
        // Comes before the operators, which would take the dot of `.5` alone.
        if (ascii_digit(c) || (c == '.' && ascii_digit(at(pos_ + 1)))) {
            number();
            return;
        }
        if (c == '"' || c == '\'') {
            string(start, false);
            return;
        }
        if (ascii_letter(c)) {
            name();
            return;
        }
        // What is left after this is a non-ASCII character or a stray one such as `$` or `?`.
        if (operator_()) return;
        const ostrel_core::text::Decoded d = ostrel_core::text::decode_at(s_, pos_);
        if ((d.valid && d.cp >= 0x80 && u_hasBinaryProperty(static_cast<UChar32>(d.cp), UCHAR_XID_START))) {
            name();
            return;
        }
        pos_ += d.len;
        emit(Tok::Error, start, pos_);
    }

    // Reads on through letters, digits and XID_Continue characters. If a quotation mark follows
    // directly and the name is a valid prefix, string() takes over from the name's start and no
    // Name is emitted.
    void name() {
        const std::size_t start = pos_;
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (ascii_letter(c) || ascii_digit(c)) {
                ++pos_;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x80) break;
            const ostrel_core::text::Decoded d = ostrel_core::text::decode_at(s_, pos_);
            if (!d.valid || !u_hasBinaryProperty(static_cast<UChar32>(d.cp), UCHAR_XID_CONTINUE)) break;
            pos_ += d.len;
        }
        bool formatted = false;
        if ((at(pos_) == '"' || at(pos_) == '\'') &&
            string_prefix(s_.substr(start, pos_ - start), formatted)) {
            string(start, formatted);
            return;
        }
        emit(Tok::Name, start, pos_);
    }

    // Takes underscores anywhere and does not hold digits to the base, so `0b12` is one token.
    void digits(bool hex) {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            const bool digit = ascii_digit(c) || (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'));
            if (!digit && c != '_') break;
            ++pos_;
        }
    }

    void number() {
        const std::size_t start = pos_;
        const char base = static_cast<char>(at(pos_ + 1) | 0x20);
        if (s_[pos_] == '0' && (base == 'x' || base == 'o' || base == 'b')) {
            pos_ += 2;
            digits(base == 'x');
        } else {
            digits(false);
            if (at(pos_) == '.') {
                ++pos_;
                digits(false);
            }
            const char e = at(pos_);
            // An exponent needs a digit: `1e-5` is one number, while `1else` gives the number `1`
            // and the name `else`.
            if ((e == 'e' || e == 'E') &&
                (ascii_digit(at(pos_ + 1)) ||
                 ((at(pos_ + 1) == '+' || at(pos_ + 1) == '-') && ascii_digit(at(pos_ + 2))))) {
                pos_ += 2;
                digits(false);
            }
            if (at(pos_) == 'j' || at(pos_) == 'J') ++pos_;
        }
        emit(Tok::Number, start, pos_);
    }

    // A string from its prefix at `start`; pos_ is at its first quotation mark.
    void string(std::size_t start, bool formatted) {
        const char q = s_[pos_];
        // The empty string `''` has no third mark, so it counts as single and its second mark
        // closes it.
        const bool triple = at(pos_ + 1) == q && at(pos_ + 2) == q;
        const std::size_t quotes = triple ? 3 : 1;
        if (formatted) {
            bool raw = false;
            for (std::size_t p = start; p < pos_; ++p) raw = raw || (s_[p] | 0x20) == 'r';
            pos_ += quotes;
            emit(Tok::FStart, start, pos_);
            formatted_.push_back({q, triple, raw, {}, false});
            return;
        }
        std::size_t p = pos_ + quotes;
        while (p < s_.size()) {
            const char c = s_[p];
            if (c == '\\') {
                // Skips the backslash and what it escapes, a carriage return with its line feed as
                // one, so a string goes on past an escaped line end. A backslash at the text's end
                // puts p one past it, which the min below brings back.
                p += 1 + std::max<std::size_t>(line_end(p + 1), 1);
            } else if (c == q && (!triple || (at(p + 1) == q && at(p + 2) == q))) {
                pos_ = p + quotes;
                emit(Tok::String, start, pos_);
                return;
            } else if (c == '\n' && !triple) {
                break;
            } else {
                ++p;
            }
        }
        // Unterminated: up to the line's end (a single quote) or the text's.
        p = std::min(p, s_.size());
        pos_ = p;
        const std::size_t end = p > start && s_[p - 1] == '\r' && at(p) == '\n' ? p - 1 : p;
        emit(Tok::Error, start, end);
    }

    // The literal text of the innermost f-string up to its end or its next replacement field.
    void formatted_literal() {
        Formatted& f = formatted_.back();
        // In a specification doubled braces are no escape: `{` opens a nested field and `}` closes
        // the field.
        const bool spec = !f.fields.empty() && f.fields.back().spec;
        const std::size_t start = pos_;
        std::size_t p = pos_;
        auto middle = [&](std::size_t end) {
            if (end > start) emit(Tok::FMiddle, start, end);
        };
        while (p < s_.size()) {
            const char c = s_[p];
            if (c == f.quote && (!f.triple || (at(p + 1) == c && at(p + 2) == c))) {
                middle(p);
                const std::size_t quotes = f.triple ? 3 : 1;
                emit(Tok::FEnd, p, p + quotes);
                pos_ = p + quotes;
                // Also clears a field still open when the closing quotes come inside its
                // specification, as in `f"{x:>4"`.
                drop_formatted();
                return;
            }
            if (c == '\\') {
                // A backslash escapes no brace: "\{" is a backslash and a field.
                if (at(p + 1) == '{' || at(p + 1) == '}') {
                    ++p;
                    continue;
                }
                if (!f.raw && at(p + 1) == 'N' && at(p + 2) == '{') {
                    const std::size_t close = s_.find_first_of("}\n", p + 3);
                    // The braces of `\N{DASH}` open no field. A line feed before the `}` stops the
                    // skip there, so the line-end test below still sees it.
                    p = close == std::string_view::npos ? s_.size() : close + (s_[close] == '}');
                } else {
                    p += 1 + std::max<std::size_t>(line_end(p + 1), 1);
                }
                continue;
            }
            if (c == '\n' && !f.triple) {
                middle(p > start && s_[p - 1] == '\r' ? p - 1 : p);
                pos_ = p;
                drop_formatted();
                return;
            }
            if (c == '{') {
                if (!spec && at(p + 1) == '{') {
                    p += 2;
                    continue;
                }
                middle(p);
                emit(Tok::Op, p, p + 1);
                brackets_.push_back('{');
                // The depth is taken after the push, so it counts this brace, as field_at_depth()
                // and drop_formatted() expect.
                f.fields.push_back({brackets_.size(), false});
                f.in_expr = true;
                pos_ = p + 1;
                return;
            }
            if (c == '}') {
                if (spec) {
                    middle(p);
                    emit(Tok::Op, p, p + 1);
                    if (!brackets_.empty()) brackets_.pop_back();
                    f.fields.pop_back();
                    pos_ = p + 1;
                    return;
                }
                // A lone `}` outside a field is passed over as text, like a doubled one.
                p += at(p + 1) == '}' ? 2 : 1;
                continue;
            }
            ++p;
        }
        middle(s_.size());
        pos_ = s_.size();
        drop_formatted();
    }

    // The longest operator at pos_: "..." and the augmented assignments of three bytes, those of two, one.
    bool operator_() {
        const char c = s_[pos_], d = at(pos_ + 1), e = at(pos_ + 2);
        std::size_t len = 0;
        // Tried first so that `//=` takes three bytes and `//` two, rather than going out as
        // single slashes.
        if ((c == '*' || c == '/' || c == '>' || c == '<') && d == c) {
            len = e == '=' ? 3 : 2;
        } else if (c == '.' && d == '.' && e == '.') {
            len = 3;
        } else if ((c == '-' && d == '>') || (c == ':' && d == '=')) {
            len = 2;
        } else if (d == '=' && std::string_view("<>=!+-*/%&|^@").find(c) != std::string_view::npos) {
            len = 2;
        } else if (std::string_view("+-*/%@&|^~<>=.,:;()[]{}!").find(c) != std::string_view::npos) {
            len = 1;
            if (c == '(' || c == '[' || c == '{') brackets_.push_back(c);
            // Closers are not matched by kind: `(]` counts as closed. With nothing open, a closer
            // is just an operator.
            if ((c == ')' || c == ']' || c == '}') && !brackets_.empty()) brackets_.pop_back();
        } else {
            return false;
        }
        emit(Tok::Op, pos_, pos_ + len);
        pos_ += len;
        return true;
    }

    // A view, so the text must outlive the Lexer.
    std::string_view s_;
    std::size_t pos_ = 0;
    std::vector<Token> out_;
    // Its size is the depth that fields are compared with; while it is not empty, line ends are
    // NonLogical.
    std::vector<char> brackets_;
    std::vector<std::size_t> indents_{0};
    // Innermost last: an f-string inside another's expression goes on top, and the outer one
    // continues once it is popped.
    std::vector<Formatted> formatted_;
    bool line_start_ = true;
    bool logical_has_tokens_ = false;
};

}  // namespace

std::vector<Token> tokenize(std::string_view text) {
    return Lexer(text).run();
}

}  // namespace ostrel_script::highlight
