#include "ostrel_core/bases/expr/index.hpp"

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
}

Index::Index(std::vector<Row> taken, Index&& same)
    : rows(std::move(taken)),
      by_path(std::move(same.by_path)),
      by_file(std::move(same.by_file)),
      by_name(std::move(same.by_name)) {}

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
    if (auto it = by_path.find(key); it != by_path.end()) return it->second;
    if (auto it = by_name.find(key); it != by_name.end()) return it->second;
    return std::nullopt;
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

}  // namespace ostrel_core::bases::expr
