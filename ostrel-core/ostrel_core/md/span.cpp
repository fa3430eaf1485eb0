/*
 * Cuts one line of Markdown into inline spans in a single pass from left to right. `run` skips
 * bytes that start nothing and asks `construct` about the others; a match writes out the plain
 * text waiting before it, then its own span, and the pass goes on behind it. So the inside of a
 * span is not scanned again: "**a `b`**" gives one Bold holding "a `b`". `plain_` ties the steps
 * together as the start of the text not yet written out. The views in the spans point into the
 * line, whose bytes must outlive them.
 */
#include "ostrel_core/md/span.hpp"

#include <array>
#include <cstdint>

#include "ostrel_core/md/finder.hpp"
#include "ostrel_core/md/wiki.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {
namespace {

// Bytes at which some construct may start; every other byte is plain text.
constexpr std::array<bool, 256> starters = [] {
    std::array<bool, 256> t{};
    // `construct` sees a position only if its byte is listed here, so a new construct needs its
    // first byte added too.
    for (const unsigned char c : std::string_view("[!%^$*_~=`#")) t[c] = true;
    return t;
}();

class Scanner {
  public:
    Scanner(std::string_view line, std::vector<Span>& out) : line_(line), out_(out) {}

    void run() {
        const auto n = line_.size();
        std::size_t i = 0;
        while (i < n) {
            // The cast keeps bytes from 0x80 up from becoming negative indexes where `char` is
            // signed.
            if (!starters[static_cast<unsigned char>(line_[i])]) {
                ++i;
                continue;
            }
            if (const auto end = construct(i)) {
                i = end;
                // `emit` needs the old `plain_` to write the text before the construct, so it
                // moves only now.
                plain_ = i;
            } else {
                ++i;
            }
        }
        // What follows the last construct is still pending here. A line without constructs comes
        // out as one Text, an empty line as no span at all.
        flush(n);
    }

  private:
    // Tries the constructs at `i` in their order; the end of the one made, or 0 (no construct ends at 0).
    std::size_t construct(std::size_t i) {
        const auto n = line_.size();
        const char c = line_[i];
        const auto rest = line_.substr(i);
        // 1. Wiki links and embeds.
        if (rest.starts_with("[[") || rest.starts_with("![[")) {
            const auto open = i + (c == '!' ? 3 : 2);
            // Without a "]]" the later steps still get their turn: "[[a](b)" becomes a Link with
            // the text "[a".
            if (const auto close = wiki_close_.find(line_, open); close != npos) {
                const auto [link, shown] = wiki_parts(line_.substr(open, close - open));
                emit(i, Span::WikiLink{std::string(link), std::string(shown)});
                return close + 2;
            }
        }
        // 2. Two-byte openers.
        if (i + 2 <= n) {
            const char d = line_[i + 1];
            if (c == '%' && d == '%') {
                if (const auto close = comment_.find(line_, i + 2); close != npos) {
                    emit(i, Span::Text{line_.substr(i, 0)});
                    return close + 2;
                }
            } else if (c == '[' && d == '^') {
                if (const auto close = bracket_.find(line_, i + 2); close != npos) {
                    const auto label = line_.substr(i + 2, close - i - 2);
                    // A label that is empty or has a space makes no footnote, but step 5 may still
                    // read a link: "[^a b](c)" has the text "^a b".
                    if (!label.empty() && label.find(' ') == npos) {
                        emit(i, Span::Footnote{std::string(label)});
                        return close + 1;
                    }
                }
            } else if (c == '^' && d == '[') {
                if (const auto close = bracket_.find(line_, i + 2); close != npos) {
                    std::string label(1, '\x01');
                    label += line_.substr(i + 2, close - i - 2);
                    emit(i, Span::Footnote{std::move(label)});
                    return close + 1;
                }
            } else if (c == '$' && d != '$') {
                if (const auto close = dollar_.find(line_, i + 1); close != npos) {
                    const auto inner = line_.substr(i + 1, close - i - 1);
                    // A space just inside either dollar rules out math, which keeps prices plain:
                    // in "$5 and $6" the inner text would be "5 and ".
                    if (!inner.empty() && inner.front() != ' ' && inner.back() != ' ') {
                        emit(i, Span::Math{inner});
                        return close + 1;
                    }
                }
                return 0;
            } else if ((c == '*' || c == '_' || c == '~' || c == '=') && d == c) {
                Finder& pair = c == '*' ? stars_ : c == '_' ? unders_ : c == '~' ? tildes_ : equals_;
                if (const auto close = pair.find(line_, i + 2); close != npos) {
                    const auto inner = line_.substr(i + 2, close - i - 2);
                    if (c == '*' || c == '_') {
                        emit(i, Span::Bold{inner});
                    } else if (c == '~') {
                        emit(i, Span::Strike{inner});
                    } else {
                        emit(i, Span::Highlight{inner});
                    }
                    return close + 2;
                }
                // An unclosed pair is plain; its first byte is not tried again as a single "*" or "_".
                return 0;
            }
        }
        // 3. Code.
        if (c == '`') {
            if (const auto close = backtick_.find(line_, i + 1); close != npos) {
                emit(i, Span::Code{line_.substr(i + 1, close - i - 1)});
                return close + 1;
            }
            return 0;
        }
        // 4. Italic.
        if (c == '*' || (c == '_' && (i == 0 || line_[i - 1] == ' '))) {
            Finder& single = c == '*' ? star_ : under_;
            if (const auto close = single.find(line_, i + 1); close != npos && close > i + 1) {
                emit(i, Span::Italic{line_.substr(i + 1, close - i - 1)});
                return close + 1;
            }
            return 0;
        }
        // 5. Markdown links.
        if (c == '[' || (c == '!' && i + 1 < n && line_[i + 1] == '[')) {
            const auto open = i + (c == '!' ? 2 : 1);
            // For "[a](b)" `open` is 1, `mid` 2 and `close` 5: the text is one byte from 1, the
            // destination one byte from 4, and the scan goes on at 6.
            if (const auto mid = link_mid_.find(line_, open); mid != npos) {
                if (const auto close = paren_.find(line_, mid + 2); close != npos) {
                    emit(i,
                         Span::Link{line_.substr(open, mid - open), line_.substr(mid + 2, close - mid - 2)});
                    return close + 1;
                }
            }
            return 0;
        }
        // 6. Tags.
        if (c == '#' && (i == 0 || is_tag_boundary(line_[i - 1]))) {
            // `end` steps over whole code points, so a multi-byte letter stays in one piece.
            // Digits alone are enough here: "#12" becomes a Tag.
            auto end = i + 1;
            while (end < n) {
                const auto d = text::decode_at(line_, end);
                if (!is_tag_char(d.cp)) break;
                end += d.len;
            }
            if (end > i + 1) {
                emit(i, Span::Tag{line_.substr(i, end - i)});
                return end;
            }
        }
        return 0;
    }

    static bool is_tag_boundary(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    }
    static bool is_tag_char(char32_t cp) {
        return cp == '-' || cp == '/' || cp == '_' || text::is_alphanumeric(cp);
    }

    void flush(std::size_t upto) {
        if (upto > plain_) out_.push_back(Span{Span::Text{line_.substr(plain_, upto - plain_)}});
    }

    template <class T>
    void emit(std::size_t at, T span) {
        flush(at);
        out_.push_back(Span{std::move(span)});
    }

    static constexpr auto npos = std::string_view::npos;
    std::string_view line_;
    std::vector<Span>& out_;
    std::size_t plain_ = 0;
    // One finder for each closing string. Over a run each is asked about the same line, from start
    // positions that never go back, since `i` only grows.
    Finder wiki_close_{"]]"}, comment_{"%%"}, bracket_{"]"}, dollar_{"$"}, stars_{"**"}, unders_{"__"},
        tildes_{"~~"}, equals_{"=="}, backtick_{"`"}, star_{"*"}, under_{"_"}, link_mid_{"]("}, paren_{")"};
};

}  // namespace

void spans_into(std::string_view line, std::vector<Span>& out) {
    out.clear();
    Scanner(line, out).run();
}

std::vector<Span> spans(std::string_view line) {
    std::vector<Span> out;
    spans_into(line, out);
    return out;
}

}  // namespace ostrel_core::md
