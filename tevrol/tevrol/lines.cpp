/*
 * Holds a text as rows grouped into chunks, both behind shared pointers, so an assigned text
 * shares storage and an edit copies just the chunk and row it writes. starts_ gives the first row
 * of each chunk and must agree with chunks_; splice restores this after adding or removing rows. A
 * change takes a fresh version and leaves a record, from which changed_from and kept_since tell
 * what happened after an earlier version. Comparisons skip shared storage by pointer.
 */
#include "tevrol/lines.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>

#include "tevrol/fatal.hpp"
#include "tevrol/helper/unicode.hpp"

namespace tevrol {

namespace {

// Chunks hold about this many rows; a chunk is split when it passes twice that and merged with its
// neighbour when it falls below half.
constexpr std::size_t chunk_rows = 128;

// How many row changes a text keeps on record for `kept_since`: more than a frame's worth of keys.
constexpr std::size_t kept_steps = 32;

}  // namespace

// One counter serves all texts, so two texts edited apart do not arrive at the same version.
// Relaxed order is enough because only the number's uniqueness matters.
std::uint64_t Lines::next_version() {
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Records an edit within one row; head and tail are the characters at its start and end that the
// edit leaves alone. When the record is full the oldest step goes, and its version becomes the
// earliest that kept_since can answer for. touched runs first because it sets the version the step
// stores.
void Lines::changed(std::size_t row, std::size_t head, std::size_t tail) {
    touched(row);
    if (steps_.size() == kept_steps) {
        known_from_ = steps_.front().version;
        steps_.erase(steps_.begin());
    }
    steps_.push_back(Step{version_, row, head, tail});
}

// Adding or removing rows shifts the row numbers that steps are filed under, so the steps are
// dropped and kept_since starts over at the new version.
void Lines::restructured(std::size_t from) {
    touched(from);
    known_from_ = version_;
    steps_.clear();
}

void Lines::touched(std::size_t row) {
    version_ = next_version();
    if (touched_.size() == kept_steps) {
        touched_from_ = touched_.front().version;
        touched_.erase(touched_.begin());
    }
    touched_.push_back(Touch{version_, row});
}

// Gives the lowest row changed after version since, the largest size_t when nothing changed, and
// none when since is not on record. With touches at versions 5, 6 and 7 on rows 9, 3 and 8, asking
// since 5 gives min(3, 8) = 3.
std::optional<std::size_t> Lines::changed_from(std::uint64_t since) const {
    std::size_t first = static_cast<std::size_t>(-1);
    if (since == version_) return first;
    std::size_t from = 0;
    if (since != touched_from_) {
        const auto it = std::find_if(touched_.begin(), touched_.end(),
                                     [&](const Touch& t) { return t.version == since; });
        if (it == touched_.end()) return std::nullopt;
        from = static_cast<std::size_t>(it - touched_.begin()) + 1;
    }
    for (std::size_t i = from; i < touched_.size(); ++i) first = std::min(first, touched_[i].row);
    return first;
}

// Takes the smallest head and tail of the steps on one row. Inserting at column 4 of 10 characters
// keeps 4 and 6, then at column 7 of 11 keeps 7 and 4, so the first 4 and last 4 are untouched.
// Without steps on the row both are the largest size_t.
std::optional<Lines::Kept> Lines::kept_since(std::uint64_t since, std::size_t row) const {
    constexpr std::size_t all = static_cast<std::size_t>(-1);
    std::size_t from = 0;
    if (since != known_from_) {
        const auto it =
            std::find_if(steps_.begin(), steps_.end(), [&](const Step& s) { return s.version == since; });
        if (it == steps_.end()) return std::nullopt;
        from = static_cast<std::size_t>(it - steps_.begin()) + 1;
    }
    Kept kept{all, all};
    for (std::size_t i = from; i < steps_.size(); ++i) {
        if (steps_[i].row != row) continue;
        kept.head = std::min(kept.head, steps_[i].head);
        kept.tail = std::min(kept.tail, steps_[i].tail);
    }
    return kept;
}

Lines::Lines(std::vector<Line> rows) {
    std::vector<LinePtr> add;
    add.reserve(rows.size());
    for (auto& r : rows) add.push_back(std::make_shared<Line>(std::move(r)));
    splice(0, 0, std::move(add), nullptr);
}

Lines::Lines(std::initializer_list<std::u32string_view> rows) {
    std::vector<LinePtr> add;
    add.reserve(rows.size());
    for (auto r : rows) add.push_back(std::make_shared<Line>(r));
    splice(0, 0, std::move(add), nullptr);
}

// The text after the last line feed is a row even when empty: an empty text gives one empty row,
// and one ending in a line feed gives an empty last row.
Lines Lines::from_text(std::string_view utf8) {
    std::vector<Line> rows;
    std::size_t start = 0;
    while (true) {
        auto nl = utf8.find('\n', start);
        if (nl == std::string_view::npos) {
            rows.push_back(helper::to_u32(utf8.substr(start)));
            break;
        }
        rows.push_back(helper::to_u32(utf8.substr(start, nl - start)));
        start = nl + 1;
    }
    return Lines(std::move(rows));
}

// Needs row below size_. The chunk before the first one that starts after the row holds it: with
// starts 0, 128 and 256, row 130 finds index 2 and gives chunk 1, offset 2. This relies on chunks
// not being empty, which splice sees to.
std::pair<std::size_t, std::size_t> Lines::locate(std::size_t row) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), row);
    std::size_t ci = static_cast<std::size_t>(it - starts_.begin()) - 1;
    return {ci, row - starts_[ci]};
}

const Line& Lines::operator[](std::size_t row) const {
    if (row >= size_) fatal("row out of range");
    auto [ci, off] = locate(row);
    return *chunks_[ci]->rows[off];
}

const Line* Lines::get(std::size_t row) const {
    return row < size_ ? &(*this)[row] : nullptr;
}

std::size_t Lines::len(std::size_t row) const {
    return row < size_ ? (*this)[row].size() : 0;
}

std::size_t Lines::last_col(std::size_t row) const {
    auto n = len(row);
    return n == 0 ? 0 : n - 1;
}

std::optional<char32_t> Lines::at(Position p) const {
    const Line* l = get(p.row);
    if (!l || p.col >= l->size()) return std::nullopt;
    return (*l)[p.col];
}

// Goes from a row's last character to column 0 of the row below, so an empty row is a stop of its
// own. None at the end of the text.
std::optional<Position> Lines::next(Position p) const {
    if (p.row >= size_) return std::nullopt;
    if (p.col + 1 < len(p.row)) return Position{p.row, p.col + 1};
    if (p.row + 1 < size_) return Position{p.row + 1, 0};
    return std::nullopt;
}

std::optional<Position> Lines::prev(Position p) const {
    if (p.row >= size_) return std::nullopt;
    p.col = std::min(p.col, last_col(p.row));
    if (p.col > 0) return Position{p.row, p.col - 1};
    if (p.row > 0) return Position{p.row - 1, last_col(p.row - 1)};
    return std::nullopt;
}

// Copying a chunk copies its row pointers and not their text; other texts holding the old chunk
// keep their view.
Lines::Chunk& Lines::own_chunk(std::size_t ci) {
    auto& c = chunks_[ci];
    if (c.use_count() > 1) c = std::make_shared<Chunk>(*c);
    return *c;
}

void Lines::replace(std::size_t row, Line line) {
    if (row >= size_) fatal("row out of range");
    auto [ci, off] = locate(row);
    own_chunk(ci).rows[off] = std::make_shared<Line>(std::move(line));
    changed(row, 0, 0);
}

Line& Lines::edit(std::size_t row) {
    return edit(row, 0, 0);
}

// Head and tail are the caller's promise, which kept_since passes on unchecked. The version is
// taken here, before the writing, so use the reference at once: a later write goes unrecorded, and
// once the text has been assigned elsewhere it would show there too.
Line& Lines::edit(std::size_t row, std::size_t head, std::size_t tail) {
    if (row >= size_) fatal("row out of range");
    changed(row, head, tail);
    auto [ci, off] = locate(row);
    // The chunk is made private first: copying it raises the use count of its rows, and the test
    // below then sees that the row is shared.
    auto& p = own_chunk(ci).rows[off];
    if (p.use_count() > 1) {
        // The copy has room for what an edit adds: a copy of the row's exact size would be copied once
        // more by the first character typed into it, which for a long row is most of a key's cost.
        auto copy = std::make_shared<Line>();
        copy->reserve(p->size() + p->size() / 16 + 16);
        copy->append(*p);
        p = std::move(copy);
    }
    return *p;
}

// Entries before from_chunk must already be right, as the first sum builds on them. The running
// sum ends as the total row count.
void Lines::reindex(std::size_t from_chunk) {
    starts_.resize(chunks_.size());
    std::size_t row = from_chunk == 0 ? 0 : starts_[from_chunk - 1] + chunks_[from_chunk - 1]->rows.size();
    for (std::size_t i = from_chunk; i < chunks_.size(); ++i) {
        starts_[i] = row;
        row += chunks_[i]->rows.size();
    }
    size_ = row;
}

// Lays the touched chunks out flat, edits them as one list, cuts that into new chunks and puts
// these in the old place; the other chunks keep their pointers. Arguments beyond the text are cut
// to it, so an at past the end appends. An empty change takes no new version.
void Lines::splice(std::size_t at, std::size_t remove_count, std::vector<LinePtr> add,
                   std::vector<Line>* removed) {
    at = std::min(at, size_);
    remove_count = std::min(remove_count, size_ - at);
    if (remove_count == 0 && add.empty()) return;
    restructured(at);

    // The chunks the change touches: from the one holding `at` (or the last one, when appending) to the
    // one holding the last removed row.
    std::size_t c0 = 0, c1 = 0;
    if (!chunks_.empty()) {
        c0 = at < size_ ? locate(at).first : chunks_.size() - 1;
        c1 = remove_count > 0 ? locate(at + remove_count - 1).first : c0;
    }
    std::vector<LinePtr> flat;
    std::size_t base = chunks_.empty() ? 0 : starts_[c0];
    if (!chunks_.empty()) {
        for (std::size_t i = c0; i <= c1; ++i)
            flat.insert(flat.end(), chunks_[i]->rows.begin(), chunks_[i]->rows.end());
    }
    std::size_t local = at - base;
    if (removed) {
        removed->reserve(removed->size() + remove_count);
        for (std::size_t i = 0; i < remove_count; ++i) {
            auto& p = flat[local + i];
            removed->push_back(p.use_count() == 1 ? std::move(*p) : *p);
        }
    }
    flat.erase(flat.begin() + static_cast<std::ptrdiff_t>(local),
               flat.begin() + static_cast<std::ptrdiff_t>(local + remove_count));
    flat.insert(flat.begin() + static_cast<std::ptrdiff_t>(local), std::make_move_iterator(add.begin()),
                std::make_move_iterator(add.end()));
    std::size_t end_chunk = chunks_.empty() ? 0 : c1 + 1;
    // A small remainder takes its right neighbour in, so removals do not leave many tiny chunks behind.
    if (flat.size() < chunk_rows / 2 && end_chunk < chunks_.size()) {
        flat.insert(flat.end(), chunks_[end_chunk]->rows.begin(), chunks_[end_chunk]->rows.end());
        ++end_chunk;
    }
    std::vector<ChunkPtr> made;
    // With no rows left no chunk is made, since an empty one would break locate and the comparison
    // walks.
    if (!flat.empty()) {
        // Up to 256 rows stay one chunk. 257 rows give (257 + 127) / 128 = 3 pieces of 85 with 2
        // rows over, which go to the first pieces: 86, 86 and 85.
        std::size_t pieces = flat.size() <= 2 * chunk_rows ? 1 : (flat.size() + chunk_rows - 1) / chunk_rows;
        std::size_t each = flat.size() / pieces, extra = flat.size() % pieces, pos = 0;
        for (std::size_t i = 0; i < pieces; ++i) {
            std::size_t n = each + (i < extra ? 1 : 0);
            auto c = std::make_shared<Chunk>();
            c->rows.assign(std::make_move_iterator(flat.begin() + static_cast<std::ptrdiff_t>(pos)),
                           std::make_move_iterator(flat.begin() + static_cast<std::ptrdiff_t>(pos + n)));
            made.push_back(std::move(c));
            pos += n;
        }
    }
    std::size_t start_chunk = chunks_.empty() ? 0 : c0;
    chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(start_chunk),
                  chunks_.begin() + static_cast<std::ptrdiff_t>(end_chunk));
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(start_chunk),
                   std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    reindex(start_chunk);
}

void Lines::insert(std::size_t at, Line line) {
    std::vector<LinePtr> add;
    add.push_back(std::make_shared<Line>(std::move(line)));
    splice(at, 0, std::move(add), nullptr);
}

void Lines::insert(std::size_t at, std::vector<Line> rows) {
    std::vector<LinePtr> add;
    add.reserve(rows.size());
    for (auto& r : rows) add.push_back(std::make_shared<Line>(std::move(r)));
    splice(at, 0, std::move(add), nullptr);
}

// Returns the rows taken out, fewer than count when the text ends first.
std::vector<Line> Lines::remove(std::size_t at, std::size_t count) {
    std::vector<Line> out;
    if (at >= size_ || count == 0) return out;
    splice(at, count, {}, &out);
    return out;
}

void Lines::clear() {
    restructured(0);
    chunks_.clear();
    starts_.clear();
    size_ = 0;
}

// A column past the row's end gives an empty new row; a row past the text does nothing.
void Lines::split(Position p) {
    if (p.row >= size_) return;
    Line& l = edit(p.row);
    std::size_t c = std::min(p.col, l.size());
    Line rest = l.substr(c);
    l.erase(c);
    insert(p.row + 1, std::move(rest));
}

// Appends the row below with nothing in between. The check guarantees that remove returns a row
// for front. Removing first puts the edit after the restructuring, so its step stays on record.
void Lines::join(std::size_t row) {
    if (row + 1 >= size_) return;
    Line next = std::move(remove(row + 1, 1).front());
    edit(row) += next;
}

// Both ends are included: over rows abc and def, {0, 1} to {1, 1} gives bc and de. An end past the
// last row moves to the last character; a reversed range gives nothing.
std::vector<Line> Lines::copy(Position start, Position end) const {
    std::vector<Line> out;
    if (size_ == 0 || end < start || start.row >= size_) return out;
    if (end.row >= size_) end = {size_ - 1, last_col(size_ - 1)};
    if (start.col == 0 && end.col == last_col(end.row)) {
        for (std::size_t r = start.row; r <= end.row; ++r) out.push_back((*this)[r]);
        return out;
    }
    const Line& first = (*this)[start.row];
    std::size_t s = std::min(start.col, first.size());
    if (start.row == end.row) {
        std::size_t e = std::min(end.col + 1, first.size());
        out.push_back(first.substr(s, e > s ? e - s : 0));
        return out;
    }
    out.push_back(first.substr(s));
    for (std::size_t r = start.row + 1; r < end.row; ++r) out.push_back((*this)[r]);
    const Line& last = (*this)[end.row];
    out.push_back(last.substr(0, std::min(end.col + 1, last.size())));
    return out;
}

// Takes out what copy would return. From column 0 to exactly the last column the rows themselves
// go; otherwise the remains are joined, so abc and def cut from {0, 1} to {1, 1} leave af.
std::vector<Line> Lines::extract(Position start, Position end) {
    if (size_ == 0 || end < start || start.row >= size_) return {};
    if (end.row >= size_) end = {size_ - 1, last_col(size_ - 1)};
    if (start.col == 0 && end.col == last_col(end.row)) return remove(start.row, end.row - start.row + 1);
    auto out = copy(start, end);
    if (start.row == end.row) {
        Line& l = edit(start.row);
        std::size_t s = std::min(start.col, l.size());
        std::size_t e = std::min(end.col + 1, l.size());
        if (e > s) l.erase(s, e - s);
        return out;
    }
    // The rest of the end row is saved before that row is removed.
    Line rest = (*this)[end.row].substr(std::min(end.col + 1, len(end.row)));
    remove(start.row + 1, end.row - start.row);
    Line& first = edit(start.row);
    first.erase(std::min(start.col, first.size()));
    first += rest;
    return out;
}

std::vector<Line> Lines::to_vector() const {
    std::vector<Line> out;
    out.reserve(size_);
    for (auto& c : chunks_)
        for (auto& r : c->rows) out.push_back(*r);
    return out;
}

// Counts characters, not bytes, plus one per row for its line feed: in ab and cde, {1, 1} is 3 + 1
// = 4. A row past the end gives the end of the text.
std::size_t Lines::offset_of(Position p) const {
    if (size_ == 0) return 0;
    if (p.row >= size_) p = {size_ - 1, len(size_ - 1)};
    std::size_t off = 0;
    for (std::size_t ci = 0; ci < chunks_.size() && starts_[ci] < p.row; ++ci) {
        const auto& rows = chunks_[ci]->rows;
        for (std::size_t i = 0; i < rows.size() && starts_[ci] + i < p.row; ++i) off += rows[i]->size() + 1;
    }
    return off + std::min(p.col, len(p.row));
}

// Reverses offset_of: 4 in ab and cde passes 3 for the first row and leaves {1, 1}. An offset
// equal to a row's length stays just past its last character; one beyond the text gives its end.
Position Lines::position_at(std::size_t offset) const {
    std::size_t row = 0;
    for (const auto& chunk : chunks_) {
        for (const auto& r : chunk->rows) {
            if (offset <= r->size() || row + 1 == size_) return {row, std::min(offset, r->size())};
            offset -= r->size() + 1;
            ++row;
        }
    }
    return {0, 0};
}

// Line feeds go between rows and not after the last, matching how from_text splits. A text without
// rows and one with a single empty row both give an empty string.
std::string Lines::text() const {
    std::string out;
    bool first = true;
    for (auto& c : chunks_) {
        for (auto& r : c->rows) {
            if (!first) out.push_back('\n');
            first = false;
            for (char32_t ch : *r) helper::append_utf8(out, ch);
        }
    }
    return out;
}

namespace {

// The first position from `i` below `end` whose character may start a match: one of the two ASCII cases, or
// any non-ASCII character (its full lower case may still be the ASCII one). `end` when there is none.
std::size_t next_start(const Line& l, std::size_t i, std::size_t end, char32_t lo, char32_t up) {
#ifdef __SSE2__
    const __m128i vlo = _mm_set1_epi32(static_cast<int>(lo));
    const __m128i vup = _mm_set1_epi32(static_cast<int>(up));
    const __m128i ascii_max = _mm_set1_epi32(0x7F);
    // A hit says only that one of the four is a candidate; the loop below finds which, and also
    // takes the last characters that do not fill a block.
    for (; i + 4 <= end; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.data() + i));
        // Signed compare: characters are at most 0x10FFFF, so none is negative.
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(v, vlo), _mm_cmpeq_epi32(v, vup)),
                                         _mm_cmpgt_epi32(v, ascii_max));
        if (_mm_movemask_epi8(hit) != 0) break;
    }
#endif
    for (; i < end; ++i) {
        const char32_t c = l[i];
        // The Kelvin sign U+212A, for example, lowers to k, so non-ASCII characters cannot be
        // ruled out here.
        if (c >= 0x80 || c == lo || c == up) return i;
    }
    return end;
}

}  // namespace

// Finds matches within single rows, in order and without overlap: aa in aaaaa gives columns 0 and
// 2. Full lower-case forms are compared character by character, so a match is as long as the
// pattern.
std::vector<Position> Lines::find(std::u32string_view pattern) const {
    std::vector<Position> out;
    if (pattern.empty()) return out;
    std::vector<std::u32string> want;
    want.reserve(pattern.size());
    for (char32_t c : pattern) want.push_back(helper::lower_full(c));
    auto same = [&](char32_t c, const std::u32string& w) {
        if (c < 0x80 && w.size() == 1 && w[0] < 0x80) return (c >= U'A' && c <= U'Z' ? c + 32 : c) == w[0];
        return helper::lower_full(c) == w;
    };
    std::size_t m = want.size();
    // Most patterns start with an ASCII character; an ASCII character of the text that is neither of its two
    // cases cannot start a match, so those are skipped four at a time without a case mapping.
    const bool ascii_first = want[0].size() == 1 && want[0][0] < 0x80;
    const char32_t first_lo = ascii_first ? want[0][0] : 0;
    const char32_t first_up = first_lo >= U'a' && first_lo <= U'z' ? first_lo - 32 : first_lo;
    std::size_t row = 0;
    for (auto& chunk : chunks_) {
        for (auto& rp : chunk->rows) {
            const Line& l = *rp;
            std::size_t i = 0;
            while (i + m <= l.size()) {
                // The limit is the first column where the pattern no longer fits; next_start
                // returns it when nothing is found, and the check below then ends the row.
                if (ascii_first) i = next_start(l, i, l.size() - m + 1, first_lo, first_up);
                if (i + m > l.size()) break;
                std::size_t k = 0;
                while (k < m && same(l[i + k], want[k])) ++k;
                if (k == m) {
                    out.push_back({row, i});
                    i += m;
                } else {
                    ++i;
                }
            }
            ++row;
        }
    }
    return out;
}

// Takes the other text's version and records along with its chunks, so both answer for the same
// versions. Pointers that already agree are left alone, which saves changing their use counts.
Lines& Lines::operator=(const Lines& other) {
    if (this == &other) return *this;
    if (chunks_.size() == other.chunks_.size()) {
        for (std::size_t i = 0; i < chunks_.size(); ++i) {
            if (chunks_[i] != other.chunks_[i]) chunks_[i] = other.chunks_[i];
        }
    } else {
        chunks_ = other.chunks_;
    }
    starts_ = other.starts_;
    size_ = other.size_;
    version_ = other.version_;
    known_from_ = other.known_from_;
    steps_ = other.steps_;
    touched_from_ = other.touched_from_;
    touched_ = other.touched_;
    return *this;
}

// Compares pointers only: equal rows in separate chunks are not counted.
std::size_t Lines::same_chunks_ahead(const Lines& b) const {
    const std::size_t m = std::min(chunks_.size(), b.chunks_.size());
    std::size_t k = 0;
    while (k < m && chunks_[k] == b.chunks_[k]) ++k;
    return k;
}

std::size_t Lines::same_chunks_behind(const Lines& b) const {
    const std::size_t m = std::min(chunks_.size(), b.chunks_.size());
    std::size_t k = 0;
    while (k < m && chunks_[chunks_.size() - 1 - k] == b.chunks_[b.chunks_.size() - 1 - k]) ++k;
    return k;
}

// Counts leading rows held by the same pointer; equal text in separate row objects ends the count.
std::size_t Lines::shared_head(const Lines& b) const {
    // The leading chunks both hold are told apart by their pointers alone; the rows of the first chunk that
    // differs are then compared one by one.
    std::size_t ca = same_chunks_ahead(b), oa = 0, cb = ca, ob = 0;
    std::size_t n = ca < chunks_.size() ? starts_[ca] : size_;
    while (ca < chunks_.size() && cb < b.chunks_.size()) {
        const auto& x = chunks_[ca];
        const auto& y = b.chunks_[cb];
        // Chunk borders can differ between the texts, so a whole chunk is skipped only when both
        // walks stand at a chunk's start.
        if (oa == 0 && ob == 0 && x == y) {
            n += x->rows.size();
            ++ca;
            ++cb;
            continue;
        }
        if (x->rows[oa] != y->rows[ob]) return n;
        ++n;
        if (++oa == x->rows.size()) {
            oa = 0;
            ++ca;
        }
        if (++ob == y->rows.size()) {
            ob = 0;
            ++cb;
        }
    }
    return n;
}

// Independent of shared_head: for two texts sharing all rows both give the full row count, so the
// two may overlap when added.
std::size_t Lines::shared_tail(const Lines& b) const {
    // Walks both from the end; (chunk, rows left in it) with 0 rows left meaning "step to the chunk before".
    const std::size_t k = same_chunks_behind(b);
    std::size_t ca = chunks_.size() - k, cb = b.chunks_.size() - k, la = 0, lb = 0;
    // Rows in the shared last chunks: with starts 0, 100 and 200, 250 rows and k = 1, this is 250
    // - 200 = 50.
    std::size_t n = size_ - (ca < chunks_.size() ? starts_[ca] : size_);
    while (true) {
        if (la == 0) {
            if (ca == 0) return n;
            la = chunks_[--ca]->rows.size();
        }
        if (lb == 0) {
            if (cb == 0) return n;
            lb = b.chunks_[--cb]->rows.size();
        }
        const auto& x = chunks_[ca];
        const auto& y = b.chunks_[cb];
        if (la == x->rows.size() && lb == y->rows.size() && x == y) {
            n += la;
            la = lb = 0;
            continue;
        }
        if (x->rows[la - 1] != y->rows[lb - 1]) return n;
        ++n;
        --la;
        --lb;
    }
}

// Compares text, ignoring versions and chunk borders. Equal sizes, checked first, make both walks
// end together.
bool operator==(const Lines& a, const Lines& b) {
    if (a.size_ != b.size_) return false;
    std::size_t ca = a.same_chunks_ahead(b), oa = 0, cb = ca, ob = 0;
    while (ca < a.chunks_.size() && cb < b.chunks_.size()) {
        const auto& x = a.chunks_[ca];
        const auto& y = b.chunks_[cb];
        if (oa == 0 && ob == 0 && x == y) {
            ++ca;
            ++cb;
            continue;
        }
        const auto& lx = x->rows[oa];
        const auto& ly = y->rows[ob];
        if (lx != ly && *lx != *ly) return false;
        if (++oa == x->rows.size()) {
            oa = 0;
            ++ca;
        }
        if (++ob == y->rows.size()) {
            ob = 0;
            ++cb;
        }
    }
    return true;
}

}  // namespace tevrol
