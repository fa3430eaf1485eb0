#include "ostrel_core/i18n/tr.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>

namespace ostrel_core::i18n {

namespace {

// Sorted by the bytes of the English text when the table is written; a test checks it.
constexpr Row rows[] = {
#include "ostrel_core/i18n/texts.inc"
};

std::atomic<std::uint8_t> language{0};

template <class Values>
std::string fill_with(std::string_view text, const Values& values) {
    std::string out;
    out.reserve(text.size());
    auto next = std::begin(values);
    std::size_t from = 0;
    for (std::size_t at = text.find("{}"); at != std::string_view::npos; at = text.find("{}", from)) {
        out.append(text.substr(from, at - from));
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

// The code point of an escaped character starting at `at`, and its length in bytes; 0 when the bytes
// there are shown as they are.
char32_t escaped_at(std::string_view text, std::size_t at, std::size_t* len, bool keep_lines) {
    auto b = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) {
        if (keep_lines && (c == '\n' || c == '\t')) {
            return 0;
        }
        *len = 1;
        return c;
    }
    if (c == 0xC2 && b(at + 1) >= 0x80 && b(at + 1) <= 0x9F) {  // U+0080..U+009F
        *len = 2;
        return b(at + 1);
    }
    if (c == 0xD8 && b(at + 1) == 0x9C) {  // U+061C
        *len = 2;
        return 0x061C;
    }
    if (c == 0xE2 && b(at + 1) == 0x80) {
        unsigned char t = static_cast<unsigned char>(b(at + 2));
        if (t == 0x8E || t == 0x8F || (t >= 0xAA && t <= 0xAE)) {  // U+200E, U+200F, U+202A..U+202E
            *len = 3;
            return (t < 0xA0 ? 0x2000 : 0x2020) + (t & 0x0F);
        }
    }
    if (c == 0xE2 && b(at + 1) == 0x81 && b(at + 2) >= 0xA6 && b(at + 2) <= 0xA9) {  // U+2066..U+2069
        *len = 3;
        return 0x2060 + (b(at + 2) - 0xA0);
    }
    return 0;
}

std::string show(std::string_view text, bool keep_lines) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t len = 0;
        char32_t code = escaped_at(text, at, &len, keep_lines);
        if (len == 0) {
            out += text[at++];
            continue;
        }
        escape(out, code);
        at += len;
    }
    return out;
}

}  // namespace

std::string_view tr(std::string_view text) {
    if (language.load(std::memory_order_relaxed) == 0) {
        return text;
    }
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

std::string fill(std::string_view text, std::span<const std::string_view> values) { return fill_with(text, values); }

std::string fill(std::string_view text, std::span<const std::string> values) { return fill_with(text, values); }

std::uint8_t lang() { return language.load(std::memory_order_relaxed); }

void set_lang(std::uint8_t flag) { language.store(flag, std::memory_order_relaxed); }

std::string visible(std::string_view text) { return show(text, false); }

std::string visible_text(std::string_view text) { return show(text, true); }

std::span<const Row> table() { return rows; }

}  // namespace ostrel_core::i18n
