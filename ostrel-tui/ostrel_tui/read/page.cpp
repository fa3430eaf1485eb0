/*
 * Stores a page's rows in shared buffers and ties links, searchable texts and hits to byte
 * positions in them. A wrap's rows go onto the page first, then `place` shifts its row numbers by
 * the rows already there. `find` matches the logical texts, not the rows, so a match can run
 * across a wrap break; `add_hits` turns its byte range into stretches of rows through the segs.
 * `marks` then picks the stretches that fall in a window of rows, and relies on the order
 * `sort_hits` gives. `fault` checks that all these positions still agree.
 */
#include "ostrel_tui/read/page.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "ostrel_core/md/find.hpp"
#include "ostrel_core/text/lower_search.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/read/glyphs.hpp"
#include "ostrel_tui/read/wrap.hpp"
#include "termkit/unicode.hpp"
#include "tevrol/fatal.hpp"
#include "utf8kit/utf8.hpp"

namespace ostrel_tui::read {

namespace {

// The parts joined into one message; numbers in decimal.
template <class... Parts>
std::string says(const Parts&... parts) {
    std::string out;
    const auto one = [&](const auto& part) {
        // A `char` is arithmetic too and would come out as its number, so characters have to be
        // passed as strings.
        if constexpr (std::is_arithmetic_v<std::decay_t<decltype(part)>>) {
            out += std::to_string(part);
        } else {
            out += part;
        }
    };
    (one(parts), ...);
    return out;
}

// Whether a character may start or end at byte `at`: the end of the text counts, a place past it
// does not, nor does a continuation byte (10xxxxxx). In "é" (C3 A9) offsets 0 and 2 are
// boundaries, 1 is not.
bool on_boundary(std::string_view text, std::size_t at) {
    return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

// Why the text may not go to the terminal as it is, or none.
std::optional<std::string> unsafe(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const utf8kit::Decoded d = utf8kit::decode(text, pos);
        pos += d.len;
        if (!d.valid) return says("ill-formed byte at ", start);
        if (termkit::is_control(d.cp)) {
            // Room enough for "U+", the at most eight hex digits of a 32-bit value and the closing
            // null.
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(d.cp));
            return says("control character ", code, " at byte ", start);
        }
    }
    return std::nullopt;
}

// The most bytes of text, and runs, a `RowList` holds: its offsets are 32 bits.
constexpr std::size_t kMaxRowListSize = std::numeric_limits<std::uint32_t>::max();

// Narrows without a check: callers keep `n` within `kMaxRowListSize`, which `add` and `append`
// test before they store anything.
std::uint32_t offset(std::size_t n) {
    return static_cast<std::uint32_t>(n);
}

bool is_ascii(std::string_view s) {
    return std::ranges::all_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The matches of a lower-case ASCII query in an ASCII text, as `md::find_ranges` gives them: there the
// lower-case form is the text with its letters folded byte for byte, so no character needs decoding.
void ascii_ranges(std::string_view text, std::string_view query,
                  std::vector<std::pair<std::size_t, std::size_t>>& out) {
    const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const std::size_t q = query.size();
    // The query must not be empty, or `at` would never move; `Page::find` returns before that.
    // Matches do not overlap: "aa" in "aaaa" gives [0, 2) and [2, 4).
    for (std::size_t at = 0; at + q <= text.size();) {
        std::size_t k = 0;
        while (k < q && folded(text[at + k]) == query[k]) ++k;
        if (k == q) {
            out.emplace_back(at, at + q);
            at += q;
        } else {
            ++at;
        }
    }
}

}  // namespace

Piece piece(std::string_view text, termkit::Style style, std::optional<std::size_t> link) {
    return Piece{link, std::string(text), style};
}

std::size_t pieces_width(std::span<const Piece> pieces) {
    std::string joined;
    for (const Piece& p : pieces) shown_into(joined, p.text);
    return cols(joined);
}

RowList::RowList(std::initializer_list<termkit::Line> lines) {
    for (const termkit::Line& line : lines) push_back(line);
}

// Builds a new line with copied texts on each call and does not check `row`; `text` and `runs`
// read the same row without copying.
const termkit::Line RowList::operator[](std::size_t row) const {
    termkit::Line line;
    const std::span<const Run> rs = runs(row);
    line.spans.reserve(rs.size());
    for (const Run& r : rs) line.spans.emplace_back(std::string(text(r)), r.style);
    return line;
}

const termkit::Line RowList::at(std::size_t row) const {
    if (row >= size()) throw std::out_of_range("no such page row");
    return (*this)[row];
}

// Only row starts are stored, so a row ends where the next begins, or at the end of the buffer for
// the last one. With rows starting at bytes 0, 5 and 5, row 1 is empty. The view points into the
// list's buffer and must not be kept across a change of the list.
std::string_view RowList::text(std::size_t row) const {
    const std::size_t from = rows_[row].byte;
    const std::size_t to = row + 1 < rows_.size() ? rows_[row + 1].byte : text_.size();
    return std::string_view(text_).substr(from, to - from);
}

std::span<const Run> RowList::runs(std::size_t row) const {
    const std::size_t from = rows_[row].run;
    const std::size_t to = row + 1 < rows_.size() ? rows_[row + 1].run : runs_.size();
    return std::span(runs_).subspan(from, to - from);
}

void RowList::push_back(const termkit::Line& line) {
    start_row();
    for (const termkit::Span& s : line.spans) add(s.text, s.style);
}

// The new row begins at the current end of both buffers, which also fixes the end of the row
// before it; from then on `add` can reach only the new row.
void RowList::start_row() {
    rows_.push_back({offset(runs_.size()), offset(text_.size())});
}

void RowList::add(std::string_view text, termkit::Style style, bool merge) {
    // Compared by subtraction, so the sum cannot overflow; `text_` never exceeds the limit.
    if (text.size() > kMaxRowListSize - text_.size()) return;
    // The first test makes sure the last run belongs to the last row. Without it, the first text
    // of a new row could lengthen a run of the row above.
    if (merge && runs_.size() > rows_.back().run && runs_.back().len > 0 && runs_.back().style == style) {
        runs_.back().len += offset(text.size());
    } else {
        // Leaves before the text is appended, so no bytes end up in the buffer without a run that
        // covers them.
        if (runs_.size() >= kMaxRowListSize) return;
        runs_.push_back({offset(text_.size()), offset(text.size()), style});
    }
    text_.append(text);
}

// Copies the buffers whole and shifts the offsets by the old sizes: with 7 runs and 100 bytes
// here, a row at run 2, byte 30 becomes run 9, byte 130. `other` must be a different list, as the
// loops grow the arrays they would be reading.
void RowList::append(const RowList& other) {
    const std::size_t runs = runs_.size();
    const std::size_t bytes = text_.size();
    if (other.text_.size() > kMaxRowListSize - bytes || other.runs_.size() > kMaxRowListSize - runs) {
        // Past what a list holds: the rows come without their text.
        for (std::size_t i = 0; i < other.rows_.size(); ++i) start_row();
        return;
    }
    for (const At& at : other.rows_) rows_.push_back({offset(at.run + runs), offset(at.byte + bytes)});
    for (Run r : other.runs_) {
        r.start += offset(bytes);
        runs_.push_back(r);
    }
    text_.append(other.text_);
}

// The list must not be empty. The row's entry holds both cut points, so it is removed last.
void RowList::pop_back() {
    text_.resize(rows_.back().byte);
    runs_.resize(rows_.back().run);
    rows_.pop_back();
}

void RowList::resize(std::size_t n) {
    if (n >= size()) {
        // Added rows all start at the current end of the buffers, which makes them empty.
        rows_.resize(n, At{offset(runs_.size()), offset(text_.size())});
        return;
    }
    // Row `n` is the first one dropped, and its start is where the kept text and runs end; it has
    // to be read before `rows_` shrinks.
    text_.resize(rows_[n].byte);
    runs_.resize(rows_[n].run);
    rows_.resize(n);
}

void RowList::reserve(std::size_t rows, std::size_t runs, std::size_t bytes) {
    // Room is made by doubling, as appending would: a list that grows by many small reserves is not
    // copied each time.
    const auto grow = [](auto& v, std::size_t more) {
        // With 100 elements, a capacity of 128 and 40 more wanted, only 28 fit, so max(140, 256) =
        // 256 is reserved.
        if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
    };
    grow(rows_, rows);
    grow(runs_, runs);
    grow(text_, bytes);
}

std::string row_text(const termkit::Line& row) {
    std::string text;
    for (const auto& run : row.spans) text += run.text;
    return text;
}

void Page::add(Wrapped wrapped) {
    // Taken before the rows are appended: it is the page row on which the wrap's row 0 lands.
    const std::size_t top = rows.size();
    rows.append(wrapped.lines);
    place(top, std::move(wrapped));
}

void Page::add_wrap(std::span<const Piece> pieces, std::size_t width,
                    std::span<const termkit::Span> first_lead,
                    std::span<const termkit::Span> continuation_lead) {
    const std::size_t top = rows.size();
    place(top, wrap_onto(rows, pieces, width, first_lead, continuation_lead));
}

// Runs after the wrap's rows are on the page. With `top` 12, a spot on the wrap's row 1 lands on
// row 13. Spots are added to those a link already has, while its `row` is set anew.
void Page::place(std::size_t top, Wrapped wrapped) {
    for (const WrapFirst& f : wrapped.firsts) {
        if (f.link >= links.size()) tevrol::fatal("a wrapped piece names a link the page does not have");
        links[f.link].row = top + f.row;
    }
    for (const WrapSpot& s : wrapped.spots) {
        if (s.link >= links.size()) tevrol::fatal("a wrapped piece names a link the page does not have");
        links[s.link].spots.push_back({top + s.row, s.start, s.end});
    }
    // A text that shows nothing is not stored, since `fault` rejects texts without segs.
    if (!wrapped.segs.empty()) {
        for (Seg& seg : wrapped.segs) seg.row += top;
        texts.push_back({std::move(wrapped.text), std::move(wrapped.segs)});
    }
}

std::vector<Hit> Page::find(std::string_view query) const {
    std::vector<Hit> hits;
    if (query.empty()) return hits;
    const std::string needle = ostrel_core::text::lower(query);
    const bool ascii_needle = is_ascii(needle);
    // Most texts hold no match: a quick look first, and the byte ranges only for those that do.
    ostrel_core::text::LowerSearch quick(needle);
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const Text& t : texts) {
        if (t.segs.empty()) continue;
        ranges.clear();
        // Both sides have to be ASCII for the byte-wise search; any other pair goes through the
        // quick test and then the full search.
        if (ascii_needle && is_ascii(t.text)) {
            ascii_ranges(t.text, needle, ranges);
        } else if (quick.in(t.text)) {
            for (const auto& [start, end] : ostrel_core::md::find_ranges(t.text, needle))
                ranges.emplace_back(start.value(), end.value());
        }
        add_hits(t.segs, ranges, hits);
    }
    sort_hits(hits);
    return hits;
}

void add_hits(std::span<const Seg> segs, std::span<const std::pair<std::size_t, std::size_t>> ranges,
              std::vector<Hit>& out) {
    if (segs.empty()) return;
    // Example: segs of bytes 0–4 at row 3, col 2 and bytes 6–9 at row 4, col 0. The range [3, 8)
    // gives row 3 [5, 7) and row 4 [0, 2); byte 5, the space at the break, is in no stretch.
    for (const auto& [s, e] : ranges) {
        // Segs ascend and do not overlap, so their ends ascend too.
        const auto first = std::partition_point(segs.begin(), segs.end(),
                                                [s = s](const Seg& g) { return g.start + g.len <= s; });
        Hit hit;
        for (auto g = first; g != segs.end() && g->start < e; ++g) {
            const std::size_t from = g->col + (s > g->start ? s - g->start : 0);
            const std::size_t to = g->col + (std::min(e, g->start + g->len) - g->start);
            hit.stretches.push_back({g->row, from, to});
        }
        if (!hit.stretches.empty()) {
            hit.row = hit.stretches.front().row;
            hit.col = hit.stretches.front().start;
        } else {
            // No seg shows the match, so it sits at the end of the seg before it. In the example
            // above, [5, 6) lands on row 3, col 7. When no seg comes before, the first one stands
            // in.
            const Seg& before = first == segs.begin() ? segs.front() : *(first - 1);
            hit.row = before.row;
            hit.col = before.col + before.len;
        }
        out.push_back(std::move(hit));
    }
}

// Being stable, the sort keeps hits at the same place in the order they were found, so an index
// into the hits means the same on every equal search.
void sort_hits(std::vector<Hit>& hits) {
    const auto by_place = [](const Hit& a, const Hit& b) {
        return std::tie(a.row, a.col) < std::tie(b.row, b.col);
    };
    // Texts are mostly laid out in row order: the hits often come sorted already.
    if (!std::is_sorted(hits.begin(), hits.end(), by_place))
        std::stable_sort(hits.begin(), hits.end(), by_place);
}

// Returns at the first problem, checking rows, then texts, links and `line_rows`. Within a seg the
// order matters: both ranges are known to be inside their strings before `substr` is called, which
// throws when its start is past the end.
std::optional<std::string> Page::fault() const {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (auto why = unsafe(rows.text(r))) return says("row ", r, ": ", *why);
    }
    for (std::size_t ti = 0; ti < texts.size(); ++ti) {
        const Text& t = texts[ti];
        if (t.segs.empty()) return says("text ", ti, " has no segs");
        std::size_t after = 0;
        for (std::size_t si = 0; si < t.segs.size(); ++si) {
            const Seg& g = t.segs[si];
            const auto where = says("text ", ti, " seg ", si, " (", g.start, "+", g.len, " at row ", g.row,
                                    " col ", g.col, ")");
            if (si > 0 && g.start < after) return where + ": overlaps or goes back";
            after = g.start + g.len;
            if (after > t.text.size()) return where + ": past the end of its text";
            if (g.row >= rows.size()) return where + ": no such row";
            const std::string_view rt = rows.text(g.row);
            if (g.col + g.len > rt.size()) return where + ": past the end of its row";
            if (!on_boundary(t.text, g.start) || !on_boundary(t.text, after) || !on_boundary(rt, g.col) ||
                !on_boundary(rt, g.col + g.len)) {
                return where + ": not on a character boundary";
            }
            if (std::string_view(t.text).substr(g.start, g.len) != rt.substr(g.col, g.len)) {
                return where + ": bytes differ from the row's";
            }
        }
    }
    for (std::size_t li = 0; li < links.size(); ++li) {
        const Link& l = links[li];
        // A link without spots may carry any row, as it is shown nowhere.
        if (!l.spots.empty() && l.row >= rows.size())
            return says("link ", li, ": row ", l.row, " past the page");
        for (const Spot& s : l.spots) {
            const auto where = says("link ", li, " spot row ", s.row, " [", s.start, ", ", s.end, ")");
            if (s.row >= rows.size()) return where + ": no such row";
            const std::string_view rt = rows.text(s.row);
            if (s.start > s.end || s.end > rt.size()) return where + ": outside its row";
            if (!on_boundary(rt, s.start) || !on_boundary(rt, s.end))
                return where + ": not on a character boundary";
        }
    }
    for (std::size_t i = 0; i < line_rows.size(); ++i) {
        const LineRow& lr = line_rows[i];
        // A row equal to the row count is allowed: it is the place just below the last row. Source
        // lines must strictly ascend, while several may share a row.
        if (lr.row > rows.size()) return says("line_rows ", i, ": row ", lr.row, " past the page");
        if (i > 0 && (lr.line <= line_rows[i - 1].line || lr.row < line_rows[i - 1].row)) {
            return says("line_rows ", i, ": (", lr.line, ", ", lr.row, ") does not ascend");
        }
    }
    return std::nullopt;
}

// Works on the window [first, end) alone; `out[0]` belongs to row `first`. An empty or reversed
// window gives no rows.
std::vector<std::vector<Mark>> marks(std::span<const Hit> hits, std::optional<std::size_t> current,
                                     std::size_t first, std::size_t end) {
    std::vector<std::vector<Mark>> out;
    if (end <= first) return out;
    out.resize(end - first);
    // Hits are sorted by their first row, so everything from the first hit at or below `end` can
    // be skipped at once. The top has no such cut: a hit that starts above the window may still
    // reach into it.
    const auto shown_end =
        std::partition_point(hits.begin(), hits.end(), [end](const Hit& h) { return h.row < end; });
    for (auto h = hits.begin(); h != shown_end; ++h) {
        if (h->stretches.empty() || h->stretches.back().row < first) continue;
        const bool is_current = current && *current == static_cast<std::size_t>(h - hits.begin());
        // Skips the stretches above the window. With `first` 10, a hit on rows 9 and 10 leaves one
        // mark, in `out[0]`.
        auto s = std::partition_point(h->stretches.begin(), h->stretches.end(),
                                      [first](const Spot& st) { return st.row < first; });
        for (; s != h->stretches.end() && s->row < end; ++s) {
            out[s->row - first].push_back({s->start, s->end, is_current});
        }
    }
    // Hits are ordered by where they start, not by where they continue. One that starts on row 9
    // and goes on at row 10, col 40 comes before one at row 10, col 5, so each row needs its own
    // sort.
    for (auto& row : out) {
        std::stable_sort(row.begin(), row.end(),
                         [](const Mark& a, const Mark& b) { return a.start < b.start; });
    }
    return out;
}

}  // namespace ostrel_tui::read
