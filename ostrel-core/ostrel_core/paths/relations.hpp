// How paths relate: relative links between notes, resolving them, containment tests, and moving paths
// (and path-keyed maps) from an old prefix to a new one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::paths {

// The relative link from `folder` to `target` ("../" per folder component beyond the shared ones, then
// the vault text of the rest of the target), both vault-relative.
std::string relative(const Path& folder, const Path& target);
// A relative link text (split at "/" only) resolved against `folder`; none when it climbs above the root.
std::optional<Path> joined(const Path& folder, std::string_view link);
// True when the path has components and every one is a plain name (no root, ".", or "..").
bool inside(const Path& p);
// The path with every link resolved (`realpath`); none when it cannot be resolved.
std::optional<Path> canonical(const Path& p);
// True when the folder that would hold `root`/`rel`, with links resolved, lies under `root`, with links
// resolved. Asks the file system; false when either cannot be resolved. The target need not exist.
bool within(const Path& root, const Path& rel);
// `p` moved from `old_prefix` to `new_prefix` (whole components), or none when `p` is not under it.
std::optional<Path> moved(const Path& p, const Path& old_prefix, const Path& new_prefix);

// Moves the entries of a path-keyed map to the keys `mapping` gives (a callable from a path to an optional
// path); keys it gives none for stay. Every moved entry is taken out before any is put back, so a chain of
// moves (a to b, b to c) loses nothing; a value already under a new key that is not itself moved is
// replaced.
template <class Map, class Mapping>
void rekey(Map& map, Mapping&& mapping) {
    std::vector<std::pair<Path, Path>> moves;
    for (const auto& entry : map) {
        std::optional<Path> to = mapping(entry.first);
        if (to) moves.emplace_back(entry.first, std::move(*to));
    }
    std::vector<std::pair<Path, typename Map::mapped_type>> taken;
    taken.reserve(moves.size());
    for (auto& [from, to] : moves) {
        auto it = map.find(from);
        if (it == map.end()) continue;
        taken.emplace_back(std::move(to), std::move(it->second));
        map.erase(it);
    }
    for (auto& [to, value] : taken) map.insert_or_assign(std::move(to), std::move(value));
}

}  // namespace ostrel_core::paths
