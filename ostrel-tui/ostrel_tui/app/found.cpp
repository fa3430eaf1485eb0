#include "ostrel_tui/app/found.hpp"

#include <algorithm>
#include <limits>
#include <tuple>
#include <utility>

#include "ostrel_core/md/find.hpp"
#include "ostrel_core/text/lower_search.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_tui::app {

namespace found_cpp {

bool ascii_only(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::uint32_t u32(std::size_t n) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint32_t>::max()));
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
        ix.folded += t.text;
        ix.segs.insert(ix.segs.end(), t.segs.begin(), t.segs.end());
    }
    for (char& c : ix.folded) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    ix.starts.push_back(ix.folded.size());
    ix.seg_starts.push_back(ix.segs.size());
    index_ = std::move(ix);
}

std::span<const read::Seg> Found::segs_of(std::size_t text) const {
    return {index_.segs.data() + index_.seg_starts[text],
            index_.seg_starts[text + 1] - index_.seg_starts[text]};
}

void Found::search(const read::Page& page, const std::string& needle, const std::vector<std::size_t>* among,
                   std::vector<std::size_t>& holding) {
    at_.clear();
    reach_ = 0;
    const bool ascii_needle = found_cpp::ascii_only(needle);
    const std::string_view all(index_.folded);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    ostrel_core::text::LowerSearch quick(needle);
    const auto text_hits = [&](std::size_t ti) {
        const std::span<const read::Seg> segs = segs_of(ti);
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
        // Where each hit starts, as `read::add_hits` places it: at its first stretch, or at the end of the
        // seg before when no seg shows it. The ranges ascend, and so do the segs' ends.
        auto first = segs.begin();
        for (const auto& [s, e] : ranges) {
            while (first != segs.end() && first->start + first->len <= s) ++first;
            At hit{found_cpp::u32(ti), found_cpp::u32(s), found_cpp::u32(e), 0, 0};
            if (first != segs.end() && first->start < e) {
                hit.row = found_cpp::u32(first->row);
                hit.col = found_cpp::u32(first->col + (s > first->start ? s - first->start : 0));
                std::size_t last = first->row;
                for (auto g = first + 1; g != segs.end() && g->start < e; ++g) last = g->row;
                reach_ = std::max(reach_, last - first->row);
            } else {
                const read::Seg& before = first == segs.begin() ? segs.front() : *(first - 1);
                hit.row = found_cpp::u32(before.row);
                hit.col = found_cpp::u32(before.col + before.len);
            }
            at_.push_back(hit);
        }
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
        const std::size_t ascii_holding = holding.size();
        for (std::size_t t = 0; t < index_.ascii.size(); ++t) {
            if (!index_.ascii[t]) text_hits(t);
        }
        std::inplace_merge(holding.begin(), holding.begin() + static_cast<std::ptrdiff_t>(ascii_holding),
                           holding.end());
    }
    // Stably by place, as `read::sort_hits` sorts; texts are mostly laid out in row order, so the hits
    // often come sorted already.
    const auto by_place = [](const At& a, const At& b) {
        return std::tie(a.row, a.col) < std::tie(b.row, b.col);
    };
    if (!std::is_sorted(at_.begin(), at_.end(), by_place)) std::stable_sort(at_.begin(), at_.end(), by_place);
}

void Found::prepare(const std::shared_ptr<const read::Page>& page) {
    if (!page) return;
    const std::shared_ptr<const read::Page> last = page_.lock();
    if (last && last.get() == page.get()) return;
    index(*page);
    page_ = page;
    query_.clear();
    at_.clear();
    levels_.clear();
    full_.reset();
}

std::size_t Found::look(const std::shared_ptr<const read::Page>& page, std::string_view query) {
    if (!page || query.empty()) {
        query_.clear();
        at_.clear();
        full_.reset();
        return 0;
    }
    std::string needle = ostrel_core::text::lower(query);
    prepare(page);
    if (!query_.empty() && needle == query_) return at_.size();
    // Lower-casing maps character by character, so a text whose lower-case form holds the longer query
    // holds every start of it: the texts that held the longest earlier query this one starts with are
    // all that can hold it.
    while (!levels_.empty() && !needle.starts_with(levels_.back().needle)) levels_.pop_back();
    std::vector<std::size_t> holding;
    search(*page, needle, levels_.empty() ? nullptr : &levels_.back().texts, holding);
    if (!levels_.empty() && levels_.back().needle == needle) {
        levels_.back().texts = std::move(holding);
    } else {
        levels_.push_back({needle, std::move(holding)});
    }
    query_ = std::move(needle);
    full_.reset();
    return at_.size();
}

std::size_t Found::first_from(std::size_t row) const {
    return static_cast<std::size_t>(
        std::ranges::partition_point(at_, [row](const At& a) { return a.row < row; }) - at_.begin());
}

read::Hit Found::hit(std::size_t i) const {
    const At& a = at_[i];
    std::vector<read::Hit> one;
    const std::pair<std::size_t, std::size_t> range{a.start, a.end};
    read::add_hits(segs_of(a.text), {&range, 1}, one);
    return std::move(one.front());
}

Found::Shown Found::shown(std::size_t first, std::size_t end) const {
    Shown out;
    out.first = first_from(first > reach_ ? first - reach_ : 0);
    const std::size_t last = first_from(end);
    out.hits.reserve(last > out.first ? last - out.first : 0);
    for (std::size_t i = out.first; i < last; ++i) out.hits.push_back(hit(i));
    return out;
}

Hits Found::on(const std::shared_ptr<const read::Page>& page, std::string_view query) {
    static const Hits none = std::make_shared<const std::vector<read::Hit>>();
    if (!page || query.empty()) return none;
    look(page, query);
    if (!full_) {
        std::vector<read::Hit> hits;
        hits.reserve(at_.size());
        for (std::size_t i = 0; i < at_.size(); ++i) hits.push_back(hit(i));
        full_ = std::make_shared<const std::vector<read::Hit>>(std::move(hits));
    }
    return full_;
}

}  // namespace ostrel_tui::app
