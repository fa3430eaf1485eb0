/*
 * Finds tags by jumping from one "#" to the next, checking the character before it and then
 * extending the tag as far as its characters allow. ASCII bytes are judged directly; other bytes
 * are decoded first.
 */
#include "ostrel_core/md/tags.hpp"

#include <cstring>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {
namespace {

bool white_before(std::string_view s, std::size_t i) {
    if (i == 0) return true;
    auto b = static_cast<unsigned char>(s[i - 1]);
    if (b < 0x80) return b == ' ' || (b >= 0x09 && b <= 0x0D);
    // The byte before `i` may be the tail of a longer character, so decoding starts from that
    // character's first byte.
    text::Decoded d = text::decode_at(s, text::char_start_before(s, i));
    return d.valid && text::is_white_space(d.cp);
}

}  // namespace

std::vector<std::string_view> tags_in(std::string_view text) {
    std::vector<std::string_view> out;
    tags_into(text, out);
    return out;
}

void tags_into(std::string_view text, std::vector<std::string_view>& out) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const void* hit = std::memchr(text.data() + i, '#', n - i);
        if (hit == nullptr) break;
        std::size_t h = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        i = h + 1;
        if (!white_before(text, h)) continue;
        std::size_t k = h + 1;
        bool counted = false;
        while (k < n) {
            auto b = static_cast<unsigned char>(text[k]);
            if (b < 0x80) {
                bool digit = b >= '0' && b <= '9';
                bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
                if (!digit && !letter && b != '-' && b != '/' && b != '_') break;
                // Digits alone make no tag: "#2024" is passed over, while "#2024/plan" counts from
                // the slash on.
                counted = counted || !digit;
                ++k;
                continue;
            }
            text::Decoded d = text::decode_at(text, k);
            if (!d.valid) break;
            bool numeric = text::is_numeric(d.cp);
            if (!numeric && !text::is_alphabetic(d.cp)) break;
            counted = counted || !numeric;
            k += d.len;
        }
        if (counted) {
            out.push_back(text.substr(h, k - h));
            // After a rejected "#", `i` stays just behind it and the search resumes there.
            i = k;
        }
    }
}

}  // namespace ostrel_core::md
