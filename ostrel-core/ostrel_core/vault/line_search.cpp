/*
 * Searches notes in order for a query and collects, per matching note, its position and its
 * matching lines with their numbers, shortened for display. A note's name is tried only when none
 * of its lines match.
 */
#include "ostrel_core/vault/line_search.hpp"

#include <algorithm>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/lower_search.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::vault {

namespace {

// The first `limit` characters of `s`.
std::string_view first_chars(std::string_view s, std::size_t limit) {
    // No character is shorter than a byte.
    if (s.size() <= limit) return s;
    // Steps by whole decoded characters, so the cut never splits one: for "éab" in UTF-8 and a
    // limit of 2, `at` goes 0, 2, 3 and "éa" remains.
    std::size_t at = 0;
    for (std::size_t n = 0; n < limit && at < s.size(); ++n) at += text::decode_at(s, at).len;
    return s.substr(0, at);
}

// The hits among notes [begin, end), in order.
void search_range(std::span<const note::Note> notes, std::size_t begin, std::size_t end,
                  std::string_view query, Vault::LineHits& out) {
    text::LowerSearch search(query);
    std::vector<std::pair<std::uint64_t, std::string_view>> found;
    for (std::size_t i = begin; i < end; ++i) {
        const note::Note& n = notes[i];
        found.clear();
        search.lines(n.text, found);
        if (!found.empty()) {
            std::vector<std::pair<std::uint64_t, std::string>> lines;
            lines.reserve(found.size());
            // Trimmed before the cut, so indentation does not use up the 140 characters.
            for (auto [number, line] : found) lines.emplace_back(number, first_chars(text::trim(line), 140));
            out.emplace_back(i, std::move(lines));
        } else if (search.in(n.name)) {
            // The empty line list marks a hit by name alone.
            out.emplace_back(i, std::vector<std::pair<std::uint64_t, std::string>>{});
        }
    }
}

}  // namespace

Vault::LineHits search_notes(std::span<const note::Note> notes, std::string_view query) {
    Vault::LineHits hits;
    search_range(notes, 0, notes.size(), query, hits);
    return hits;
}

}  // namespace ostrel_core::vault
