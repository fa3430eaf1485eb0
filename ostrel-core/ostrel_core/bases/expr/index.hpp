// All rows of the vault with the tables that resolve link texts and paths to rows. Built once from the
// rows (the vault shares it read-only); a row is named by its position. The vault may replace a row in
// place by one of the same path without the tables being built again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ostrel_core/bases/expr/row.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::bases::expr {

class Index {
  public:
    Index() = default;
    // Takes the rows over, in the given order, and builds the tables.
    explicit Index(std::vector<Row> rows);
    // Takes the rows over with the tables of `same`, whose rows had the same `key`, `path`, `name`,
    // `basename` and `ext` at every position (the tables follow from those alone).
    Index(std::vector<Row> rows, Index&& same);

    std::vector<Row> rows;
    // Lower-cased paths, and for notes also without ".md" (the first such row wins over later ones).
    std::unordered_map<std::string, std::size_t> by_path;
    // Each row's `key`, compared as a path (the last row wins).
    std::unordered_map<paths::Path, std::size_t> by_file;
    // Lower-cased basenames and file names (the first row wins).
    std::unordered_map<std::string, std::size_t> by_name;

    // The lookup key of a link target: trimmed, "[[" and "]]" taken off, cut at the first "|" or "#",
    // trimmed again and lower-cased.
    static std::string target_key(std::string_view link);
    // The row a link target, path or file name names: by path first, then by name.
    std::optional<std::size_t> resolve(std::string_view link) const;
    // The row of a vault-relative path, compared component by component: repeated separators and "."
    // components do not count, letter case does.
    std::optional<std::size_t> rel_index(const paths::Path& path) const;
};

}  // namespace ostrel_core::bases::expr
