#include "ostrel_core/md/find.hpp"

#include <string>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {

std::vector<std::pair<text::ByteOffset, text::ByteOffset>> find_ranges(std::string_view hay,
                                                                       std::string_view query) {
    std::vector<std::pair<text::ByteOffset, text::ByteOffset>> hits;
    if (query.empty()) return hits;
    std::string needle;
    for (std::size_t i = 0; i < query.size();) {
        const auto d = text::decode_at(query, i);
        text::append_lower(needle, d.cp);
        i += d.len;
    }
    // For every byte of the lower-cased text, the start of the character it came from; the end of that
    // character is the next entry that differs, or the length of the text.
    std::string lower;
    std::vector<std::size_t> origin;
    lower.reserve(hay.size());
    origin.reserve(hay.size() + 1);
    for (std::size_t i = 0; i < hay.size();) {
        const auto d = text::decode_at(hay, i);
        text::append_lower(lower, d.cp);
        origin.resize(lower.size(), i);
        i += d.len;
    }
    origin.push_back(hay.size());
    const auto char_end = [&](std::size_t byte) {
        std::size_t k = byte + 1;
        while (origin[k] == origin[byte]) ++k;
        return origin[k];
    };
    for (std::size_t at = lower.find(needle); at != std::string::npos;
         at = lower.find(needle, at + needle.size())) {
        hits.emplace_back(text::ByteOffset(origin[at]), text::ByteOffset(char_end(at + needle.size() - 1)));
    }
    return hits;
}

}  // namespace ostrel_core::md
