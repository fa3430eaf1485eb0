#include "ostrel_core/bases/expr/index.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

Index::Index(std::vector<Row> taken) : rows(std::move(taken)), keys_(rows) {
    build_files();
}

Index::Index(std::vector<Row> taken, Index&& same)
    : rows(std::move(taken)), keys_(std::move(same.keys_)), files_(std::move(same.files_)) {}

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHigh = 0x80 * kOnes;

// The eight bytes at `p`, the first in the lowest byte.
std::uint64_t load8(const char* p) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, 8);
    return w;
}

// The last 1 to 7 bytes of a text at `p`, `n` of them, the first in the lowest byte and the missing ones
// 0: read in overlapping pieces, without a call and without reading past them.
std::uint64_t load_tail(const char* p, std::size_t n) {
    const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
    if (n >= 4) {
        std::uint32_t lo = 0;
        std::uint32_t hi = 0;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + n - 4, 4);
        return lo | (std::uint64_t{hi} << (8 * (n - 4)));
    }
    return byte(0) | (byte(n / 2) << (8 * (n / 2))) | (byte(n - 1) << (8 * (n - 1)));
}

// The eight bytes of `w` with the capital ASCII letters made small; other bytes as they are. Every byte's
// test stays within its own byte: the sums never carry into the next one.
std::uint64_t fold_capitals(std::uint64_t w) {
    const std::uint64_t low = w & (0x7f * kOnes);
    const std::uint64_t from_a = low + (0x80 - 'A') * kOnes;
    const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * kOnes;
    return w | ((from_a & ~past_z & ~w & kHigh) >> 2);
}

std::uint64_t mix(std::uint64_t h, std::uint64_t w) {
    h = (h ^ w) * 0xbf58476d1ce4e5b9;
    return h ^ (h >> 31);
}

// The hash of `key` with its capital ASCII letters made small, eight bytes at a time, so that a link of
// ASCII bytes is looked up without a lower-cased copy; `ascii` tells whether every byte was ASCII.
std::uint64_t folded_hash(std::string_view key, bool& ascii) {
    std::uint64_t h = 0x9e3779b97f4a7c15 ^ key.size();
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= key.size(); i += 8) {
        const std::uint64_t w = load8(key.data() + i);
        high |= w;
        h = mix(h, fold_capitals(w));
    }
    if (i < key.size()) {
        const std::uint64_t w = load_tail(key.data() + i, key.size() - i);
        high |= w;
        h = mix(h, fold_capitals(w));
    }
    ascii = (high & kHigh) == 0;
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccd;
    return h ^ (h >> 33);
}

std::uint64_t hash_of(std::string_view key) {
    bool ascii = true;
    return folded_hash(key, ascii);
}

// Whether `stored` (a lower-cased key) equals `key` with its capital ASCII letters made small; both are
// `size` bytes long.
bool equal_folded(const char* stored, const char* key, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        if (load8(stored + i) != fold_capitals(load8(key + i))) return false;
    }
    return i == size || load_tail(stored + i, size - i) == fold_capitals(load_tail(key + i, size - i));
}

// Where the first "|" or "#" of `s` is, else its size; eight bytes at a time.
std::size_t cut_at(std::string_view s) {
    const auto found = [](std::uint64_t w) {
        const std::uint64_t bar = w ^ ('|' * kOnes);
        const std::uint64_t hash = w ^ ('#' * kOnes);
        // A byte of 0 in either gets its high bit set; a byte above such a byte may too, but never one
        // below the first, so the lowest bit set marks the first "|" or "#".
        return ((bar - kOnes) & ~bar & kHigh) | ((hash - kOnes) & ~hash & kHigh);
    };
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        if (const std::uint64_t m = found(load8(s.data() + i)))
            return i + static_cast<std::size_t>(std::countr_zero(m)) / 8;
    }
    if (i < s.size()) {
        if (const std::uint64_t m = found(load_tail(s.data() + i, s.size() - i)))
            return i + static_cast<std::size_t>(std::countr_zero(m)) / 8;
    }
    return s.size();
}

// Whether a byte ends `trim` at that end of a text: one of ASCII white space, or the first or last byte of
// a character beyond ASCII (which may be white space).
bool may_trim(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b <= ' ' || b >= 0x80;
}

std::string_view trimmed(std::string_view s) {
    if (s.empty() || (!may_trim(s.front()) && !may_trim(s.back()))) return s;
    return text::trim(s);
}

// The part of a link target that names the file: trimmed, "[[" and "]]" taken off, cut at "|" or "#".
std::string_view target_part(std::string_view link) {
    std::string_view s = trimmed(link);
    while (s.starts_with("[[")) s.remove_prefix(2);
    while (s.ends_with("]]")) s.remove_suffix(2);
    return trimmed(s.substr(0, cut_at(s)));
}

}  // namespace

std::string Index::target_key(std::string_view link) {
    return text::lower(target_part(link));
}

Index::Target Index::target_of(std::string_view link, std::string& lowered) {
    Target t{target_part(link), 0};
    bool ascii = true;
    t.hash = folded_hash(t.key, ascii);
    if (!ascii) {
        // Beyond ASCII a letter may change its length or turn into an ASCII one when lower-cased.
        text::lower_into(lowered, t.key);
        t.key = lowered;
        t.hash = hash_of(lowered);
    }
    return t;
}

std::optional<std::size_t> Index::resolve(std::string_view link) const {
    // Links are resolved for every cell and summary that shows one: a key that must be lower-cased is built
    // in a buffer that keeps its capacity.
    thread_local std::string lowered;
    const Target t = target_of(link, lowered);
    return keys_.find(t.key, t.hash);
}

Index::Keys::Keys(const std::vector<Row>& rows) {
    // At most three slots in four taken. A row gives at most four keys.
    std::size_t most = 0;
    for (const Row& row : rows) most += row.ext == "md" ? 4 : 3;
    std::size_t size = 16;
    while (size * 3 < most * 4) size *= 2;
    slots_.resize(size);
    // Where each row's lower-cased path starts in `bytes_`, for its names to be found in.
    std::vector<std::size_t> path_at(rows.size() + 1);
    std::size_t path_bytes = 0;
    for (const Row& row : rows) path_bytes += row.path.size();
    bytes_.reserve(path_bytes);
    std::string key;
    // Paths first, so that a path wins over a name: the full path of the last row that has it, the path
    // without ".md" of the first row, unless a full path gave it.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        key.clear();
        text::lower_into(key, row.path);
        const std::size_t at = bytes_.size();
        path_at[i] = at;
        if (key.empty()) {
            put(key, at, i, true);
            continue;
        }
        // Offsets are 32 bits: keys past 4 GiB of key text in all are not kept (no vault comes near).
        if (key.size() > std::numeric_limits<std::uint32_t>::max() - at) continue;
        bytes_.append(key);
        if (row.ext == "md" && key.size() >= 3)
            put(std::string_view(key).substr(0, key.size() - 3), at, i, false);
        put(key, at, i, true);
    }
    path_at[rows.size()] = bytes_.size();
    // Then the names that are no path: the first row with a name wins. A name found in the row's path
    // (nearly always: the file name ends it) is read from there; any other is kept after the paths.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        for (const std::string* name : {&row.basename, &row.name}) {
            key.clear();
            text::lower_into(key, *name);
            if (key.empty()) {
                put(key, 0, i, false);
                continue;
            }
            const std::string_view own(bytes_.data() + path_at[i], path_at[i + 1] - path_at[i]);
            if (const std::size_t in = own.rfind(key); in != std::string_view::npos) {
                put(key, path_at[i] + in, i, false);
                continue;
            }
            const std::size_t at = bytes_.size();
            if (key.size() > std::numeric_limits<std::uint32_t>::max() - at) continue;
            bytes_.append(key);
            if (!put(key, at, i, false)) bytes_.resize(at);
        }
    }
}

bool Index::Keys::put(std::string_view key, std::size_t at, std::size_t row, bool replace) {
    if (key.empty()) {
        const bool added = !empty_;
        if (replace || !empty_) empty_ = row;
        return added;
    }
    const std::uint64_t h = hash_of(key);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    for (; slots_[i].len != 0; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.tag == tag && s.len == key.size() && text_of(s) == key) {
            if (replace) s.row = static_cast<std::uint32_t>(row);
            return false;
        }
    }
    Slot& s = slots_[i];
    s.tag = tag;
    s.row = static_cast<std::uint32_t>(row);
    s.at = static_cast<std::uint32_t>(at);
    s.len = static_cast<std::uint32_t>(key.size());
    return true;
}

std::vector<std::pair<std::string, std::size_t>> Index::Keys::all() const {
    std::vector<std::pair<std::string, std::size_t>> out;
    if (empty_) out.emplace_back(std::string(), *empty_);
    for (const Slot& s : slots_) {
        if (s.len != 0) out.emplace_back(std::string(text_of(s)), s.row);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<std::string, std::size_t>> Index::keys() const {
    return keys_.all();
}

void Index::build_files() {
    std::size_t size = 16;
    while (size * 3 < rows.size() * 4) size *= 2;
    files_.assign(size, 0);
    const std::size_t mask = size - 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::size_t i = paths::hash_value(rows[r].key) & mask;
        // Of rows with the same path the last one is kept.
        while (files_[i] != 0 && !(rows[files_[i] - 1].key == rows[r].key)) i = (i + 1) & mask;
        files_[i] = static_cast<std::uint32_t>(r + 1);
    }
}

std::optional<std::size_t> Index::Keys::find(std::string_view key, std::uint64_t h) const {
    if (key.empty()) return empty_;
    if (slots_.empty()) return std::nullopt;
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.len == 0) return std::nullopt;
        if (s.tag != tag || s.len != key.size()) continue;
        if (equal_folded(bytes_.data() + s.at, key.data(), key.size())) return s.row;
    }
}

void Index::Keys::prefetch(std::uint64_t h) const {
    if (slots_.empty()) return;
    // A third or more of the look-ups go on to the next slot.
    const std::size_t mask = slots_.size() - 1;
    __builtin_prefetch(&slots_[h & mask]);
    __builtin_prefetch(&slots_[(h + 1) & mask]);
}

std::optional<std::size_t> Index::rel_index(const paths::Path& path) const {
    if (files_.empty()) return std::nullopt;
    // Paths fold "." components but keep a leading one; here none counts.
    std::string_view bytes = path.bytes();
    while (bytes.starts_with("./")) {
        bytes.remove_prefix(1);
        while (bytes.starts_with('/')) bytes.remove_prefix(1);
    }
    std::optional<paths::Path> trimmed;
    if (bytes.size() != path.bytes().size()) trimmed.emplace(bytes);
    const paths::Path& wanted = trimmed ? *trimmed : path;
    const std::size_t mask = files_.size() - 1;
    for (std::size_t i = paths::hash_value(wanted) & mask; files_[i] != 0; i = (i + 1) & mask) {
        if (rows[files_[i] - 1].key == wanted) return files_[i] - 1;
    }
    return std::nullopt;
}

Index::Backlinks& Index::Backlinks::operator=(const Backlinks& other) {
    if (this != &other) *this = Backlinks();
    return *this;
}

Index::Backlinks& Index::Backlinks::operator=(Backlinks&& other) noexcept {
    if (this != &other) {
        table_ = std::move(other.table_);
        ready_ = table_.get();
        other.ready_ = nullptr;
    }
    return *this;
}

void Index::targets_of(std::size_t row, std::vector<std::uint32_t>& out, std::vector<Target>& targets) const {
    out.clear();
    targets.clear();
    const auto take = [&](std::optional<std::size_t> to) {
        // A row's links to itself do not count.
        if (to && *to != row) out.push_back(static_cast<std::uint32_t>(*to));
    };
    // Most of the time goes into waiting for the slots of the look-up table: all slots of the row's links
    // are asked for first, then looked at.
    std::string lowered;
    for (const std::string_view link : rows[row].links) {
        const Target t = target_of(link, lowered);
        if (t.key.data() == lowered.data()) {
            take(keys_.find(t.key, t.hash));  // seldom: the key was lower-cased into `lowered`
            continue;
        }
        keys_.prefetch(t.hash);
        targets.push_back(t);
    }
    for (const Target& t : targets) take(keys_.find(t.key, t.hash));
    // A row counts once however often it is linked.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

void Index::Table::invert(std::size_t rows) {
    at.assign(rows + 1, 0);
    for (const std::uint32_t t : to) ++at[t + 1];
    for (std::size_t r = 0; r < rows; ++r) at[r + 1] += at[r];
    from.resize(to.size());
    std::vector<std::uint32_t> fill(at.begin(), at.end() - 1);
    // Sources are met in row order, so each row's list comes out in row order.
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::uint32_t k = out[r]; k < out[r + 1]; ++k)
            from[fill[to[k]]++] = static_cast<std::uint32_t>(r);
    }
}

const Index::Table& Index::Backlinks::get(const Index& index) const {
    if (const Table* t = ready_.load(std::memory_order_acquire)) return *t;
    std::lock_guard guard(lock_);
    if (const Table* t = ready_.load(std::memory_order_relaxed)) return *t;
    const std::size_t n = index.rows.size();
    // Resolving the links is most of the work: the rows are cut into blocks whose links are resolved on
    // several threads, each block into its own list; the lists are then joined in row order. The links
    // are counted only when there is more than one core to share them (counting reads every row's list).
    std::size_t threads = std::min<std::size_t>(sys::cores(), 8);
    if (threads > 1) {
        std::size_t links = 0;
        for (const Row& r : index.rows) links += r.links.size();
        if (links < 8192) threads = 1;
    }
    const std::size_t blocks = threads == 1 ? 1 : threads * 4;
    const std::size_t per = (n + blocks - 1) / std::max<std::size_t>(blocks, 1);
    std::vector<std::vector<std::uint32_t>> block_to(blocks);
    auto table = std::make_unique<Table>();
    table->out.assign(n + 1, 0);
    sys::for_each_index(blocks, threads, [&](std::size_t b) {
        std::vector<std::uint32_t> targets;
        std::vector<Target> scratch;
        std::vector<std::uint32_t>& to = block_to[b];
        const std::size_t end = std::min(n, (b + 1) * per);
        for (std::size_t r = b * per; r < end; ++r) {
            // Each row's links lie somewhere else in memory: the lists of the rows a few places ahead are
            // asked for while this row's links are looked up, first where a list is, then its texts.
            if (r + 4 < end) __builtin_prefetch(&index.rows[r + 4].links.get());
            if (r + 2 < end) {
                const text::TextList& ahead = index.rows[r + 2].links;
                if (!ahead.empty()) __builtin_prefetch(ahead.front().data());
            }
            index.targets_of(r, targets, scratch);
            to.insert(to.end(), targets.begin(), targets.end());
            table->out[r + 1] = static_cast<std::uint32_t>(targets.size());
        }
    });
    for (std::size_t r = 0; r < n; ++r) table->out[r + 1] += table->out[r];
    table->to.reserve(table->out[n]);
    for (const std::vector<std::uint32_t>& to : block_to)
        table->to.insert(table->to.end(), to.begin(), to.end());
    table->invert(n);
    std::size_t path_bytes = 0;
    for (const Row& r : index.rows) path_bytes += r.path.size();
    table->paths.reserve(path_bytes);
    table->path_at.reserve(n + 1);
    for (const Row& r : index.rows) {
        table->path_at.push_back(table->paths.size());
        table->paths += r.path;
    }
    table->path_at.push_back(table->paths.size());
    table_ = std::move(table);
    ready_.store(table_.get(), std::memory_order_release);
    return *table_;
}

void Index::rows_changed(std::span<const std::size_t> positions) {
    ++revision_;
    Table* t = backlinks_.built();
    if (!t) return;
    const std::size_t n = rows.size();
    std::vector<std::size_t> changed(positions.begin(), positions.end());
    std::sort(changed.begin(), changed.end());
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    if (t->out.size() != n + 1 || (!changed.empty() && changed.back() >= n)) {
        rows_changed();
        return;
    }
    std::vector<std::vector<std::uint32_t>> fresh(changed.size());
    std::vector<Target> scratch;
    bool same = true;
    for (std::size_t k = 0; k < changed.size(); ++k) {
        const std::size_t r = changed[k];
        targets_of(r, fresh[k], scratch);
        same = same && std::equal(fresh[k].begin(), fresh[k].end(), t->to.begin() + t->out[r],
                                  t->to.begin() + t->out[r + 1]);
    }
    if (same) return;
    // The changed rows' lists take the place of their old ones; the other rows' lists are copied over.
    std::vector<std::uint32_t> out(n + 1, 0);
    std::vector<std::uint32_t> to;
    to.reserve(t->to.size());
    std::size_t next = 0;
    for (std::size_t r = 0; r < n; ++r) {
        if (next < changed.size() && changed[next] == r) {
            to.insert(to.end(), fresh[next].begin(), fresh[next].end());
            ++next;
        } else {
            to.insert(to.end(), t->to.begin() + t->out[r], t->to.begin() + t->out[r + 1]);
        }
        out[r + 1] = static_cast<std::uint32_t>(to.size());
    }
    t->out = std::move(out);
    t->to = std::move(to);
    t->invert(n);
}

std::span<const std::uint32_t> Index::linked_from(std::size_t row) const {
    const Table& t = backlinks_.get(*this);
    if (row + 1 >= t.at.size()) return {};
    return std::span<const std::uint32_t>(t.from).subspan(t.at[row], t.at[row + 1] - t.at[row]);
}

std::string_view Index::linked_path(std::uint32_t row) const {
    const Table& t = backlinks_.get(*this);
    if (std::size_t{row} + 1 >= t.path_at.size())
        return row < rows.size() ? rows[row].path : std::string_view();
    return std::string_view(t.paths).substr(t.path_at[row], t.path_at[row + 1] - t.path_at[row]);
}

}  // namespace ostrel_core::bases::expr
