// The walk of a vault folder: notes (files ending in "md" in any case), other files and folders, with
// hidden entries passed over (stage folders only noted), symbolic links to folders followed without
// loops (a link to a folder that holds the walk's top folder is one too), FIFOs, sockets and devices skipped,
// and folders that cannot be read recorded. Notes whose file time and length did not change are taken over
// from the previous scan without reading them.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/reads.hpp"
#include "ostrel_core/note/seen.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/text/shared.hpp"

namespace ostrel_core::note {

// What a walk fills; paths are relative to the walk root except `stage_dirs` and `withdrawals`, which are
// full paths.
struct ScanLists {
    std::vector<Note> notes;
    std::vector<Path> files;
    std::vector<Path> folders;
    std::vector<Path> unreadable;
    std::vector<Path> stage_dirs;
    // Withdrawal folders (".qd-<pid>-<n>.out") a move left beside files.
    std::vector<Path> withdrawals;
    std::vector<Path> unreadable_folders;
    // The folders listed on the other side of a link that leads out of the walk's root (and those below
    // them): what they hold is the user's through the link, never named to a script or the model.
    std::vector<Path> outside_folders;
    // Every folder the walk entered, the root (the empty path) included.
    std::vector<std::pair<Path, SeenFolder>> seen;

    // Notes met by the walk that must be read; their slots in `notes` wait for `read_notes`.
    struct Read {
        std::size_t slot;
        Path full;
        md::Eol eol = md::Eol::Lf;
        // Listed as a file of its own in a folder of the root's own (no link on the way): a read that
        // finds a link out there meets another program's swap, and reads nothing of it.
        bool direct = false;
    };
    std::vector<Read> reads;
    // The slots in `notes` of the notes the previous scan did not have (not among the old notes).
    std::vector<std::size_t> fresh;
    // The walk's root (the vault's real folder), below which the notes are read.
    Path root;
    // The folders the previous walk saw, when there was one: a link met where that walk saw a real folder
    // (or such a link) is another program's swap for as long as the vault stays open; it is listed as a
    // folder and nothing behind it is listed or read.
    const SeenFolders* before = nullptr;
    // The names where a walk since the vault was opened saw a real folder or a regular file: a link met at
    // one of them is another program's swap for as long as the vault stays open, whatever stood there in
    // between (a folder moved away, and a link put at its name a while later, is no link of the user's).
    const std::unordered_set<Path>* real_before = nullptr;
    // The files other than notes that the walk met as links: the user's (`file_links`), or swapped in
    // where a real file or folder was seen (`file_swaps`), whose target is never read.
    std::vector<Path> file_links;
    std::vector<Path> file_swaps;
};

using OldNotes = std::unordered_map<Path, Note>;

// Walks `dir` (the walk root or a folder below it), then reads the notes that changed. `stack` holds the
// canonical paths of the folders from the root down to `dir`.
void scan(const Path& root, const Path& dir, std::vector<Path>& stack, ScanLists& lists, OldNotes& old,
          Reads reads = Reads::Now);

// Reads the notes a walk left waiting, with a few threads when there are many.
void read_notes(ScanLists& lists);

// Whether the walk from `root` would come to `rel`: none when not, false as a file, true as a folder.
std::optional<bool> reached(const Path& root, const Path& rel);

// Forgets the texts this program wrote that the notes' files no longer hold.
void reconcile_saved_notes(
    std::unordered_map<Path, std::pair<text::SharedText, std::chrono::steady_clock::time_point>>& written,
    const std::vector<Note>& notes);

// The number of entries of a folder, or the error of listing it.
errors::Result<std::size_t> entry_count(const Path& dir);

// The canonical form of a folder, or the folder itself when it cannot be made canonical.
Path canonical_or_self(const Path& dir);

}  // namespace ostrel_core::note
