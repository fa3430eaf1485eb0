// Which file of the vault a link text means. The index is built once from the notes (in the vault's note
// order) and the other files (in path order) and then answers every lookup until the vault changes in a way
// that matters to it; the vault hands it out shared (`Vault::link_index`). Keys are lower-cased, and when two
// files claim one key the first one keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::note {
struct Note;
}

namespace ostrel_core::index {

using Path = paths::Path;

// One note as the index sees it: its path and its aliases.
struct Entry {
    const Path* path;
    std::span<const std::string> aliases;
};

// Hashes texts and views alike, so lookups need no owned key. Deliberately not noexcept: the standard
// library then keeps each key's hash in its node, so a lookup compares stored hashes instead of hashing the
// stored keys again while it walks a bucket (which made lookups several times slower).
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, std::equal_to<>>;

class LinkIndex {
  public:
    static LinkIndex build(std::span<const Entry> notes, std::span<const Path> files);
    // `before`, when given, is an index of an earlier state of the vault: made from the same paths in the
    // same order, only its aliases are made anew (as a vault opens: its notes' aliases are read after the
    // listing's index was made), the same index `build` would make.
    static LinkIndex build(std::span<const Entry> notes, std::span<const Path> files,
                           const LinkIndex* before);
    static LinkIndex make(std::span<const note::Note> notes, std::span<const Path> files,
                          const LinkIndex* before = nullptr);

    // The file a link's target part names, or none.
    std::optional<Path> resolve(std::string_view text) const;
    // The vault path that a path written in a Markdown link names, or none.
    std::optional<Path> at(const Path& path) const;
    // The note whose lower-cased vault path without its extension is `key`, or none.
    std::optional<Path> note_by_path(std::string_view key) const;
    // How many notes have the lower-cased stem `stem`.
    std::size_t stem_count(std::string_view stem) const;
    // How many notes have the lower-cased vault path without extension `key`: more than one leaves which
    // of them a link finds to the order the folder listed them in.
    std::size_t path_count(std::string_view key) const;

  private:
    // A key table: open addressing over a power-of-two number of slots, each naming its key's bytes in
    // `bytes_` and a file by number; a vault's index is a few flat arrays instead of a node per key.
    static constexpr std::uint32_t kNone = UINT32_MAX;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t key_at = 0;
        std::uint32_t key_size = 0;
        std::uint32_t file = kNone;
    };
    struct PathSlot {
        std::uint32_t hash = 0;
        std::uint32_t file = kNone;
    };
    struct Table {
        std::vector<Slot> slots;
        // Per slot, how many times its key was added (kept for the stems and paths only).
        std::vector<std::uint32_t> counts;
    };

    std::string_view text_at(std::uint32_t at, std::uint32_t size) const {
        return {bytes_.data() + at, size};
    }
    std::uint32_t add_text(std::string_view text);
    // The slot of `key` in `table`, or of the empty slot where it would go.
    std::size_t probe(const Table& table, std::string_view key, std::uint32_t hash) const;
    // Adds `key` for `file` unless the key is there already.
    void add(Table& table, std::string_view key, std::uint32_t file);
    std::uint32_t find(const Table& table, std::string_view key) const;
    std::uint32_t add_file(const Path& path);
    // Whether the files of this index are `notes`' paths, then `files`, in that order.
    bool same_paths(std::span<const Entry> notes, std::span<const Path> files) const;
    // Adds the aliases of `notes` (numbered as their files) to `by_alias_`, in note order.
    void add_aliases(std::span<const Entry> notes, std::span<const std::uint32_t> numbers);
    std::uint32_t find_path(const Path& path) const;
    Path path_of(std::uint32_t file) const;

    // Every key and every file's path text, side by side; the aliases' keys last, from `aliases_at_` on.
    std::string bytes_;
    std::uint32_t aliases_at_ = 0;
    // Per file number (the notes, then the other files): where its path text is in `bytes_`, and its size.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> files_;
    // The files by the hash of their path's components (`hash_value`): the set of paths.
    std::vector<PathSlot> paths_;
    Table by_path_;
    Table by_stem_;
    Table by_alias_;
    Table by_file_;
};

// The vault's note positions by path, rebuilt when the number of notes changes or a hit proves stale.
struct FindCache {
    std::uint64_t count = UINT64_MAX;
    std::unordered_map<Path, std::size_t> positions;
};

std::optional<std::size_t> find_note(std::span<const note::Note> notes, FindCache& cache, const Path& path);

// The file picker's score of a file for a query; lower is better, none when it does not match.
std::optional<std::uint32_t> fuzzy_rank(std::string_view query, std::string_view name, const Path& path);

}  // namespace ostrel_core::index
