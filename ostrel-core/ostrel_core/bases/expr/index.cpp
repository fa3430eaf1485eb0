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

std::string Index::target_key(std::string_view link) {
    std::string_view s = text::trim(link);
    while (s.starts_with("[[")) s.remove_prefix(2);
    while (s.ends_with("]]")) s.remove_suffix(2);
    s = s.substr(0, s.find_first_of("|#"));
    return text::lower(text::trim(s));
}

std::optional<std::size_t> Index::resolve(std::string_view link) const {
    std::string key = target_key(link);
    if (auto it = by_path.find(key); it != by_path.end()) return it->second;
    if (auto it = by_name.find(key); it != by_name.end()) return it->second;
    return std::nullopt;
}

std::optional<std::size_t> Index::rel_index(const paths::Path& path) const {
    if (auto it = by_file.find(path); it != by_file.end()) return it->second;
    return std::nullopt;
}

}  // namespace ostrel_core::bases::expr
