/*
 * Rebuilds a styled line span by span, cutting a span where a byte range begins or ends and
 * patching the style of the covered pieces. Spans and ranges are walked together: `l` and `m`
 * bound the current span in row bytes, and the ranges that touch it are gathered as merged parts
 * before any piece is written. A range that lies across several spans is clipped to them in turn,
 * so it comes out as several pieces.
 */
#include "ostrel_tui/draw/mark_ranges.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include "ostrel_tui/read/glyphs.hpp"

namespace ostrel_tui::draw {

namespace mark_ranges_cpp {

bool ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether a character starts at `at` (or the text ends there).
bool on_boundary(std::string_view text, std::size_t at) {
    return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// A stretch to mark, as byte offsets into the current span and not into the row.
struct Part {
    std::size_t start = 0;
    std::size_t end = 0;
    bool current = false;
};

}  // namespace mark_ranges_cpp

termkit::Line mark_ranges(const termkit::Line& line, std::span<const read::Mark> ranges,
                          const termkit::Style& style, const termkit::Style& current_style) {
    using namespace mark_ranges_cpp;
    termkit::Line out;
    out.style = line.style;
    out.alignment = line.alignment;
    out.spans.reserve(line.spans.size() + 2 * ranges.size());
    std::vector<Part> parts;
    std::vector<read::Glyph> glyphs;
    std::size_t l = 0;
    // Ranges before `from` end at or before the current span and are never needed again.
    std::size_t from = 0;
    for (const termkit::Span& span : line.spans) {
        const std::string_view text = span.text;
        const std::size_t m = l + text.size();
        while (from < ranges.size() && ranges[from].end <= l) ++from;
        // Sorted by start: the ranges from `from` up to the first that starts at or after m.
        const auto past =
            std::lower_bound(ranges.begin() + static_cast<std::ptrdiff_t>(from), ranges.end(), m,
                             [](const read::Mark& r, std::size_t at) { return r.start < at; });
        parts.clear();
        bool need_glyphs = true;
        for (auto r = ranges.begin() + static_cast<std::ptrdiff_t>(from); r != past; ++r) {
            // A long early range can hold `from` back: with ranges 0–20 and 2–4 and a span
            // starting at 10, the second is dropped here.
            if (r->end <= l) continue;
            // For a span over row bytes 10 to 18, a range 6–13 becomes 0–3.
            std::size_t s = std::max(r->start, l) - l, e = std::min(r->end, m) - l;
            if (s >= e || !on_boundary(text, s) || !on_boundary(text, e)) continue;
            if (!ascii(text)) {
                if (need_glyphs) {
                    glyphs.clear();
                    read::glyphs_into(glyphs, text);
                    need_glyphs = false;
                }
                // The last cluster starting at or before `s`; when it reaches past `s`, the start
                // moves back to its first byte.
                auto in = std::ranges::upper_bound(glyphs, s, {}, &read::Glyph::start);
                if (in != glyphs.begin() && std::prev(in)->end > s) s = std::prev(in)->start;
                // With a cluster over bytes 4–8, an end at 6 moves to 8, while an end at 4 stays
                // and leaves the cluster out.
                auto at = std::ranges::upper_bound(glyphs, e, {}, &read::Glyph::start);
                if (at != glyphs.begin() && std::prev(at)->end > e && std::prev(at)->start < e)
                    e = std::prev(at)->end;
            }
            // Overlapping parts are joined, so no byte is written twice: 2–5 and 4–9 give 2–9,
            // current if either was.
            if (!parts.empty() && s < parts.back().end) {
                parts.back().end = std::max(parts.back().end, e);
                parts.back().current = parts.back().current || r->current;
            } else {
                parts.push_back({s, e, r->current});
            }
        }
        if (parts.empty()) {
            out.spans.push_back(span);
        } else {
            std::size_t at = 0;
            for (const Part& p : parts) {
                if (p.start > at)
                    out.spans.emplace_back(std::string(text.substr(at, p.start - at)), span.style);
                out.spans.emplace_back(std::string(text.substr(p.start, p.end - p.start)),
                                       span.style.patch(p.current ? current_style : style));
                at = p.end;
            }
            if (at < text.size()) out.spans.emplace_back(std::string(text.substr(at)), span.style);
        }
        l = m;
    }
    return out;
}

}  // namespace ostrel_tui::draw
