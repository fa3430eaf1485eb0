/*
 * Scores a query against a candidate by a substring search first, then by one greedy forward walk
 * over both lower-cased texts.
 */
#include "ostrel_core/md/fuzzy.hpp"

#include <string>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::md {

std::optional<std::size_t> fuzzy(std::string_view query, std::string_view candidate) {
    if (query.empty()) return 0;
    thread_local std::string q;
    thread_local std::string c;
    text::lower_into(q, query);
    text::lower_into(c, candidate);
    if (std::size_t at = c.find(q); at != std::string::npos) return at;
    std::size_t qi = 0;
    std::size_t ci = 0;
    std::size_t skipped = 0;
    while (qi < q.size()) {
        if (ci >= c.size()) return std::nullopt;
        std::size_t qlen = text::decode_at(q, qi).len;
        std::size_t clen = text::decode_at(c, ci).len;
        if (std::string_view(q).substr(qi, qlen) == std::string_view(c).substr(ci, clen)) {
            qi += qlen;
        } else {
            ++skipped;
        }
        // The candidate moves on after a match too, so "aa" needs two separate "a" characters.
        ci += clen;
    }
    // "ac" against "abc" passes over only the "b" and scores 101.
    return 100 + skipped;
}

}  // namespace ostrel_core::md
