// The one open vault in memory: the folder it was opened under, its notes, other files and folders, the
// bookkeeping of unsaved edits and own writes, and the caches of derived tables. The application core owns
// one `Vault`, builds it empty and fills it with `open_in`; everything runs on the main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/vault/cell.hpp"
#include "ostrel_core/vault/config.hpp"
#include "ostrel_core/vault/hooks.hpp"
#include "ostrel_core/vault/write/docs.hpp"
#include "ostrel_core/vault/write/effect.hpp"
#include "ostrel_core/vault/write/write.hpp"

namespace ostrel_core::note {
struct Note;
struct Folder;
struct Reparsed;
}  // namespace ostrel_core::note
namespace ostrel_core::index {
class LinkIndex;
struct FindCache;
}  // namespace ostrel_core::index
namespace ostrel_core::bases::expr {
class Index;
}

namespace ostrel_core::vault {

using Path = paths::Path;
using Instant = std::chrono::steady_clock::time_point;
using Effects = write::Effects;

// The state a shared cache value was built for; a value whose key differs from the current one is built
// again.
struct CacheKey {
    std::uint64_t generation = 0;
    std::uint64_t notes = 0;
    std::uint64_t files = 0;
    friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

// One cached derived table, handed out shared and read-only; `Extra` is what else the value was asked for
// (a path, a query).
struct NoExtra {};

template <class T, class Extra = NoExtra>
struct Cache {
    std::optional<CacheKey> key;
    Extra extra{};
    std::shared_ptr<const T> value;
};

class Relink;

class Vault {
  public:
    Vault();
    ~Vault();
    Vault(Vault&&) noexcept;
    Vault& operator=(Vault&&) noexcept;
    Vault(const Vault&) = delete;
    Vault& operator=(const Vault&) = delete;

    // --- fields (owned, in the order the model gives them) ---
    std::optional<Path> root;
    std::optional<std::pair<Path, Path>> real_folder;
    Config config;
    std::vector<note::Note> notes;
    std::vector<Path> files;
    std::vector<Path> folders;
    std::map<Path, Instant> pending;
    std::optional<std::string> watch_error;
    std::unordered_map<Path, std::pair<std::string, Instant>> written;
    std::unordered_map<Path, std::string> doc_texts;
    std::unordered_map<Path, std::string> base_texts;
    std::unordered_set<Path> script_edits;
    std::vector<Path> held;
    std::vector<Path> unreadable;
    std::vector<Path> unreadable_folders;
    Cell<std::unordered_map<Path, std::uint64_t>> snap_times;
    std::vector<Path> stage_dirs;
    std::unordered_set<Path> held_docs;
    std::vector<Path> other_paths;
    Cell<Cache<bases::expr::Index>> base_rows;
    Cell<std::optional<std::vector<Path>>> changes;
    Cell<Cache<std::map<Path, note::Folder>>> tree_cache;
    Cell<Cache<std::vector<std::string>>> names_cache;
    Cell<Cache<index::LinkIndex>> link_cache;
    Cell<Cache<std::unordered_map<Path, std::vector<std::size_t>>>> back_cache;
    Cell<Cache<std::vector<std::size_t>, Path>> mentions_cache;
    Cell<Cache<std::vector<std::pair<std::size_t, std::vector<std::pair<std::uint64_t, std::string>>>>,
               std::string>>
        search_cache;
    Cell<std::unique_ptr<index::FindCache>> find_cache;

    // --- plain values ---
    bool linked = false;
    Instant retry_at;
    std::uint64_t watch_rounds = 0;
    std::uint64_t snap_generation = 0;
    std::uint64_t change_count = 0;
    std::uint64_t links_generation = 0;
    std::uint64_t names_generation = 0;
    std::uint64_t backs_generation = 0;
    std::uint64_t tree_generation = 0;
    bool script_writing = false;

    // The calls into saving, recovery copies, the watcher and recovery that opening and scanning make.
    Hooks hooks;

    // --- the model ---
    const note::Note* note(const Path& path) const;
    note::Note* note_mut(const Path& path);
    std::optional<std::size_t> note_pos(const Path& path) const;
    // The folder the vault's files are read and written under; none while no vault is open.
    const Path* folder() const;
    // The vault's key: names its recovery folder and files its per-vault preferences.
    Path key() const;
    void edited(const Path& path);

    // --- the link index ---
    std::shared_ptr<const index::LinkIndex> link_index() const;
    std::optional<Path> resolve(std::string_view link_text) const;

    // --- opening and scanning ---
    // Makes `real` (the canonical folder of `vault_path`) the open vault. False, with a message, when the
    // folder cannot be listed or the previous vault's edits could be kept nowhere (it then stays open).
    std::pair<bool, Effects> open_in(const Path& vault_path, const Path& real, const Wake& wake,
                                     write::Docs& docs);
    void reset_in(Path vault_path, Path real);
    // Reads the folder again; gives a folder that could not be read and was readable before.
    std::optional<Path> rescan();
    void refresh_into(write::Docs& docs, Effects& out);
    void reread_unread(write::Docs& docs, Effects& out);

    // --- pending edits and timed saving (vault/write/pending.cpp) ---
    // Records an edit of a note: its text changes at once, the path becomes pending.
    void set_text(const Path& path, std::string text);
    // Records an edit of an open document (canvas, script); `keep_pending` only when not pending yet.
    void edit_doc(const Path& path);
    void keep_pending(const Path& path);
    // What a save of the path would write: a note's file text, or an open document's text in the line ends
    // of its recorded disk text.
    std::optional<std::string> pending_text(const Path& path, write::Docs& docs) const;
    // The pending paths not held by a conflict, in path order.
    std::vector<Path> pending_saves() const;
    bool saves_waiting() const;
    // Whether some pending path not held has rested more than 400 ms at `now`.
    bool save_due(Instant now) const;
    // Saves every pending edit (documents handed over first) in path order.
    void flush_into(write::Docs& docs, Effects& out);
    // Saves one path; true when the edit is settled (written, or nothing left to write). A failed save is
    // due again 5 s later.
    bool save_into(const Path& path, bool verify, write::Docs& docs, Effects& out);

    // --- guarded writes and conflicts (vault/write/guarded.cpp) ---
    // Puts `text` into the vault file `path` through a stage beside it, never over a text the vault does not
    // know (unless `verify` is off) and never over a file created meanwhile. True when the text is in place.
    bool write(const Path& path, std::string_view text, const write::WriteOpts& opts, Effects& out);
    // A script's guarded rewrite of a file: refused while the path is held or changed meanwhile.
    std::pair<bool, Effects> replace(const Path& path, std::string_view text,
                                     std::optional<std::string_view> expected, write::Docs& docs);
    // Holds the path as a conflict (once) and keeps it pending.
    void conflict(const Path& path, Effects& out);
    Effects answer_conflict(const Path& path, bool take_disk, write::Docs& docs);
    bool keep_mine_into(const Path& path, write::Docs& docs, Effects& out);
    void take_disk_into(const Path& path, write::Docs& docs, Effects& out);
    // Tells the open documents that `path` was replaced on disk by `text` (a restored snapshot) and drops it
    // from the held and pending paths.
    void replaced(const Path& path, std::string_view text, write::Docs& docs, Effects& out);
    Effects release_held(write::Docs& docs);
    void release_held_into(write::Docs& docs, Effects& out);
    // Whether a tab's file is gone for good: not pending, not under a folder that could not be read, and no
    // regular file.
    bool lost(const Path& path) const;
    // The first free spare name beside `path` with the label, and the spare names already taken.
    Path spare(const Path& path, std::string_view label) const;
    std::vector<Path> spares_taken(const Path& path, std::string_view label) const;
    // Moves a stage's leftover previous file beside the note as its other version; gives where it lies.
    Path keep_version(const Path& path, const Path& staged);
    // Gives a note its disk text again (its pending edit is dropped), or an open document its file text.
    void reload_note_into(const Path& path, std::string text, Effects& out);
    void reload_doc(const Path& path, std::string_view text, write::Docs& docs, Effects& out);

    // --- renaming and moving, with the links that point at what moved ---
    // A new name (as typed) in the same folder; a file keeps its extension.
    Effects rename(const Path& path, std::string_view name, write::Docs& docs);
    // The same name in another folder (the empty path for the root).
    Effects move_path(const Path& path, const Path& folder, write::Docs& docs);
    // Moves `from` to `to` on disk, rewrites every link and canvas card that pointed into it and saves the
    // rewritten notes. Paths that leave the vault are refused before anything happens.
    Effects relocate(const Path& from, const Path& to, write::Docs& docs);
    // The link rewriting of a move; reads the vault, changes nothing.
    Relink retargeter(const write::MoveFn& move) const;
    // Rewrites the canvases for a move: the ones changed (now held by the UI) and the ones not readable.
    std::pair<std::vector<Path>, std::vector<Path>> recard(const Relink& relink,
                                                           const std::function<Path(const Path&)>& reverse,
                                                           write::Docs& docs);
    // A file whose links could not follow a move because it cannot be read now.
    std::optional<Path> unread_referrer(const Relink* relink, write::Docs& docs) const;

  private:
    // Whether the vault knows `disk` as a text of `path`, for the check before a file is replaced.
    bool knows(const Path& path, std::string_view disk, std::string_view text,
               std::optional<std::string_view> expected) const;
    // Whether `path` is a regular file under the vault folder (links followed).
    bool is_file(const Path& path) const;
    // Advances the cache generations after a note's text was parsed again.
    void reparsed(const note::Reparsed& what);
};

}  // namespace ostrel_core::vault
