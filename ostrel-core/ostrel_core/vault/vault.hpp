// The one open vault in memory: the folder it was opened under, its notes, other files and folders, the
// bookkeeping of unsaved edits and own writes, and the caches of derived tables. The application core owns
// one `Vault`, builds it empty and fills it with `open_in`; everything runs on the main thread.
// Read it as a map: the fields first, in model order, then one section per source file that holds the
// operations. Helpers that only the vault's sources use live under vault/internal/.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrel_core/effects/done.hpp"
#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/note/reads.hpp"
#include "ostrel_core/note/seen.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/props/edit.hpp"
#include "ostrel_core/text/offsets.hpp"
#include "ostrel_core/text/shared.hpp"
#include "ostrel_core/vault/cell.hpp"
#include "ostrel_core/vault/config.hpp"
#include "ostrel_core/vault/line_hits.hpp"
#include "ostrel_core/vault/recover/spare.hpp"
#include "ostrel_core/vault/services.hpp"
#include "ostrel_core/vault/write/docs.hpp"
#include "ostrel_core/vault/write/write.hpp"

namespace ostrel_core::note {
struct Note;
struct Folder;
struct Reparsed;
}  // namespace ostrel_core::note
namespace ostrel_core::index {
class LinkIndex;
class Labels;
struct FindCache;
}  // namespace ostrel_core::index
namespace ostrel_core::bases::expr {
class Index;
struct Row;
}  // namespace ostrel_core::bases::expr
namespace ostrel_core::snapshots {
struct Snap;
struct SnapEntry;
}  // namespace ostrel_core::snapshots
namespace ostrel_core::watch {
class Watch;
}

namespace ostrel_core::vault {

using Path = paths::Path;
using Instant = std::chrono::steady_clock::time_point;
using Effects = effects::Effects;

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
class BackLinks;
struct Pinned;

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
    std::unique_ptr<watch::Watch> watch;
    std::optional<std::string> watch_error;
    // The text last written to each path, shared with the base of the note's next edit (`ready_base`,
    // `base_texts`): one copy of a long note's saved text, not one for each record.
    std::unordered_map<Path, std::pair<text::SharedText, Instant>> written;
    std::unordered_map<Path, std::string> doc_texts;
    // The open documents whose text was last read through a link that leads out of the vault's real
    // folder: what the UI holds of them is given to no script and no language model (they read the file
    // where it lies instead).
    std::unordered_set<Path> docs_outside;
    // The folders the last scan listed on the other side of a link that leads out of the vault's real
    // folder (the link's own folder path, and every folder below it): what they hold is the user's, named
    // to no script and no language model (`Listed`), however the link is swapped afterwards.
    std::unordered_set<Path> outside_folders;
    // Every folder the last scan entered (the root is the empty path), as it entered it: every read,
    // list, write, stage, move and trash reaches a folder only while it is still the one seen there
    // (`reach_folder`).
    note::SeenFolders seen_folders;
    // The names where a scan since the vault was opened saw a real folder or a regular file: a link found
    // at one of them later is another program's swap until the vault is opened again, whatever stood there
    // in between.
    std::unordered_set<Path> real_seen;
    // The files other than notes that the last scan found as links another program swapped in where a
    // real entry was seen: never read through.
    std::unordered_set<Path> file_swaps;
    std::unordered_map<Path, text::SharedText> base_texts;
    // A copy of the file text of the note an editor last opened on (`ready_edit`), made then, and the
    // text written when that note is saved: the note's next first edit takes it as its base text when the
    // note still has that text, instead of copying the text at a key.
    std::optional<std::pair<Path, text::SharedText>> ready_base;
    std::unordered_set<Path> script_edits;
    // The notes whose text holds a script's edit since the user's last (saved already or not) and since
    // their files were last read: saved only where their files really lie in the vault
    // (`write::WriteOpts::inside`), never through a link out of it, also when the user keeps that text at
    // a conflict with another program's.
    std::unordered_set<Path> script_texts;
    std::vector<Path> held;
    // Notes the last scan found in a folder another program put in place of the one seen there, holding
    // another text than this program wrote into them just before: asked about as a file changed at once
    // after a save is (`refresh_into` holds them).
    std::vector<Path> renewed;
    // The copy on disk of each held path's text while its question waits (`keep_held`).
    std::map<Path, write::HeldCopy> held_copies;
    // When the copy of a held path last could not be made (`keep_held`).
    std::map<Path, Instant> held_tries;
    // The text another program's change put into a held note's file, the one its question is about: a
    // rename of that file is followed by it (`rescan`).
    std::map<Path, std::string> held_disk;
    std::vector<Path> unreadable;
    std::vector<Path> unreadable_folders;
    // How the next `open_in` reads the notes: all before it returns, or only some (none of them when no
    // interrupted save waits for its recovery, which compares texts), for a start that draws its first
    // frame before it reads the rest. Back to `Now` once an open took it.
    note::Reads open_reads = note::Reads::Now;
    // The notes listed and not read yet, each holding its path and name only: empty but between an open
    // that left the reading for later and `read_rest`.
    std::unordered_set<Path> unread;
    Cell<std::unordered_map<Path, std::uint64_t>> snap_times;
    // Per note, the hash of the text before its pending edit once a snapshot holds it (`keep_replaced`): a
    // save tried again, or tried after a copy was kept, does not look at the snapshots for it again.
    std::unordered_map<Path, std::size_t> kept_bases;
    std::vector<Path> stage_dirs;
    // The withdrawal folders (".qd-<pid>-<n>.out", full paths) the last scan met beside files; opening
    // clears those that hold no content of their own.
    std::vector<Path> withdrawals;
    std::unordered_set<Path> held_docs;
    // The note or document the user types in now (set by the shell): another program moving or deleting
    // its file does not take it from under the keys. It stays (a note as a note without a file, a
    // document open) until the user leaves it, and what is typed meanwhile is an edit like any other.
    std::optional<Path> typing;
    // The notes the last scan found renamed by another program: gone from their old name, with no file
    // left there, and their file (same device and inode) under a new name the scan before did not have.
    // A note with an unsaved edit is one of them when its file still holds the text the edit was made on:
    // the edit goes with it. A tab showing the old name follows (`Core::settle_into`), as it follows a rename
    // of the program's own.
    std::vector<std::pair<Path, Path>> renamed;
    // The pending paths whose save found their file moved away or deleted by another program, and said so,
    // each with the instant the save is tried again: that save writes the text under its name again, and a
    // save the program makes by itself before it only copies the text (`flush_into`).
    std::map<Path, Instant> gone_told;
    // The paths whose last save said so (its file moved away or deleted), with the words said, from
    // `settle_into` to `saved_into`: only a save that said it makes a path told gone. One that failed for
    // another reason while the file went tells nothing of that, and its name is not written again untold.
    std::map<Path, std::string> gone_said;
    // Set by a host that shows the vault's words on a screen of one message at a time (the app): words said
    // count as told only once a frame showed them (`gone_seen`), since another message of the same batch,
    // or a key, may take their place before any frame does. Hosts that show no frames leave it off.
    bool gone_shown_first = false;
    // With `gone_shown_first`: the paths told gone whose words no frame showed yet, with those words. The
    // save tried again says them again instead of writing the name.
    std::map<Path, std::string> gone_unseen;
    // The pending paths whose last save was withheld (file or folder gone, folder changed, any failure),
    // each with the pending instant of the text last copied to disk for it (`keep_withheld`): every later
    // edit is saved again, or else copied, at the next tick, before another key is read.
    std::map<Path, Instant> withheld;
    // The held or withheld paths whose unsaved text lies only away from its note (a snapshot, or a draft in
    // a folder above the note's own), with the copy's full path: recorded in the recovery folder each time
    // it changes, so that the next opening names the place even after a kill (`record_kept_away`).
    std::map<Path, Path> kept_away;
    // The copies kept of unsaved texts; replaced as a whole by `keep_copies`. A spare counts only while
    // its note's pending text is still exactly its text.
    std::vector<recover::Spare> spares;
    std::vector<Path> other_paths;
    // The extra: the revision of the note each note row was built from, by row position; a full build
    // takes over the text-derived parts of rows whose note kept its revision.
    Cell<Cache<bases::expr::Index, std::vector<std::uint64_t>>> base_rows;
    Cell<std::optional<std::vector<Path>>> changes;
    // Keyed also by the number of folders (the extra).
    Cell<Cache<std::map<Path, note::Folder>, std::size_t>> tree_cache;
    Cell<Cache<std::vector<std::string>>> names_cache;
    Cell<Cache<index::Labels>> labels_cache;
    Cell<Cache<index::LinkIndex>> link_cache;
    Cell<Cache<BackLinks>> back_cache;
    // Keyed also by the path asked for and the links generation the value was found at (the extra).
    Cell<Cache<std::vector<std::size_t>, std::pair<Path, std::uint64_t>>> mentions_cache;
    Cell<Cache<vault::LineHits, std::string>> search_cache;
    Cell<std::unique_ptr<index::FindCache>> find_cache;

    // --- plain values ---
    bool linked = false;
    Instant retry_at;
    std::uint64_t watch_rounds = 0;
    std::uint64_t snap_generation = 0;
    std::uint64_t change_count = 0;
    // The latest changes when they were all edits of one note's text: every change after `from` up to
    // `to` (values of `change_count`) edited `path`. A change of anything else makes `to` fall behind.
    struct EditRun {
        Path path;
        std::uint64_t from = 0;
        std::uint64_t to = 0;
    };
    EditRun edit_run;
    std::uint64_t links_generation = 0;
    std::uint64_t names_generation = 0;
    std::uint64_t backs_generation = 0;
    std::uint64_t tree_generation = 0;
    bool script_writing = false;

    // The outside services the vault calls: the real ones unless a test replaced one.
    Services services;

    // --- the model: notes by path, the folder and the key, the link index (vault.cpp) ---
    const note::Note* note(const Path& path) const;
    note::Note* note_mut(const Path& path);
    std::optional<std::size_t> note_pos(const Path& path) const;
    // The folder the vault's files are read and written under; none while no vault is open.
    const Path* folder() const;
    // The vault's key: names its recovery folder and files its per-vault preferences.
    Path key() const;
    void edited(const Path& path);
    // Whether nothing but `path`'s text changed since `change_count` was `since`: what was found in the
    // other notes then still holds while one note is typed in.
    bool changed_only(const Path& path, std::uint64_t since) const;
    std::shared_ptr<const index::LinkIndex> link_index() const;
    std::optional<Path> resolve(std::string_view link_text) const;

    // --- opening and scanning (open.cpp) ---
    // Makes `real` (the canonical folder of `vault_path`) the open vault. False, with a message, when the
    // folder cannot be listed or the previous vault's edits could be kept nowhere (it then stays open).
    effects::Done<bool> open_in(const Path& vault_path, const Path& real, const Wake& wake,
                                write::Docs& docs);
    void reset_in(Path vault_path, Path real);
    // Reads the folder again; gives a folder that could not be read and was readable before. With
    // `Reads::Later` the notes that need reading are only listed (`unread`).
    std::optional<Path> rescan(note::Reads reads = note::Reads::Now);
    // The notes to ask about after a scan whose folders are `seen` (`renewed`); they keep the text this
    // program wrote.
    std::vector<Path> renewed_notes(const std::vector<std::pair<Path, note::SeenFolder>>& seen);
    // Carries what the vault keeps of the unsaved edit of the note at `from` (its pending save, the text it
    // was made on, its copies) to `to`, where another program renamed its file.
    void follow_edits(const Path& from, const Path& to);
    void refresh_into(write::Docs& docs, Effects& out, note::Reads reads = note::Reads::Now);
    // Reads those of `wanted` that are listed but unread.
    void read_listed(std::span<const Path> wanted);
    // Reads every note still unread.
    void read_rest();
    void reread_unread(write::Docs& docs, Effects& out);

    // --- reaching a folder where the scan saw it (reach.cpp) ---
    // Who acts: the user, or a script or the agent (a tool), which never reaches behind a link out.
    enum class Actor : std::uint8_t { User, Tool };
    // The folder `folder` of the vault held open (O_PATH), reached one folder at a time from the vault's
    // real folder, each only while it is still the folder the last scan saw there (reach.cpp holds the one
    // reading of "changed since the scan"): a folder seen as no link must be no link now, one seen through a
    // link (the user's: there when the vault was opened, or made where nothing was) is reached through a
    // link that has rested for the watcher's settling time and leads to that same folder, and a link another
    // program swapped in for a folder is never gone through. A folder behind a link out is reached by the
    // user only (a folder the user linked in). Folders the scan did not see (made since) are taken as they
    // are, never through a link; with `make` missing ones are made (a folder gone since the scan is made
    // again where it was). An error whose kind is CrossesDevices says the place leads out of the vault; one
    // whose kind is Changed
    // (`changed_since_scan`) says it changed since the scan.
    fs::Result<fs::File> reach_folder(const Path& folder, Actor who, bool make = false) const;
    // The entry `rel` (a file or folder, itself not followed) as the folder reached for it and its name
    // there: `at()` of the result names it through that folder.
    fs::Result<Pinned> reach_entry(const Path& rel, Actor who, bool make = false) const;
    // The actor of the vault's current act.
    Actor actor() const { return script_writing ? Actor::Tool : Actor::User; }

    // --- recovery folders and snapshots (vault/recover/snapshots.cpp) ---
    // The open vault's recovery folder (`vaults::kept_of` of the key); none while no vault is open.
    std::optional<Path> recovery_dir() const;
    // The recovery folders searched for snapshots: the own one, then those of `other_paths`, each once.
    std::vector<Path> recovery_dirs() const;
    // Takes a snapshot of a note just saved when one is due, then drops its expired snapshots.
    void snapshot(const Path& note, std::string_view text);
    // Every snapshot of the note over all recovery folders, newest first.
    std::vector<snapshots::Snap> snapshots(const Path& note) const;
    // The note's snapshot folder in the own recovery folder, made when missing.
    std::optional<Path> snap_folder(const Path& note) const;
    // Writes one snapshot file into the folder (never replacing one); gives its path.
    std::optional<Path> snap_write(const Path& folder, const Path& note, std::string_view text);
    // The recovery listing; with a name only the folders of exactly that name.
    std::vector<snapshots::SnapEntry> snap_entries(const std::optional<std::string>& name) const;
    std::vector<snapshots::SnapEntry> snapshot_files() const;
    // The vault paths (notes, then other files) that a name of the earlier snapshot naming may stand for.
    std::vector<Path> legacy_readings(std::string_view name) const;
    // Takes the snapshots of saved notes (path and written text) on up to `threads` threads.
    void snapshot_all(const std::vector<std::pair<Path, std::string_view>>& saved, std::size_t threads);
    // The text a save of the note is about to replace when it may be in no snapshot: the note's text
    // before its pending edit, unless this vault saved that text itself or kept it already (`kept_bases`),
    // or snapshots are off.
    std::optional<std::string_view> unkept_base(const Path& path) const;
    // Keeps a text a save is about to replace as a snapshot first, unless the newest snapshot holds it;
    // once the snapshot holds it, `kept_bases` says so.
    void keep_replaced(const Path& note, std::string_view text);
    // The same for several notes (path and text) on up to `threads` threads.
    void keep_replaced_all(const std::vector<std::pair<Path, std::string_view>>& texts, std::size_t threads);

    // --- restoring a snapshot (vault/recover/restore.cpp) ---
    // Saves every pending edit, keeps the note's current file as a snapshot when it would otherwise be lost,
    // and writes `text` over the note whatever it holds (also a note the vault could not read, or one that is
    // gone); then rescans. The effects in the order produced, `Edited` last.
    Effects restore_snapshot(const Path& note, std::string_view text, write::Docs& docs, const Wake& wake);

    // --- the file tree (tree.cpp) and the rows for bases (bases.cpp) ---
    // Every folder's subfolders and files in display order (the root is the empty path; a folder without
    // entries has none). Built again only after a scan or when a count of notes, files or folders changed.
    std::shared_ptr<const std::map<Path, note::Folder>> tree() const;
    // The row of one note for formulas; its times and size come from the file, else its text's length.
    bases::expr::Row note_row(const note::Note& note) const;
    // The rows of all notes and then all other files. Unchanged while nothing changed; after edits only
    // the edited notes' rows are built again (in a copy while a caller still holds the index).
    std::shared_ptr<const bases::expr::Index> base_index() const;

    // --- link and text queries (queries.cpp; never change the disk, the heavier ones answer from a cache)
    // ---
    using LineHits = vault::LineHits;
    // Per target path the positions of the notes that link to it (a note is never its own back link).
    std::shared_ptr<const BackLinks> back_index() const;
    std::vector<const note::Note*> backlinks(const Path& path) const;
    // How many notes link to `path` (the size of `backlinks`): from the table when it is built, else counted
    // over the notes' links without building it (the status line's count needs no table of the vault).
    std::size_t backlink_count(const Path& path) const;
    // The note's link texts, each once, with the path each resolves to.
    std::vector<std::pair<std::string, std::optional<Path>>> outgoing(const Path& path) const;
    // Note names, aliases, "name#heading" and other files' names: what a wiki link may be typed as.
    std::shared_ptr<const std::vector<std::string>> link_names() const;
    // The file pickers' labels and path texts, lower-cased; built again once a note or file is added,
    // removed or renamed, or a note's aliases changed.
    std::shared_ptr<const index::Labels> labels() const;
    // Lower-cased file name of the other files -> how many have it.
    std::unordered_map<std::string, std::size_t> files_named() const;
    // Whether `text`, written as a link target, resolves to exactly `path`.
    bool reads_as(std::string_view text, const Path& path) const;
    std::string link_to(const Path& path) const;
    std::string note_link(const Path& path) const;
    // The notes that contain `name` (any case) without linking to `path`; cached for one path.
    std::shared_ptr<const std::vector<std::size_t>> unlinked_mentions(const Path& path,
                                                                      std::string_view name) const;
    // The notes that contain `query` (already lower-cased by the caller), each with the number of its lines
    // that hold it and the first few of them (`LineHits`); cached for one query.
    std::shared_ptr<const LineHits> search_lines(std::string_view query) const;
    std::map<std::string, std::size_t> tags() const;
    // An open document's text, else the file's; none when unreadable or, for a script, read via a link out.
    std::optional<std::string> doc_text(const Path& path) const;

    // --- creating notes and files, templates (create.cpp) ---
    // Writes a new file (never replacing one) and scans again; a path that is not made of plain names is
    // refused. Every failure is a notice in the result.
    Effects create(const Path& path, std::string_view text, write::Docs& docs);
    // The first free "<stem><ext>", "<stem> 1<ext>", ... in `folder`; a dangling link counts as taken.
    Path unique(const Path& folder, std::string_view stem, std::string_view ext) const;
    Effects new_note(const Path& folder, write::Docs& docs);
    // Always in the vault root.
    Effects new_canvas(write::Docs& docs);
    Effects new_base(const Path& folder, write::Docs& docs);
    Effects new_script(const Path& folder, write::Docs& docs);
    // The new folder (none without a vault or for a folder outside it).
    effects::Done<std::optional<Path>> new_folder(const Path& folder, write::Docs& docs);
    // Opens the note today's date resolves to, or creates it in the root.
    Effects daily_note(write::Docs& docs);
    // A note named by the current minute in the unique-note folder.
    Effects unique_note(write::Docs& docs);
    // A note to jump to, never `current`.
    Effects random_note(const std::optional<Path>& current) const;
    // The notes in the template folder and its subfolders, in note order; valid until `notes` changes.
    std::vector<const note::Note*> templates() const;

    // --- outside changes and the folder watcher (outside.cpp) ---
    // Starts watching the folder, replacing the previous watch; on failure there is no watch and
    // `watch_error` tells why.
    void watch_folder(const Path& folder, const Wake& wake);
    void dismiss_watch_error();
    // Takes the watcher's settled reports and reloads, holds or ignores each path (the core's tick).
    Effects take_changes(write::Docs& docs, Effects out);
    // Compares one path with the disk; true when the set of files or folders changed (scan again).
    bool changed_on_disk(const Path& path, write::Docs& docs, Effects& out);
    // The note's file now holds `disk`: when that is not the text this vault last wrote there (nor that
    // text with more appended), the written text may be nowhere else, and is kept as a snapshot first
    // (unless the newest one holds it). Called before the disk's text replaces the note's.
    void keep_lost_write(const Path& path, std::string_view disk);
    // `changed_on_disk` for a file a script wrote.
    effects::Done<bool> outside_change(const Path& path, write::Docs& docs);
    // Compares an open document with its file: reloads it, holds it as a conflict, or leaves it.
    void check_doc(const Path& path, write::Docs& docs, Effects& out);
    // `check_doc` for every open document; one whose file is gone is forgotten (after each scan).
    Effects check_open_docs(write::Docs& docs);
    void mark_unreadable(const Path& path);
    // Whether the path is marked as a file the vault could not read (and so never writes over).
    bool is_unreadable(const Path& path) const;
    // The file's text for opening a document; empty, and the path marked unreadable, when it cannot be read.
    std::string read_open(const Path& path);
    // A vault file's text as the user reaches it (through any link), and whether it came through a link
    // that leads out of the vault's real folder: opened below that folder's own handle, so that the answer
    // holds for the very bytes read, whatever another program swaps in meanwhile.
    struct DiskText {
        std::string text;
        bool outside = false;
    };
    fs::Result<DiskText> read_disk(const Path& path) const;
    // THE one way a file of the vault is opened to be read (shown, reloaded, embedded, copied,
    // recovered), the same as the one way it is written: from the folder held where the scan saw it, by
    // its name, a link followed only where the scan took the file's own link as the user's. A link found
    // where the scan saw a real file, or one recorded as a swap, gives the swap's error and no byte.
    fs::Result<fs::File> open_shown(const Path& path) const;
    // A vault file's text only where it lies in the vault's real folder: a link that leads out is an error.
    fs::Result<std::string> read_inside(const Path& path) const;
    // Records whether an open document's text was last read through a link out (`docs_outside`).
    void mark_doc_read(const Path& path, bool outside);
    // Fills the template note and merges it into the target note at `line` (none: at the end), then saves.
    Effects insert_template(const Path& target, const Path& tmpl, std::optional<std::size_t> line,
                            write::Docs& docs);

    // --- pending edits and timed saving (vault/write/pending.cpp) ---
    // Records an edit of a note: its text changes at once, the path becomes pending.
    void set_text(const Path& path, std::string text);
    // `set_text` of the note's text with its `removed` bytes at `from` replaced by `inserted`.
    void change_text(const Path& path, std::size_t from, std::size_t removed, std::string_view inserted);
    // Readies a note for `change_text` calls (an editor opened on it): their first costs what the others
    // do. Nothing a reader sees changes; nothing for a path that is no note.
    void ready_edit(const Path& path);
    // Records an edit of an open document (canvas, script); `keep_pending` only when not pending yet.
    void edit_doc(const Path& path);
    void keep_pending(const Path& path);
    // What a save of the path would write: a note's file text, or an open document's text in the line ends
    // of its recorded disk text.
    std::optional<std::string> pending_text(const Path& path, write::Docs& docs) const;
    // The pending paths not held by a conflict, in path order.
    std::vector<Path> pending_saves() const;
    bool saves_waiting() const;
    // Whether some held path's text changed since its copy was made (`keep_held`).
    bool copies_waiting() const;
    // Whether the held path's text changed since its copy was made, or has no copy yet.
    bool copy_stale(const Path& path) const;
    // Whether some pending path not held, or some held path's text not copied yet, has rested more than
    // 400 ms at `now`.
    bool save_due(Instant now) const;
    // Saves every pending edit (documents handed over first) in path order, and copies the texts of the
    // held paths (`keep_held`).
    // With `by_itself` (a flush the program makes by itself: the timed one, the one that starts a scan), a
    // note whose file was there and is missing now (`missed_files`) is left for the scan, which tells a
    // rename from a deletion, and a note whose file was told gone is not written under its name again
    // before its save is tried again (`gone_told`): what was typed since is copied (`keep_withheld`).
    void flush_into(write::Docs& docs, Effects& out, bool by_itself = false);
    // The notes with an unsaved edit whose file is missing from its name, as the last scan had it there
    // (its identity known) and nobody was told yet: another program renamed or deleted it, which only a
    // scan can tell apart. Their saves wait for it.
    std::vector<Path> missed_files() const;
    // Saves one path; true when the edit is settled (written, or nothing left to write). A failed save is
    // due again 5 s later. With `expected` (the disk's text the caller kept a copy of), the file is replaced
    // only while it holds exactly that text; else only while it holds a text the vault knows.
    bool save_into(const Path& path, write::Docs& docs, Effects& out,
                   std::optional<std::string_view> expected = std::nullopt);
    // The write options of a save of the path (`save_into`).
    write::WriteOpts save_opts(const Path& path, std::optional<std::string_view> expected) const;
    // Keeps the text of every held path on disk beside its file while its question waits, never in the
    // file itself: a copy is made again once the text changed, and goes when the path is no longer held.
    // A copy that cannot be made is said once in `out` and tried again after the rest.
    void keep_held(write::Docs& docs, Effects& out);
    // Keeps a copy on disk of the text of a pending path whose save was withheld (a snapshot, else an
    // unsaved draft beside the note), unless a spare holds that text already; a copy that can be made
    // nowhere is said in `out`.
    void keep_withheld(const Path& path, write::Docs& docs, Effects& out);
    // Keeps `text` of the path away from its own folder, which takes no copy: a snapshot, else a draft
    // beside the note or, where another thing stands in its folder's place, in the nearest folder above
    // that takes one. The spare made, or why none could be.
    fs::Result<recover::Spare> keep_away(const Path& path, std::string text);
    // Whether the copy kept for a held path no longer lies in the note's folder (the folder was removed,
    // moved away or replaced since).
    bool held_copy_lost(const Path& path, const write::HeldCopy& copy) const;
    // What follows the write of a save (`save_into`); true when the edit is settled.
    bool saved_into(const Path& path, bool done, bool by_script, Effects& out);
    // A frame showed `shown` as the message of the path: when those are the words that told its file gone
    // (as `i18n::visible` shows them), its name may be written again when its save is tried again.
    void gone_seen(const Path& path, std::string_view shown);

    // --- guarded writes and conflicts (vault/write/guarded.cpp) ---
    // Puts `text` into the vault file `path` through a stage beside it, never over a text the vault does not
    // know (or other than `opts.expected`) and never over a file created meanwhile. True when the text is in
    // place.
    bool write(const Path& path, std::string_view text, const write::WriteOpts& opts, Effects& out);
    // The disk half of `write` with a vault open: stages the text and puts it in place. It reads the vault
    // and changes nothing in it, so several can run at once on other threads.
    write::Put put(const Path& path, std::string_view text, const write::WriteOpts& opts);
    // The same with the vault's note at `path` (or null) looked up by the caller: the lookup goes through
    // the vault's cache, which one thread at a time may use, so savers on other threads are handed it.
    write::Put put(const Path& path, std::string_view text, const write::WriteOpts& opts,
                   const note::Note* n);
    // The vault half of `write`: the effects and records of what `put` gave; true when the text is in place.
    bool settle_into(const Path& path, std::string_view text, write::Put put, Effects& out);
    // A script's guarded rewrite of a file: refused while the path is held or changed meanwhile.
    effects::Done<bool> replace(const Path& path, std::string_view text,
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
    // regular file, or one behind a link another program swapped in for a folder (no file of the vault).
    bool lost(const Path& path) const;
    // Why nothing is written to the note at `place`: another program exchanged its file, which the scan saw
    // as a regular file, with a link. None when it did not.
    std::optional<fs::Error> swapped_note(const note::Note& note, const Pinned& place) const;
    // Whether saving the note or file at `path` would make it anew beside another note's or file's whose
    // path differs from it only in letter case (another program deleted the one and made the other).
    bool case_twin_made(const Path& path) const;
    // Whether the last scan came to the path through real folders of the vault's own only (no link).
    bool own_way(const Path& path) const;
    // Whether the path lies behind a link another program swapped in for a folder of the vault.
    bool behind_swap(const Path& path) const;
    // The first free spare name beside `path` with the label, and the spare names already taken.
    Path spare(const Path& path, std::string_view label) const;
    std::vector<Path> spares_taken(const Path& path, std::string_view label) const;
    // Moves a stage's leftover previous file beside the note as its other version; gives where it lies.
    Path keep_version(const Path& path, const Path& staged);
    // Gives a note its disk text again (its pending edit is dropped), or an open document its file text;
    // `outside`: the text came through a link that leads out of the vault.
    void reload_note_into(const Path& path, std::string text, Effects& out, bool outside = false);
    void reload_doc(const Path& path, std::string_view text, write::Docs& docs, Effects& out);

    // --- opening documents and links, small note edits (documents.cpp) ---
    // Reads a canvas for a tab and records the text read. None when the UI already holds it (nothing is
    // read then) or no board reader is set. A board that cannot be read opens empty and its path is marked
    // unreadable, so that the empty board is never saved over the file.
    std::shared_ptr<canvas::Doc> open_canvas(const Path& path, bool held_by_ui);
    // Reads a base for a tab and records the text read; one that cannot be read is marked unreadable but
    // still given, read error included.
    std::shared_ptr<bases::Base> open_base(const Path& path);
    // Reads a script for a tab and records the text read (empty, and marked unreadable, when it cannot be
    // read).
    std::string open_script(const Path& path);
    // Opens the file a link target names, or creates the missing note (a notice when it cannot be).
    Effects open_link(std::string_view target, write::Docs& docs);
    // Inserts the text's lines before `line` (none: after the last line) and saves the note at once.
    Effects insert_text(const Path& path, std::optional<std::size_t> line, std::string_view text,
                        write::Docs& docs);
    // Ticks or unticks the task on the 0-based line and saves at once; nothing when it is no task.
    Effects toggle_task(const Path& path, std::size_t line, write::Docs& docs);
    // Changes one front-matter property as `decide` says and saves at once. False, with no effects, when
    // the note is missing, nothing changes, the edit is refused, or the note could not be read.
    effects::Done<bool> edit_prop(const Path& path, std::string_view key, const props::Decide& decide,
                                  write::Docs& docs);

    // --- recovery copies of pending edits (vault/recover/copies.cpp) ---
    // Every copy is checked against the disk again before it counts; nothing here overwrites a file.
    // Gives every pending edit a copy (`copy_pending` over `spares`, which become the result's spares):
    // false, with one failure notice per edit, when some edit could be kept nowhere.
    effects::Done<bool> keep_copies(write::Docs& docs);
    // Keeps each pending edit, in path order: a spare of `current` whose copy is still on the disk, else
    // a new draft, else a new snapshot, else a failure notice (the edit stays pending). Spares of paths
    // no longer pending are dropped.
    recover::Copies copy_pending(write::Docs& docs, const std::vector<recover::Spare>& current);
    // Whether some pending edit lacks a copy, and which ones (in path order; none without a vault).
    bool uncopied(write::Docs& docs) const;
    std::vector<Path> uncopied_files(write::Docs& docs) const;
    // Whether the note has a pending text that no spare of the vault `real` (its real folder) holds; for a
    // note that only a draft keeps (`drafts_only_for`), that no draft holds.
    bool lacks_copy(const Path& real, const Path& note, write::Docs& docs) const;
    // Whether only a draft beside the note keeps its pending text when the vault is left: its save was
    // withheld, and no file is at its name (another program put a FIFO or a folder there, or took its
    // folder). A copy the next opening names (`named_away`) keeps it too.
    bool drafts_only_for(const Path& note) const;
    // Whether `copy` is the place the next opening names for the note's text (`kept_away`).
    bool named_away(const Path& note, const Path& copy) const;
    // Records, in the recovery folder, the notes whose withheld save a draft beside them holds now, for the
    // next opening of the vault to name (`name_left_drafts`); with none, the record goes.
    void record_left_drafts(write::Docs& docs);
    // Names, once, the notes the program left with a draft of a withheld save when it last left this vault.
    void name_left_drafts(Effects& out);
    // Writes the record of `kept_away` (its entries still pending) for the next opening; with none, the
    // record goes.
    void record_kept_away();
    // Whether some spare of the vault `real`, a draft or a snapshot, holds exactly `text` for the note.
    bool copied(const Path& real, const Path& note, std::string_view text) const;

    // --- drafts and snapshots that keep one text (vault/recover/kept.cpp) ---
    // An unsaved draft "<stem> (unsaved draft)<ext>" beside the note holding exactly `text`: one already
    // there is taken, else a new one is written. Refused, with "a draft next to it would not be shown in
    // the vault", where the vault walk would not show the draft; else the write's error. `label` names
    // another kind of draft (a damaged one).
    fs::Result<Path> draft_kept(const Path& note, std::string_view text,
                                std::string_view label = write::kUnsavedDraft);
    // Whether the file (a full path under the vault folder, not a symbolic link) holds exactly `text` and
    // the vault walk shows it as a file.
    bool draft_found(const Path& draft, std::string_view text) const;
    // A snapshot of the note holding exactly `text`: the newest one when it does, else a new one. Taken
    // whatever the snapshot settings say; none when the note's snapshot folder is unusable.
    std::optional<Path> snap_kept(const Path& note, std::string_view text);
    // `snap_kept` for the user's side: nothing is touched while snapshots are off.
    recover::SnapOutcome keep_snapshot(const Path& note, std::string_view text);
    // Whether `copy` is a snapshot in the note's own snapshot folder holding exactly `text`.
    bool snap_found(const Path& note, const Path& copy, std::string_view text) const;
    // Whether the recovery listing gives `folder` to exactly this note, and the folder lists completely.
    bool snap_folder_found(const Path& note, const Path& folder) const;

    // --- saving many edits at once (vault/write/grouped.cpp) ---
    // Saves the paths in order as `save_into` with verification does; from a handful of paths on, a few
    // threads put the files in place (and take the notes' snapshots) at once, so that the disk flushes of
    // the saves overlap, and the effects and records follow in path order.
    void save_all_into(const std::vector<Path>& paths, write::Docs& docs, Effects& out);

    // --- renaming and moving, with the links that point at what moved (relocate.cpp) ---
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

    // --- the trash (trash.cpp) ---
    // Asked with the full path an item is about to get in the trash, right before it moves there; an error
    // keeps the item where it is.
    using TrashCheck = std::function<fs::Status(const Path& candidate)>;
    // The first pending path at or below `path`, in path order.
    std::optional<Path> unsaved_below(const Path& path) const;
    // Saves every pending edit, then moves the file or folder into ".trash" at the vault root under the first
    // free trash name ("a.md", "1 a.md", ...), never replacing anything. Gives the full path it got there, or
    // none with the reason in `out` (an item with edits that could not be saved stays, and so does a path
    // that leaves the vault). The trash folder is held below the vault's real folder: with `in_trash` the
    // caller gets that held folder and the item's name in it, to read it or put it back there.
    std::optional<Path> to_trash_into(const Path& path, const TrashCheck& check, write::Docs& docs,
                                      Effects& out, Pinned* in_trash = nullptr);
    // Where a file moved into the trash (`in_trash` of `to_trash_into`, `item` the file opened there) lies
    // now, by a path that leads to that very file: relative to the vault's folder when it lies under it,
    // else the full path. Another program may have moved the trash folder since, or put a link at ".trash",
    // so the path is taken from the folder held and checked against the file. None when it can no longer
    // be named.
    std::optional<Path> trash_place(const Pinned& in_trash, const fs::File& item) const;
    // `to_trash_into` without a check, then a scan.
    Effects trash(const Path& path, write::Docs& docs);

    // --- extracting a selection into a new note (extract.cpp) ---
    // A byte range of a note's text.
    using TextRange = std::pair<text::ByteOffset, text::ByteOffset>;
    // Moves the selected bytes [start, end) of a note into a new note beside it and leaves a wiki link to it
    // in their place; gives where the link now stands. The selection must be non-empty and lie on character
    // boundaries. When the note or the new note does not read back as expected, the new note stays and the
    // selection stays in the note as well.
    effects::Done<std::optional<TextRange>> extract(const Path& note, text::ByteOffset start,
                                                    text::ByteOffset end, write::Docs& docs);

    // --- letting go of documents no tab shows (let_go.cpp) ---
    // Drops what the vault keeps for open documents that no tab shows any more (`shown`), and tells the UI to
    // let them go. Never a document with unsaved or held edits, or one the UI still works on.
    void let_go(const std::unordered_set<Path>& shown, write::Docs& docs);
    // Whether `let_go` would release or drop anything; changes nothing.
    bool lets_go(const std::unordered_set<Path>& shown, write::Docs& docs) const;

    // --- merging one note into another (merge.cpp) ---
    // Appends the body of `source` (its text after the front matter) to `target` after one blank line, moves
    // `source` to the trash and makes every link to it point at `target`. Runs through a merge stage with a
    // journal, so that an interruption is finished or undone at the next opening; a change by another
    // program to either note turns into a refusal, never into lost text. The effects in the order produced.
    Effects merge_into(const Path& source, const Path& target, write::Docs& docs);

    // --- recovery of interrupted saves and merges (vault/recover/interrupted.cpp) ---
    // Brings every stage folder of the last scan (`stage_dirs`, left empty) that no running process holds to
    // an end: finishes what reached the point of no return, undoes the rest and keeps every text that may be
    // wanted. A folder that cannot be judged safely is left as it is and named in one notice.
    void recover_into(write::Docs& docs, Effects& out);

  private:
    // vault/write/guarded.cpp
    // The texts the vault knows for `path`, one of which the file must hold before a write of `text`
    // replaces it; none when it knows no text to compare with (any text is then known).
    std::optional<std::vector<std::string_view>> known_texts(const Path& path, std::string_view text,
                                                             std::optional<std::string_view> expected) const;
    // Whether `path` is a regular file under the vault folder (links followed).
    bool is_file(const Path& path) const;
    // open.cpp: reads the unread notes at these places of `notes`.
    void read_slots(const std::vector<std::size_t>& slots);
    // vault/write/pending.cpp
    // Advances the cache generations after a note's text was parsed again.
    void reparsed(const note::Reparsed& what);
    // An edit of a note's text by `change`, with what every edit records around it.
    void edit_note(const Path& path, const std::function<note::Reparsed(note::Note&)>& change);
};

}  // namespace ostrel_core::vault
