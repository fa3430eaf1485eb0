/*
 * Translates interface texts, fills their placeholders and escapes characters that would not show
 * as themselves. set_lang stores a flag that tr reads at each call, so a change reaches the next
 * lookup while strings already built keep their language. Translation comes before filling, as in
 * counted, because the table is keyed by the text with its placeholders still open. visible and
 * visible_text share one scanner and differ only in whether line feeds and tabs are kept.
 */
#include "ostrel_core/i18n/tr.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::i18n {

namespace {

// Sorted by the bytes of the English text when the table is written; a test checks it.
constexpr Row rows[] = {
#include "ostrel_core/i18n/texts.inc"
};

// Relaxed order is enough: the flag only chooses between constant texts, and no other data is
// published through it.
std::atomic<std::uint8_t> language{0};

template <class Values>
std::string fill_with(std::string_view text, const Values& values) {
    std::string out;
    out.reserve(text.size());
    auto next = std::begin(values);
    std::size_t from = 0;
    for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", from)) {
        out.append(text.substr(from, at - from));
        // Values are used up from left to right: "{} of {}" with the single value "3" gives "3 of
        // {}".
        if (next != std::end(values)) {
            out.append(std::string_view(*next));
            ++next;
        } else {
            out.append("{}");
        }
        from = at + 2;
    }
    out.append(text.substr(from));
    return out;
}

void escape(std::string& out, char32_t code) {
    static constexpr char digits[] = "0123456789abcdef";
    char buf[8];
    int n = 0;
    do {
        buf[n++] = digits[code & 0xF];
        code >>= 4;
    } while (code != 0);
    out += "\\u{";
    while (n > 0) {
        out += buf[--n];
    }
    out += '}';
}

bool escaped(char32_t c, bool keep_lines) {
    // Line feed and tab are the only exceptions; a carriage return is escaped in both modes.
    if (keep_lines && (c == '\n' || c == '\t')) {
        return false;
    }
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 ||
           c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// Bytes that are not UTF-8 become U+FFFD, so nothing but whole characters reaches the terminal.
std::string show(std::string_view text, bool keep_lines) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        // Printable ASCII stays as it is, a run at a time.
        std::size_t run = at;
        while (run < text.size() && static_cast<unsigned char>(text[run]) >= 0x20 &&
               static_cast<unsigned char>(text[run]) < 0x7F) {
            ++run;
        }
        if (run > at) {
            out.append(text.substr(at, run - at));
            at = run;
            continue;
        }
        ostrel_core::text::Decoded d = ostrel_core::text::decode_at(text, at);
        if (!d.valid) {
            ostrel_core::text::append_utf8(out, ostrel_core::text::kReplacement);
        } else if (escaped(d.cp, keep_lines)) {
            escape(out, d.cp);
        } else {
            out.append(text.substr(at, d.len));
        }
        // Every branch above moves on by the decoded length, the invalid one too, so that length
        // must be at least 1 or the loop would not end.
        at += d.len;
    }
    return out;
}

}  // namespace

std::string_view tr(std::string_view text) {
    if (language.load(std::memory_order_relaxed) == 0) {
        return text;
    }
    // The binary search needs the rows in byte order of their English texts; a row out of place
    // could be missed and its text would stay English.
    const Row* found = std::lower_bound(std::begin(rows), std::end(rows), text,
                                        [](const Row& row, std::string_view t) { return row.en < t; });
    if (found != std::end(rows) && found->en == text) {
        return found->de;
    }
    return text;
}

std::string fill(std::string_view text, std::initializer_list<std::string_view> values) {
    return fill_with(text, values);
}

std::string fill(std::string_view text, std::span<const std::string_view> values) {
    return fill_with(text, values);
}

std::string fill(std::string_view text, std::span<const std::string> values) {
    return fill_with(text, values);
}

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
    return counted(n, std::to_string(n), one, many);
}

std::string counted(std::uint64_t n, std::string_view shown, std::string_view one, std::string_view many) {
    // n chooses the sentence and shown is what gets printed, so a count written as "1,000" still
    // takes the plural. Zero takes the plural too.
    return fill(tr(n == 1 ? one : many), {shown});
}

std::uint8_t lang() {
    return language.load(std::memory_order_relaxed);
}

void set_lang(std::uint8_t flag) {
    language.store(flag, std::memory_order_relaxed);
}

std::string visible(std::string_view text) {
    return show(text, false);
}

std::string visible_text(std::string_view text) {
    return show(text, true);
}

std::span<const Row> table() {
    return rows;
}

}  // namespace ostrel_core::i18n
