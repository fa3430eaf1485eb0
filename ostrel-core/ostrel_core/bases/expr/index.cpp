#include "ostrel_core/bases/expr/index.hpp"

#include <algorithm>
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

// The part of a link target that names the file: trimmed, "[[" and "]]" taken off, cut at "|" or "#".
std::string_view target_part(std::string_view link) {
    std::string_view s = text::trim(link);
    while (s.starts_with("[[")) s.remove_prefix(2);
    while (s.ends_with("]]")) s.remove_suffix(2);
    // A plain loop: `find_first_of` searches the set of two bytes once per byte of the link.
    std::size_t cut = 0;
    while (cut < s.size() && s[cut] != '|' && s[cut] != '#') ++cut;
    return text::trim(s.substr(0, cut));
}

}  // namespace

std::string Index::target_key(std::string_view link) {
    return text::lower(target_part(link));
}

std::optional<std::size_t> Index::resolve(std::string_view link) const {
    // Links are resolved for every cell and summary that shows one: the key is built in a buffer that keeps
    // its capacity.
    thread_local std::string key;
    text::lower_into(key, target_part(link));
    return keys_.find(key);
}

namespace {

std::uint64_t hash_of(std::string_view key) {
    return std::hash<std::string_view>{}(key);
}

}  // namespace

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

std::optional<std::size_t> Index::Keys::find(std::string_view key) const {
    if (key.empty()) return empty_;
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t h = hash_of(key);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.len == 0) return std::nullopt;
        if (s.tag != tag || s.len != key.size()) continue;
        if (std::memcmp(bytes_.data() + s.at, key.data(), key.size()) == 0) return s.row;
    }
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

void Index::targets_of(std::size_t row, std::vector<std::uint32_t>& out) const {
    out.clear();
    for (const std::string_view link : rows[row].links) {
        const std::optional<std::size_t> to = resolve(link);
        // A row's links to itself do not count.
        if (to && *to != row) out.push_back(static_cast<std::uint32_t>(*to));
    }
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
    std::size_t links = 0;
    for (const Row& r : index.rows) links += r.links.size();
    // Resolving the links is most of the work: the rows are cut into blocks whose links are resolved on
    // several threads, each block into its own list; the lists are then joined in row order.
    const std::size_t threads =
        links < 8192 ? 1 : std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), 8);
    const std::size_t blocks = threads == 1 ? 1 : threads * 4;
    const std::size_t per = (n + blocks - 1) / std::max<std::size_t>(blocks, 1);
    std::vector<std::vector<std::uint32_t>> block_to(blocks);
    auto table = std::make_unique<Table>();
    table->out.assign(n + 1, 0);
    sys::for_each_index(blocks, threads, [&](std::size_t b) {
        std::vector<std::uint32_t> targets;
        std::vector<std::uint32_t>& to = block_to[b];
        for (std::size_t r = b * per; r < std::min(n, (b + 1) * per); ++r) {
            index.targets_of(r, targets);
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
    bool same = true;
    for (std::size_t k = 0; k < changed.size(); ++k) {
        const std::size_t r = changed[k];
        targets_of(r, fresh[k]);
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
