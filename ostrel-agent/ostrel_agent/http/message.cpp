/*
 * Finds a response header by name, with only A to Z folded so that the locale plays no part; of
 * repeated headers, the first one's value is returned.
 */
#include "ostrel_agent/http/message.hpp"

#include <algorithm>

namespace ostrel_agent::http {

bool same_name(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string> Head::header(std::string_view name) const {
    auto it = std::ranges::find_if(headers, [&](const Header& h) { return same_name(h.name, name); });
    if (it == headers.end()) return std::nullopt;
    return it->value;
}

}  // namespace ostrel_agent::http
