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
#include <unordered_set>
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
    TextMap<Path> by_path;
    TextMap<Path> by_stem;
    TextMap<Path> by_alias;
    TextMap<Path> by_file;
    TextMap<std::size_t> stems;
    std::unordered_set<Path> paths;

    static LinkIndex build(std::span<const Entry> notes, std::span<const Path> files);
    static LinkIndex make(std::span<const note::Note> notes, std::span<const Path> files);

    // The file a link's target part names, or none.
    std::optional<Path> resolve(std::string_view text) const;
    // The vault path that a path written in a Markdown link names, or none.
    std::optional<Path> at(const Path& path) const;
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
