#include "ostrel_core/vault/internal/line_search.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

#include "ostrel_core/note/note.hpp"
#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/text/lower_search.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::vault {

namespace {

constexpr std::size_t kBytesPerThread = std::size_t{2} << 20;
constexpr std::size_t kMaxThreads = 4;
// Lines are kept up to this many characters.
constexpr std::size_t kKeptChars = 140;

// The first `limit` characters of `s`.
std::string_view first_chars(std::string_view s, std::size_t limit) {
    // No character is shorter than a byte.
    if (s.size() <= limit) return s;
    std::size_t at = 0;
    for (std::size_t n = 0; n < limit && at < s.size(); ++n) {
        at += static_cast<unsigned char>(s[at]) < 0x80 ? 1 : text::decode_at(s, at).len;
    }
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
            for (auto [number, line] : found)
                lines.emplace_back(number, first_chars(text::trim(line), kKeptChars));
            out.emplace_back(i, std::move(lines));
        } else if (search.in(n.name)) {
            out.emplace_back(i, std::vector<std::pair<std::uint64_t, std::string>>{});
        }
    }
}

}  // namespace

Vault::LineHits search_notes(std::span<const note::Note> notes, std::string_view query, std::size_t threads) {
    Vault::LineHits hits;
    threads = std::min(threads, notes.size());
    if (threads <= 1) {
        search_range(notes, 0, notes.size(), query, hits);
        return hits;
    }
    // A few shares per thread, of about equal bytes, taken in turn: a thread slowed by other work on the
    // machine takes fewer of them.
    std::size_t total = 0;
    for (const note::Note& n : notes) total += n.text.size() + 1;
    const std::size_t shares = std::min(notes.size(), threads * 4);
    std::vector<std::size_t> bounds{0};
    std::size_t sum = 0;
    for (std::size_t i = 0; i < notes.size() && bounds.size() < shares; ++i) {
        sum += notes[i].text.size() + 1;
        if (sum * shares >= total * bounds.size()) bounds.push_back(i + 1);
    }
    if (bounds.back() != notes.size()) bounds.push_back(notes.size());
    std::vector<Vault::LineHits> parts(bounds.size() - 1);
    sys::for_each_index(parts.size(), threads, [&](std::size_t s) {
        search_range(notes, bounds[s], bounds[s + 1], query, parts[s]);
    });
    std::size_t count = 0;
    for (const auto& p : parts) count += p.size();
    hits.reserve(count);
    for (auto& p : parts) std::move(p.begin(), p.end(), std::back_inserter(hits));
    return hits;
}

namespace {

// The earlier hits [begin, end) refined for the query, in order.
void refine_range(std::span<const note::Note> notes, const Vault::LineHits& before, std::size_t begin,
                  std::size_t end, std::string_view query, Vault::LineHits& out) {
    text::LowerSearch search(query);
    for (std::size_t k = begin; k < end; ++k) {
        const auto& [i, lines] = before[k];
        const note::Note& n = notes[i];
        std::vector<std::pair<std::uint64_t, std::string>> now;
        // Lines in ascending order: the note's text is walked once, to the lines that were kept cut.
        std::string_view text = n.text;
        std::uint64_t at_line = 0;
        std::size_t at = 0;
        for (const auto& [number, kept] : lines) {
            // Fewer bytes than the cut keeps characters: the line was kept whole.
            if (kept.size() < kKeptChars) {
                if (search.in(kept)) now.emplace_back(number, kept);
                continue;
            }
            for (; at_line < number && at < text.size(); ++at_line) {
                const void* nl = std::memchr(text.data() + at, '\n', text.size() - at);
                at = nl == nullptr ? text.size()
                                   : static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) + 1;
            }
            const std::size_t stop = std::min(text.find('\n', at), text.size());
            if (search.in(text.substr(at, stop - at))) now.emplace_back(number, kept);
        }
        if (!now.empty()) {
            out.emplace_back(i, std::move(now));
        } else if (search.in(n.name)) {
            out.emplace_back(i, std::vector<std::pair<std::uint64_t, std::string>>{});
        }
    }
}

}  // namespace

Vault::LineHits refine_hits(std::span<const note::Note> notes, const Vault::LineHits& before,
                            std::string_view query) {
    const std::size_t threads = std::min(search_threads(notes), before.size());
    if (threads <= 1) {
        Vault::LineHits hits;
        refine_range(notes, before, 0, before.size(), query, hits);
        return hits;
    }
    const std::size_t shares = std::min(before.size(), threads * 4);
    std::vector<Vault::LineHits> parts(shares);
    sys::for_each_index(shares, threads, [&](std::size_t s) {
        refine_range(notes, before, before.size() * s / shares, before.size() * (s + 1) / shares, query,
                     parts[s]);
    });
    Vault::LineHits hits;
    for (auto& p : parts) std::move(p.begin(), p.end(), std::back_inserter(hits));
    return hits;
}

std::size_t search_threads(std::span<const note::Note> notes) {
    std::size_t total = 0;
    for (const note::Note& n : notes) total += n.text.size();
    std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(total / kBytesPerThread, 1, std::min(cores, kMaxThreads));
}

}  // namespace ostrel_core::vault
