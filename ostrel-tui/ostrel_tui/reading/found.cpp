#include "ostrel_tui/reading/found.hpp"

#include <algorithm>
#include <span>
#include <utility>

#include "ostrel_core/md/find.hpp"
#include "ostrel_core/text/lower_search.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_tui::reading {

namespace found_cpp {

bool ascii_only(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace found_cpp

void Found::index(const read::Page& page) {
    Index ix;
    std::size_t bytes = 0, segs = 0;
    for (const read::Text& t : page.texts) {
        bytes += t.text.size();
        segs += t.segs.size();
    }
    ix.folded.reserve(bytes);
    ix.segs.reserve(segs);
    ix.starts.reserve(page.texts.size() + 1);
    ix.seg_starts.reserve(page.texts.size() + 1);
    ix.ascii.reserve(page.texts.size());
    for (const read::Text& t : page.texts) {
        ix.starts.push_back(ix.folded.size());
        ix.seg_starts.push_back(ix.segs.size());
        ix.ascii.push_back(found_cpp::ascii_only(t.text));
        for (const char c : t.text)
            ix.folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        ix.segs.insert(ix.segs.end(), t.segs.begin(), t.segs.end());
    }
    ix.starts.push_back(ix.folded.size());
    ix.seg_starts.push_back(ix.segs.size());
    index_ = std::move(ix);
}

std::vector<read::Hit> Found::search(const read::Page& page, const std::string& needle,
                                     const std::vector<std::size_t>* among,
                                     std::vector<std::size_t>& holding) const {
    std::vector<read::Hit> hits;
    const bool ascii_needle = found_cpp::ascii_only(needle);
    const std::string_view all(index_.folded);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    ostrel_core::text::LowerSearch quick(needle);
    const auto text_hits = [&](std::size_t ti) {
        const std::span<const read::Seg> segs(index_.segs.data() + index_.seg_starts[ti],
                                              index_.seg_starts[ti + 1] - index_.seg_starts[ti]);
        if (segs.empty()) return;
        ranges.clear();
        if (index_.ascii[ti]) {
            // The lower-case form of an ASCII text is its folded bytes; a query that is not ASCII after
            // lower-casing never matches there.
            if (!ascii_needle) return;
            const std::size_t from = index_.starts[ti], to = index_.starts[ti + 1];
            const std::string_view text = all.substr(from, to - from);
            for (std::size_t at = text.find(needle); at != std::string_view::npos;
                 at = text.find(needle, at + needle.size())) {
                ranges.emplace_back(at, at + needle.size());
            }
        } else {
            const std::string& text = page.texts[ti].text;
            if (!quick.in(text)) return;
            for (const auto& [s, e] : ostrel_core::md::find_ranges(text, needle))
                ranges.emplace_back(s.value(), e.value());
        }
        if (ranges.empty()) return;
        holding.push_back(ti);
        read::add_hits(segs, ranges, hits);
    };
    if (among != nullptr) {
        for (const std::size_t ti : *among) text_hits(ti);
    } else if (!ascii_needle) {
        for (std::size_t ti = 0; ti < index_.ascii.size(); ++ti) {
            if (!index_.ascii[ti]) text_hits(ti);
        }
    } else {
        // One pass over the whole buffer: an ASCII text where the needle shows is searched on its own,
        // then the search goes on at the next text. A text that is not ASCII may match where its folded
        // bytes do not (a capital letter outside ASCII lower-cases to ASCII), so each is searched the full
        // way.
        std::size_t ti = 0;
        for (std::size_t at = all.find(needle); at != std::string_view::npos;
             at = all.find(needle, index_.starts[ti + 1])) {
            while (index_.starts[ti + 1] <= at) ++ti;
            if (index_.ascii[ti]) text_hits(ti);
        }
        for (std::size_t t = 0; t < index_.ascii.size(); ++t) {
            if (!index_.ascii[t]) text_hits(t);
        }
    }
    std::ranges::sort(holding);
    read::sort_hits(hits);
    return hits;
}

void Found::prepare(const std::shared_ptr<const read::Page>& page) {
    if (!page) return;
    const std::shared_ptr<const read::Page> last = page_.lock();
    if (last && last.get() == page.get()) return;
    index(*page);
    page_ = page;
    query_.clear();
    texts_.clear();
    hits_.reset();
}

Hits Found::on(const std::shared_ptr<const read::Page>& page, std::string_view query) {
    static const Hits none = std::make_shared<const std::vector<read::Hit>>();
    if (!page || query.empty()) return none;
    const std::string needle = ostrel_core::text::lower(query);
    prepare(page);
    if (hits_ && needle == query_) return hits_;
    // Lower-casing maps character by character, so a text whose lower-case form holds the longer query
    // holds every start of it.
    const bool grew = hits_ && !query_.empty() && needle.starts_with(query_);
    std::vector<std::size_t> holding;
    std::vector<read::Hit> hits = search(*page, needle, grew ? &texts_ : nullptr, holding);
    query_ = needle;
    texts_ = std::move(holding);
    hits_ = std::make_shared<const std::vector<read::Hit>>(std::move(hits));
    return hits_;
}

}  // namespace ostrel_tui::reading
