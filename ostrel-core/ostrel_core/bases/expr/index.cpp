#include "ostrel_core/bases/expr/index.hpp"

#include <functional>
#include <limits>

#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

Index::Index(std::vector<Row> taken) : rows(std::move(taken)) {
    by_path.reserve(rows.size() * 2);
    by_file.reserve(rows.size());
    by_name.reserve(rows.size() * 2);
    std::string key;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        key.clear();
        text::lower_into(key, row.path);
        if (row.ext == "md" && key.size() >= 3) by_path.try_emplace(key.substr(0, key.size() - 3), i);
        by_path.insert_or_assign(key, i);
        by_name.try_emplace(text::lower(row.basename), i);
        by_name.try_emplace(text::lower(row.name), i);
        by_file.insert_or_assign(row.key, i);
    }
    keys_ = Keys(by_path, by_name);
}

Index::Index(std::vector<Row> taken, Index&& same)
    : rows(std::move(taken)),
      by_path(std::move(same.by_path)),
      by_file(std::move(same.by_file)),
      by_name(std::move(same.by_name)),
      keys_(std::move(same.keys_)) {}

namespace {

// The part of a link target that names the file: trimmed, "[[" and "]]" taken off, cut at "|" or "#".
std::string_view target_part(std::string_view link) {
    std::string_view s = text::trim(link);
    while (s.starts_with("[[")) s.remove_prefix(2);
    while (s.ends_with("]]")) s.remove_suffix(2);
    return text::trim(s.substr(0, s.find_first_of("|#")));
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

Index::Keys::Keys(const std::unordered_map<std::string, std::size_t>& by_path,
                  const std::unordered_map<std::string, std::size_t>& by_name) {
    std::size_t bytes = 0;
    for (const auto& [key, row] : by_path) bytes += key.size();
    for (const auto& [key, row] : by_name) bytes += key.size();
    std::size_t size = 16;
    while (size < (by_path.size() + by_name.size()) * 2) size *= 2;
    slots_.resize(size);
    bytes_.reserve(bytes);
    for (const auto& [key, row] : by_path) put(key, row);
    for (const auto& [key, row] : by_name)
        if (!by_path.contains(key)) put(key, row);
}

void Index::Keys::put(std::string_view key, std::size_t row) {
    if (key.empty()) {
        empty_ = row;
        return;
    }
    const std::uint64_t h = hash_of(key);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (slots_[i].len != 0) i = (i + 1) & mask;
    slots_[i] = {h, bytes_.size(), key.size(), static_cast<std::uint32_t>(row)};
    bytes_.append(key);
}

std::optional<std::size_t> Index::Keys::find(std::string_view key) const {
    if (key.empty()) return empty_;
    if (slots_.empty()) return std::nullopt;
    const std::uint64_t h = hash_of(key);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.len == 0) return std::nullopt;
        if (s.hash == h && s.len == key.size() && std::string_view(bytes_).substr(s.at, s.len) == key)
            return s.row;
    }
}

std::optional<std::size_t> Index::rel_index(const paths::Path& path) const {
    // Paths fold "." components but keep a leading one; here none counts.
    std::string_view bytes = path.bytes();
    while (bytes.starts_with("./")) {
        bytes.remove_prefix(1);
        while (bytes.starts_with('/')) bytes.remove_prefix(1);
    }
    const auto it =
        bytes.size() == path.bytes().size() ? by_file.find(path) : by_file.find(paths::Path(bytes));
    if (it != by_file.end()) return it->second;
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

const Index::Table& Index::Backlinks::get(const Index& index) const {
    if (const Table* t = ready_.load(std::memory_order_acquire)) return *t;
    std::lock_guard guard(lock_);
    if (const Table* t = ready_.load(std::memory_order_relaxed)) return *t;
    const std::vector<Row>& rows = index.rows;
    // Each row's links resolved once: (target, source) pairs, counted per target, then placed.
    auto table = std::make_unique<Table>();
    std::vector<std::uint32_t> target_of;
    std::vector<std::uint32_t> source_of;
    table->at.assign(rows.size() + 1, 0);
    std::vector<std::uint32_t> last(rows.size(), std::numeric_limits<std::uint32_t>::max());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (const std::string& link : rows[i].links) {
            const std::optional<std::size_t> to = index.resolve(link);
            // A row's links to itself do not count; a row is listed once however often it links here.
            if (!to || *to == i || last[*to] == i) continue;
            last[*to] = static_cast<std::uint32_t>(i);
            target_of.push_back(static_cast<std::uint32_t>(*to));
            source_of.push_back(static_cast<std::uint32_t>(i));
            ++table->at[*to + 1];
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) table->at[r + 1] += table->at[r];
    table->from.resize(target_of.size());
    std::vector<std::uint32_t> fill(table->at.begin(), table->at.end() - 1);
    // Sources were met in row order, so each row's list comes out in row order.
    for (std::size_t k = 0; k < target_of.size(); ++k) table->from[fill[target_of[k]]++] = source_of[k];
    table_ = std::move(table);
    ready_.store(table_.get(), std::memory_order_release);
    return *table_;
}

std::span<const std::uint32_t> Index::linked_from(std::size_t row) const {
    const Table& t = backlinks_.get(*this);
    if (row + 1 >= t.at.size()) return {};
    return std::span<const std::uint32_t>(t.from).subspan(t.at[row], t.at[row + 1] - t.at[row]);
}

}  // namespace ostrel_core::bases::expr
