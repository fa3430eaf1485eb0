#include "ostrel_core/md/find.hpp"

#include <unicode/ustring.h>

#include <string>

#include "ostrel_core/md/chars.hpp"

namespace ostrel_core::md {
namespace {

// Appends the full lower-case mapping of one character, without context (a lone capital sigma stays
// the ordinary small sigma wherever it stands).
void append_lower(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp));
        return;
    }
    UChar src[2];
    int32_t src_len = 0;
    U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(cp));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    const auto len = u_strToLower(dst, 8, src, src_len, "", &status);
    if (U_FAILURE(status) || len > 8) {
        chars::append(out, cp);
        return;
    }
    for (int32_t i = 0; i < len;) {
        UChar32 c;
        U16_NEXT(dst, i, len, c);
        chars::append(out, static_cast<char32_t>(c));
    }
}

}  // namespace

std::vector<std::pair<std::size_t, std::size_t>> find_ranges(std::string_view text, std::string_view query) {
    std::vector<std::pair<std::size_t, std::size_t>> hits;
    if (query.empty()) return hits;
    std::string needle;
    for (std::size_t i = 0; i < query.size();) {
        const auto d = chars::decode(query, i);
        append_lower(needle, d.cp);
        i += d.len;
    }
    // For every byte of the lower-cased text, the start of the text character it came from; the end of
    // that character is the next entry that differs, or the length of the text.
    std::string lower;
    std::vector<std::size_t> origin;
    lower.reserve(text.size());
    origin.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size();) {
        const auto d = chars::decode(text, i);
        append_lower(lower, d.cp);
        origin.resize(lower.size(), i);
        i += d.len;
    }
    origin.push_back(text.size());
    const auto char_end = [&](std::size_t byte) {
        std::size_t k = byte + 1;
        while (origin[k] == origin[byte]) ++k;
        return origin[k];
    };
    for (std::size_t at = lower.find(needle); at != std::string::npos; at = lower.find(needle, at + needle.size())) {
        hits.emplace_back(origin[at], char_end(at + needle.size() - 1));
    }
    return hits;
}

}  // namespace ostrel_core::md
