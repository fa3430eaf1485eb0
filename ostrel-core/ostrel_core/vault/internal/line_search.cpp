#include "ostrel_core/vault/internal/line_search.hpp"

#include <algorithm>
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

// Whether the query (lower-cased) is a tag that the note carries, itself or as the parent of a nested one:
// a note tagged in its front matter holds no line with the "#".
bool carries_tag(const note::Note& n, std::string_view query) {
    if (query.size() < 2 || query.front() != '#') return false;
    for (const std::string_view tag : n.tags) {
        const std::string lowered = text::lower(tag);
        if (lowered == query || (lowered.starts_with(query) && lowered[query.size()] == '/')) return true;
    }
    return false;
}

// The hits among notes [begin, end), in order.
void search_range(std::span<const note::Note> notes, std::size_t begin, std::size_t end,
                  std::string_view query, Vault::LineHits& out) {
    text::LowerSearch search(query);
    std::vector<std::pair<std::uint64_t, std::string_view>> found;
    for (std::size_t i = begin; i < end; ++i) {
        const note::Note& n = notes[i];
        found.clear();
        const std::size_t total = search.lines(n.text(), found, Vault::LineHits::kept);
        if (total > 0) {
            out.found.push_back({i, out.lines.size(), found.size(), total});
            for (auto [number, line] : found)
                out.lines.push_back({number, static_cast<std::size_t>(line.data() - n.text().data())});
        } else if (search.in(n.name) || carries_tag(n, query)) {
            out.found.push_back({i, out.lines.size(), 0, 0});
        }
    }
}

// The parts joined in order into `hits`.
void join_hits(std::vector<Vault::LineHits>& parts, Vault::LineHits& hits) {
    std::size_t found = 0, lines = 0;
    for (const auto& p : parts) {
        found += p.found.size();
        lines += p.lines.size();
    }
    hits.found.reserve(hits.found.size() + found);
    hits.lines.reserve(hits.lines.size() + lines);
    for (auto& p : parts) {
        const std::size_t shift = hits.lines.size();
        for (Vault::LineHits::Found f : p.found) {
            f.first += shift;
            hits.found.push_back(f);
        }
        hits.lines.insert(hits.lines.end(), p.lines.begin(), p.lines.end());
        p = {};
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
    for (const note::Note& n : notes) total += n.text().size() + 1;
    const std::size_t shares = std::min(notes.size(), threads * 4);
    std::vector<std::size_t> bounds{0};
    std::size_t sum = 0;
    for (std::size_t i = 0; i < notes.size() && bounds.size() < shares; ++i) {
        sum += notes[i].text().size() + 1;
        if (sum * shares >= total * bounds.size()) bounds.push_back(i + 1);
    }
    if (bounds.back() != notes.size()) bounds.push_back(notes.size());
    std::vector<Vault::LineHits> parts(bounds.size() - 1);
    sys::for_each_index(parts.size(), threads, [&](std::size_t s) {
        search_range(notes, bounds[s], bounds[s + 1], query, parts[s]);
    });
    join_hits(parts, hits);
    return hits;
}

namespace {

// The earlier hits [begin, end) refined for the query, in order. A line that holds the query held the
// earlier one: of a note's lines before the end of its last kept line only the kept ones can hold it; the
// rest of a note with more lines than were kept is read again.
void refine_range(std::span<const note::Note> notes, const Vault::LineHits& before, std::size_t begin,
                  std::size_t end, std::string_view query, Vault::LineHits& out) {
    text::LowerSearch search(query);
    std::vector<std::pair<std::uint64_t, std::string_view>> found;
    for (std::size_t k = begin; k < end; ++k) {
        const Vault::LineHits::Found& f = before.found[k];
        const note::Note& n = notes[f.note];
        const std::string_view text = n.text();
        const std::size_t first = out.lines.size();
        std::size_t total = 0;
        std::size_t rest = 0;
        std::uint64_t rest_number = 0;
        for (const Vault::LineHits::Line& line : before.lines_of(f)) {
            const std::size_t at = std::min(line.at, text.size());
            const std::size_t stop = std::min(text.find('\n', at), text.size());
            if (search.in(text.substr(at, stop - at))) {
                out.lines.push_back(line);
                ++total;
            }
            rest = std::min(stop + 1, text.size());
            rest_number = line.number + 1;
        }
        if (f.total > f.count) {
            found.clear();
            const std::string_view tail = text.substr(rest);
            total += search.lines(tail, found, Vault::LineHits::kept - (out.lines.size() - first));
            for (auto [number, line] : found)
                out.lines.push_back(
                    {rest_number + number, rest + static_cast<std::size_t>(line.data() - tail.data())});
        }
        if (total > 0 || search.in(n.name) || carries_tag(n, query))
            out.found.push_back({f.note, first, out.lines.size() - first, total});
    }
}

}  // namespace

Vault::LineHits refine_hits(std::span<const note::Note> notes, const Vault::LineHits& before,
                            std::string_view query) {
    const std::size_t threads = std::min(search_threads(notes), before.size());
    Vault::LineHits hits;
    if (threads <= 1) {
        refine_range(notes, before, 0, before.size(), query, hits);
        return hits;
    }
    const std::size_t shares = std::min(before.size(), threads * 4);
    std::vector<Vault::LineHits> parts(shares);
    sys::for_each_index(shares, threads, [&](std::size_t s) {
        refine_range(notes, before, before.size() * s / shares, before.size() * (s + 1) / shares, query,
                     parts[s]);
    });
    join_hits(parts, hits);
    return hits;
}

std::size_t search_threads(std::span<const note::Note> notes) {
    std::size_t total = 0;
    for (const note::Note& n : notes) total += n.text().size();
    std::size_t cores = sys::cores();
    return std::clamp<std::size_t>(total / kBytesPerThread, 1, std::min(cores, kMaxThreads));
}

std::string_view LineHits::line_text(std::string_view text, const Line& line) {
    const std::size_t at = std::min(line.at, text.size());
    const std::size_t stop = std::min(text.find('\n', at), text.size());
    return first_chars(text::trim(text.substr(at, stop - at)), kKeptChars);
}

}  // namespace ostrel_core::vault
