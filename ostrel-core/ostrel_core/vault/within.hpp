// What of the vault may be handed to the language model: only what really lies in the vault's real folder
// and under none of its folders that start with a dot. A note or a file that is a link to somewhere else (or
// lies in a linked folder that leads elsewhere) is a note or a file of the vault for the user, its views and
// scripts, but the model is never given its text. The check is made on the file that is then read, so that
// swapping a link between the check and the read changes nothing.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/fs/placed.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::note {
struct Note;
}

namespace ostrel_core::vault {

class Vault;
using paths::Path;

// Why the model is not given a file of the vault.
enum class Away {
    Outside,     // its real place lies outside the vault's real folder
    Dotted,      // its real place lies under a folder of the vault that starts with a dot
    Unreadable,  // it is not there, or no regular file, or its place could not be found
};

// A vault file found where it really lies inside the vault.
struct Found {
    fs::Placed placed;
    // Whether it was reached without a link: its real path is the vault's real folder joined with its path.
    bool direct = false;
};

// A vault file, or the place of a new one, held where it really lies in the vault: the folder that holds
// it, opened from the vault's real folder without following a link, and the file's name in it. A text
// written through `at()` lands in that folder, whatever is swapped in at the vault path meanwhile.
struct Pinned {
    fs::File folder;
    std::string name;
    // The file's path through the folder held.
    Path at() const;
};

// The checks of one look at the vault: its real folder is found once for all of them.
class Within {
  public:
    explicit Within(const Vault& vault);

    // The vault file `rel` placed and checked. Without a vault folder every file is Unreadable.
    std::expected<Found, Away> find(const Path& rel) const;
    // What the model may be given of the note: its text in the vault (none), or, for a note reached through
    // a link whose file no longer holds what the vault read from it, the file's text as it is now. Without a
    // vault folder the note's own text. A note whose file is gone keeps its text when its folder lies
    // in the vault without a link.
    std::expected<std::optional<std::string>, Away> note(const note::Note& note) const;
    // The vault file `rel` pinned for a write: a file that is there where `find` finds it (its name there
    // the same file, no link); the place of one that is not there in its folder, below the nearest folder
    // above it that is there, found as `find` finds it (the folders missing made with `make`). A link that
    // leads nowhere is no place for a file.
    std::expected<Pinned, Away> pin(const Path& rel, bool make = false) const;
    // The folder of the vault file `rel` held for the user's stage and the file's name in it: reached where
    // the scan saw it (`Vault::reach_folder`), so that nothing staged or published there lands anywhere
    // else however names are swapped meanwhile; a folder the user linked in is reached through its link.
    // With `make` a folder gone since is made again.
    fs::Result<Pinned> stage_place(const Path& rel, bool make = false) const;

  private:
    // `pin` of a file that is itself a link: where it really lies in the vault.
    std::expected<Pinned, Away> pin_linked(const Path& rel, bool make) const;
    const Vault& vault_;
    std::optional<Path> root_;
};

// Whether a path of the vault's lists is named to a script or the model: the folder that holds it really
// lies in the vault (a link in the vault is named by its name, but nothing inside a folder that a link
// leads out to, or into a folder of the vault that starts with a dot, nor anything the scan listed behind
// a link out, `Vault::outside_folders`). Each folder is looked at once.
// Without a vault folder (a vault held in memory) every path is named.
class Listed {
  public:
    explicit Listed(const Vault& vault);
    bool operator()(const Path& path);

  private:
    const Vault& vault_;
    Within within_;
    bool in_memory_ = false;
    std::unordered_map<std::string, bool> folders_;
    std::string last_;
    bool last_listed_ = true;
};

// Whether a vault path is, for a script and the model, a name behind a link out of the vault: below a
// folder that a link leads out to (or into a folder of the vault that starts with a dot). Such a name
// answers as a missing one, and every call that takes it refuses it. Without a vault folder, none.
bool behind_link_out(const Vault& vault, const Path& path);
// Whether a note or file of the vault is itself a link that leads out of the vault (or into a folder of it
// that starts with a dot): the lists name it, and every call of a script or the model that would use it
// refuses it.
bool links_out(const Vault& vault, const Path& path);
// Whether the note `twin`, whose path differs from another only in case, counts for the vault's current
// actor: always for the user, and for a script or the model only when it is named to them (neither behind
// a link out nor itself one), so that the case rule tells them nothing of what lies outside.
bool case_twin_seen(const Vault& vault, const Path& twin);

// What a script's (or the agent's) rename, move or merge leaves alone: the notes and canvases whose real
// place `Within` does not find in the vault. Their links do not follow, so that no text of theirs is
// rewritten, held, saved or kept as a draft inside the vault. Any other change leaves nothing alone: the
// user's own moves write through a link.
class Outside {
  public:
    explicit Outside(const Vault& vault);
    bool left(const note::Note& note) const;
    bool left(const Path& file) const;

  private:
    std::optional<Within> within_;
};

// Whether an error of `Vault::reach_folder` says that a folder on the way changed since the scan (it
// tells on what `since_scan` in reach.cpp, the one reading of that, found).
bool changed_since_scan(const fs::Error& error);
// The error of a place of the vault (`place`, a folder or a note) that another program exchanged with a
// link since the scan saw a real one there: "“{}” is now a link ...". Met by the scan already (`scanned`),
// it asks for no rescan (`changed_since_scan` is false).
fs::Error swapped_for_link(const Path& place, bool scanned);

// "“{name}” lies outside the vault (a link points out of it): the tools do not {verb} it."
std::string lies_outside(std::string_view name, std::string_view verb);

}  // namespace ostrel_core::vault
