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
#include <utility>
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

    // The lookup key of a link target: trimmed, "[[" and "]]" taken off, cut at the first "|" or "#",
    // trimmed again and lower-cased.
    static std::string target_key(std::string_view link);
    // The row a link target, path or file name names: by path first, then by name.
    std::optional<std::size_t> resolve(std::string_view link) const;
    // The row of a vault-relative path, compared component by component: repeated separators and "."
    // components do not count, letter case does. Of rows with the same path, the last one.
    std::optional<std::size_t> rel_index(const paths::Path& path) const;
    // Every key `resolve` knows, with its row, in key order: each row's lower-cased path (the last row
    // with it wins) and for a note also the path without ".md" (the first row wins that did not give it
    // as a full path), then lower-cased basenames and file names that are no path key (the first row
    // wins). Two indexes resolve alike when their keys are equal.
    std::vector<std::pair<std::string, std::size_t>> keys() const;

    // The rows, in row order and each once, with a link that resolves to `row` (its own links left out).
    // The table of all rows is built on the first call and kept (any thread may call); a vault of many
    // links builds it on several threads.
    std::span<const std::uint32_t> linked_from(std::size_t row) const;
    // The path of a row (`rows[row].path`), read from a copy kept beside the backlink table, all paths
    // side by side, so that the many paths of a column of backlinks come from little memory. Builds the
    // table when it is not built yet.
    std::string_view linked_path(std::uint32_t row) const;
    // Drops what was worked out from the rows' links; call after changing `rows` in place.
    void rows_changed() {
        backlinks_ = Backlinks();
        ++revision_;
    }
    // Call after replacing the rows at `positions` in place by rows of the same `key`, `path`, `name`,
    // `basename` and `ext`: a table already built is brought up to date by resolving only their links
    // (and kept as it is when they resolve as before).
    void rows_changed(std::span<const std::size_t> positions);
    // How often the rows were changed in place (`rows_changed`): what a caller worked out from this index
    // still holds while the index is the same object with the same revision.
    std::uint64_t revision() const { return revision_; }

  private:
    std::uint64_t revision_ = 0;
    // The keys of `resolve` as one flat table: each key once with its row, found by open addressing with
    // one probe in most cases. A slot is 16 bytes (four to a cache line) and names its key's text in
    // `bytes_`, where each row's lower-cased path is kept once: its other keys (the path without ".md",
    // the file name and most basenames) are parts of that text and point into it. Built straight from the
    // rows, without a map of copied keys in between.
    class Keys {
      public:
        Keys() = default;
        explicit Keys(const std::vector<Row>& rows);
        // The row of `key`, whose `hash_of` is `hash`. `key` is a lower-cased key, or one of ASCII bytes
        // only whose capital letters count as small ones.
        std::optional<std::size_t> find(std::string_view key, std::uint64_t hash) const;
        // Asks the processor to fetch the slot where a look-up of `hash` starts, so that several look-ups
        // wait for memory at once.
        void prefetch(std::uint64_t hash) const;
        std::vector<std::pair<std::string, std::size_t>> all() const;

      private:
        struct Slot {
            std::uint32_t tag = 0;  // the high half of the key's hash
            std::uint32_t row = 0;
            std::uint32_t at = 0;   // where the key's text starts in `bytes_`
            std::uint32_t len = 0;  // 0: an empty slot (the empty key is kept apart)
        };
        static_assert(sizeof(Slot) == 16);
        std::string_view text_of(const Slot& s) const { return {bytes_.data() + s.at, s.len}; }
        // Puts the key, whose text stands in `bytes_` at `at`, with its row; a key already there gets the
        // row only when `replace` is true. False when the key was there already.
        bool put(std::string_view key, std::size_t at, std::size_t row, bool replace);
        std::vector<Slot> slots_;
        std::string bytes_;
        std::optional<std::size_t> empty_;
    };
    Keys keys_;
    // `rel_index`'s table: row + 1 of each distinct `key` (0: an empty slot), by open addressing on the
    // path's hash; the paths themselves are read from the rows, not copied.
    std::vector<std::uint32_t> files_;
    void build_files();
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
    // A link's lookup key (`target_key`) with its hash. An ASCII key is left in the link's own bytes, with
    // its capitals; another one is lower-cased into `lowered`, which `key` then views.
    struct Target {
        std::string_view key;
        std::uint64_t hash = 0;
    };
    static Target target_of(std::string_view link, std::string& lowered);
    // The rows that the links of row `row` resolve to, each once, ascending, without `row` itself.
    // `targets` is room for the row's look-ups, kept from row to row.
    void targets_of(std::size_t row, std::vector<std::uint32_t>& out, std::vector<Target>& targets) const;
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
