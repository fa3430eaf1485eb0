// The recovery listing: every snapshot folder in a vault's recovery folders with the note it belongs to,
// including the folders an earlier version named in a way that more than one note can share.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::snapshots {

using paths::Path;

// One listed group of snapshot folders.
struct SnapEntry {
    std::string key;            // the note's current folder name; for an unclear entry the folder name
    std::string label;          // what the view shows
    std::vector<Path> notes;    // the note, or every note an unclear name can stand for
    std::vector<Path> folders;  // every folder of the entry, in listing order
    bool unclear = false;

    friend bool operator==(const SnapEntry&, const SnapEntry&) = default;
};

// The vault paths a legacy text can stand for, best first (given the vault's notes then other files).
using Readings = std::function<std::vector<Path>(std::string_view legacy_text)>;

// The snapshot folders in the recovery folders (only those named `name` when one is given), grouped by
// note, in the order first found.
std::vector<SnapEntry> entries_in(const std::vector<Path>& recovery_dirs,
                                  const std::optional<std::string>& name, const Readings& readings);

// The paths a legacy text may stand for: the given vault paths (notes in note order, then other files)
// whose vault text is the text, then the text with each of its up to four "/" read as "/" or "\", each
// plain relative path once.
std::vector<Path> legacy_readings_of(std::string_view text, std::span<const Path> vault_paths);

}  // namespace ostrel_core::snapshots
