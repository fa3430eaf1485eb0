// Recovery copies of unsaved texts: the record of one kept copy (an unsaved draft beside the note, or a
// snapshot) and the results of keeping them. The vault's methods that make and check them are in
// vault.hpp (section "recovery copies of pending edits").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault::recover {

// One kept copy of an unsaved text.
struct Spare {
    paths::Path folder;  // the vault's real folder when the copy was made
    paths::Path path;    // the note, vault-relative
    paths::Path copy;    // the full path of the draft or snapshot file
    std::string text;    // the unsaved text that was copied
    bool draft = false;  // true: an unsaved draft in the vault; false: a snapshot

    friend bool operator==(const Spare&, const Spare&) = default;
};

// What copying the pending edits gave: the spares of the paths handled, whether every pending edit has
// a copy, and one failure per edit that could be kept nowhere.
struct Copies {
    std::vector<Spare> spares;
    bool all_copied = true;
    effects::Effects effects;
};

// The outcome of a snapshot asked for by the user's side (in this order).
enum class SnapOutcome : std::uint8_t { Kept, SnapshotsOff, NotKept };

}  // namespace ostrel_core::vault::recover
