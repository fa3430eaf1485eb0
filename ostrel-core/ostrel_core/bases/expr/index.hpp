// All rows of the vault with the tables that resolve link texts and paths to rows. Built once from the
// rows (the vault shares it read-only); a row is named by its position. The vault may replace a row in
// place by one of the same path without the tables being built again; it then calls `rows_changed`.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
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

    // The rows, in row order and each once, with a link that resolves to `row` (its own links left out).
    // The table of all rows is built on the first call and kept (any thread may call); a vault of many
    // links builds it on several threads.
    std::span<const std::uint32_t> linked_from(std::size_t row) const;
    // The path of a row (`rows[row].path`), read from a copy kept beside the backlink table, all paths
    // side by side, so that the many paths of a column of backlinks come from little memory. Builds the
    // table when it is not built yet.
    std::string_view linked_path(std::uint32_t row) const;
    // Drops what was worked out from the rows' links; call after changing `rows` in place.
    void rows_changed() { backlinks_ = Backlinks(); }
    // Call after replacing the rows at `positions` in place by rows of the same `key`, `path`, `name`,
    // `basename` and `ext`: a table already built is brought up to date by resolving only their links
    // (and kept as it is when they resolve as before).
    void rows_changed(std::span<const std::size_t> positions);

  private:
    // `by_path` and `by_name` as one flat table for `resolve`: each key once, with the row `resolve` gives
    // for it (the path's row before the name's), found by open addressing with one probe in most cases.
    // A slot is one cache line and holds a key of up to `kInline` bytes itself, so that most look-ups
    // touch one line of memory; longer keys are kept in `bytes_`.
    class Keys {
      public:
        Keys() = default;
        Keys(const std::unordered_map<std::string, std::size_t>& by_path,
             const std::unordered_map<std::string, std::size_t>& by_name);
        std::optional<std::size_t> find(std::string_view key) const;

      private:
        static constexpr std::size_t kInline = 48;
        struct alignas(64) Slot {
            std::uint64_t hash = 0;
            std::uint32_t len = 0;  // 0: an empty slot (the empty key is kept apart)
            std::uint32_t row = 0;
            // A key of up to kInline bytes; for a longer one, where it starts in `bytes_` (a size_t).
            char text[kInline] = {};
        };
        static_assert(sizeof(Slot) == 64);
        void put(std::string_view key, std::size_t row);
        std::vector<Slot> slots_;
        std::string bytes_;
        std::optional<std::size_t> empty_;
    };
    Keys keys_;
    // Every row's `linked_from`: the rows linking to row r are `from[at[r]]` up to `from[at[r + 1]]`; and
    // the other way round the rows that row r's links resolve to (each once, ascending, never r itself),
    // `to[out[r]]` up to `to[out[r + 1]]`.
    struct Table {
        std::vector<std::uint32_t> at;
        std::vector<std::uint32_t> from;
        std::vector<std::uint32_t> out;
        std::vector<std::uint32_t> to;
        // Every row's path: row r's is `paths[path_at[r]]` up to `paths[path_at[r + 1]]`.
        std::string paths;
        std::vector<std::size_t> path_at;
        // Fills `at` and `from` from `out` and `to`.
        void invert(std::size_t rows);
    };
    // The rows that the links of row `row` resolve to, each once, ascending, without `row` itself.
    void targets_of(std::size_t row, std::vector<std::uint32_t>& out) const;
    // The table built when first asked for. A copy of an index starts without one.
    class Backlinks {
      public:
        Backlinks() = default;
        Backlinks(const Backlinks&) {}
        Backlinks(Backlinks&& other) noexcept : table_(std::move(other.table_)) { ready_ = table_.get(); }
        Backlinks& operator=(const Backlinks&);
        Backlinks& operator=(Backlinks&& other) noexcept;
        const Table& get(const Index& index) const;
        // The table when it was built already (by the caller's thread or before a fence), else none.
        Table* built() { return table_.get(); }

      private:
        mutable std::mutex lock_;
        mutable std::atomic<const Table*> ready_ = nullptr;
        mutable std::unique_ptr<Table> table_;
    };
    Backlinks backlinks_;
};

}  // namespace ostrel_core::bases::expr
