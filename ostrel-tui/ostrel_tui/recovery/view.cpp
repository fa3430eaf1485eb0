// The recovery view's browsing: opening, moving and scrolling, the snapshot pane's rows through the three
// caches, and what a frame presented.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/snapshots/files.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/draw/rec_rows.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/recovery/ops.hpp"
#include "ostrel_tui/recovery/panes.hpp"

namespace ostrel_tui::recovery {

namespace view_cpp {

using A = pick::Act::Kind;
using ostrel_core::snapshots::SnapEntry;

// A destination the vault can hold: relative and not climbing out of the vault.
bool in_vault(const Path& dest) {
    return ostrel_core::paths::inside(dest);
}

// Describes the text the snapshot is compared with, without reading it: the kind says where the
// text would come from, the numbers or the stamp which state of it. Equal keys let cached rows be
// used again, so a change of the compared text has to show in the key. Where several cases hold,
// the first test wins.
NowKey now_key(app::App& app, const Rec& rec, const std::optional<Path>& dest) {
    using K = NowKey::Kind;
    NowKey key;
    // With the comparison off the key stays as made, so edits to the note do not cause the rows to
    // be built again.
    if (!rec.changes) return key;
    const ostrel_core::vault::Vault& vault = app.core.vault;
    if (!dest) {
        key.kind = K::NoDest;
        return key;
    }
    // Comes before the `stat` below, so that a destination outside the vault is not looked up on
    // disk.
    if (vault.is_unreadable(*dest) || !in_vault(*dest)) {
        key.kind = K::Listed;
        return key;
    }
    if (const ostrel_core::note::Note* note = vault.note(*dest)) {
        key.kind = K::Note;
        key.a = note->rev;
        return key;
    }
    if (vault.pending.contains(*dest) || app.docs.unsaved(*dest)) {
        key.kind = K::Pending;
        // This text hangs on the open documents as well as on the vault, so the key takes counters
        // from both. A counter that moves needlessly costs one more build, while a missed change
        // would leave an old comparison on screen.
        key.a = app.docs.revision;
        key.b = app.docs.scripts.rev(*dest).value_or(0);
        key.c = vault.change_count;
        return key;
    }
    const Path* folder = vault.folder();
    if (folder == nullptr) {
        key.kind = K::NoFolder;
        return key;
    }
    struct stat st {};
    const Path full = *folder / *dest;
    // Asks for the file's metadata alone; `text_now` reads the contents later, and just when the
    // key has changed.
    if (ostrel_core::fs::calls().stat(full.bytes().c_str(), &st) != 0) {
        key.kind = K::DiskError;
        // `errno` has to be taken before another call can overwrite it. It keeps failures apart,
        // so that a missing file (ENOENT) becoming a forbidden one (EACCES) gives a new key.
        key.a = static_cast<std::uint64_t>(errno);
        return key;
    }
    key.kind = K::Disk;
    key.stamp = Stamp::of(st);
    return key;
}

// Fetches the text that `key` describes. Cases that do not return in the switch go on to the disk
// read at the end. `dest` is dereferenced without a test because `now_key` gives those kinds only
// when a destination is set.
draw::TextNow text_now(app::App& app, const NowKey& key, const std::optional<Path>& dest) {
    using K = NowKey::Kind;
    using T = draw::TextNow::Kind;
    draw::TextNow now;
    switch (key.kind) {
        case K::Off:
        case K::NoDest:
            return now;
        case K::Listed:
        case K::NoFolder:
            now.kind = T::Unreadable;
            return now;
        case K::Note:
            now.kind = T::Note;
            // The note is not checked for null: `now_key` found it earlier in the same call of
            // `recovery_rows`.
            now.text = app.core.vault.note(*dest)->text();
            return now;
        case K::Pending:
            if (std::optional<std::string> text = app.core.vault.pending_text(*dest, app.docs)) {
                now.kind = T::File;
                now.text = std::move(*text);
                return now;
            }
            // When the vault gives no pending text, the file on disk is used instead.
            break;
        case K::Disk:
        case K::DiskError:
            break;
    }
    const Path* folder = app.core.vault.folder();
    if (folder == nullptr) {
        now.kind = T::Unreadable;
        return now;
    }
    // Read the one way the vault reads what it shows: never through a link another program put there.
    auto read = app.core.vault.read_disk(*dest);
    if (read) {
        now.kind = T::File;
        now.text = std::move(read->text);
    } else {
        // A file that is gone is reported apart from one that could not be read, so the two can be
        // drawn differently.
        now.kind = read.error().kind() == ostrel_core::fs::ErrorKind::NotFound ? T::Missing : T::Unreadable;
    }
    return now;
}

// The snapshot's text from the cache while its file keeps its stamp; else read again.
SnapShared snap_text(app::App& app, const Path& snap) {
    // The stamp is taken before the text is read. If the file changes in between, the new text is
    // kept under the old stamp and the next call reads it again; the other way round, old text
    // could stay under the new stamp.
    std::optional<Stamp> stamp;
    if (const std::optional<struct stat> meta = ostrel_core::snapshots::snapshot_meta(snap))
        stamp = Stamp::of(*meta);
    std::optional<SnapText>& cached = app.recovery_caches.text;
    // Two empty stamps match as well, so a snapshot without metadata is not read anew on each
    // frame; its result stays until the metadata is back or the cache is emptied.
    if (cached && cached->path == snap && cached->stamp == stamp) return cached->result;
    ostrel_core::fs::Result<std::string> read = ostrel_core::snapshots::read_snap(snap);
    auto result = std::make_shared<const SnapResult>(read ? SnapResult(std::move(*read))
                                                          : SnapResult(std::unexpect, read.error().text()));
    cached = SnapText{snap, stamp, result};
    return result;
}

// The largest scroll of the snapshot pane and its height; 0 and 1 when the screen has no layout.
std::pair<std::size_t, std::size_t> scroll_room(app::App& app) {
    const std::optional<draw::Panes> panes = app.panes();
    if (!panes) return {0, 1};
    const termkit::Rect pane = recovery::recovery_panes(panes->main)[2];
    // This may build the rows before the next frame does. The scroll is not part of their key, so
    // that frame can still take them from the cache.
    const std::shared_ptr<const RecRows> rows = recovery_rows(app, pane.width);
    const std::size_t n = rows ? rows->lines.size() : 0;
    return {n > pane.height ? n - pane.height : 0, pane.height};
}

std::size_t moved_in_list(std::size_t sel, std::size_t n, A kind) {
    if (n == 0) return 0;
    switch (kind) {
        case A::Up:
            // A selection past the end is pulled back first: with n = 3, 7 counts as 2 and moves
            // up to 1, while 0 stays 0.
            return std::min(sel, n - 1) - (std::min(sel, n - 1) > 0 ? 1 : 0);
        case A::Down:
            return std::min(sel + 1, n - 1);
        case A::First:
            return 0;
        // From `recovery_act` only `Last` arrives here, as it passes on four kinds and the other
        // three are handled above.
        default:
            return n - 1;
    }
}

void scroll_by(app::App& app, Rec& rec, A kind, pick::Vertical way) {
    const auto [s, h] = scroll_room(app);
    std::size_t step = 1;
    // At height 20 half a page is 10 lines and a page 19, which keeps one line in view. The tests
    // for small heights give a step of 1 and keep h - 1 from wrapping at height 0.
    if (kind == A::HalfUp || kind == A::HalfDown) step = h < 4 ? 1 : std::max<std::size_t>(1, h / 2);
    if (kind == A::PageUp || kind == A::PageDown) step = h < 3 ? 1 : h - 1;
    // Half pages and pages carry their direction in the kind, a single line in `way`; whatever is
    // not down moves up.
    const bool down =
        kind == A::HalfDown || kind == A::PageDown || (kind == A::ScrollLine && way == pick::Vertical::Down);
    // Starts from the limited scroll, or a value past the end would swallow the first moves up:
    // scroll 90 with room for 30 and a step of 10 goes to 20.
    const std::size_t from = std::min(rec.scroll, s);
    rec.scroll = down ? std::min(from + step, s) : from - std::min(from, step);
}

void into_snapshots(Rec& rec) {
    // Already among the snapshots, so the list is not read again and the selection stays.
    if (rec.snapshots) return;
    const SnapEntry* entry = rec.selected();
    if (entry == nullptr) return;
    std::vector<SnapAt> list;
    for (ostrel_core::snapshots::Snap& s : ostrel_core::snapshots::snaps_in(entry->folders))
        list.emplace_back(s.time, std::move(s.path));
    // An empty list still counts as being inside the file: `snapshots` is then set but empty, and
    // the list pane says that there are none.
    rec.snapshots = std::move(list);
    rec.snap = 0;
    rec.scroll = 0;
}

// The clipboard gets the text recorded as seen, with no new read of the file. It is the whole
// text, even if only some of its rows were drawn.
void copy(app::App& app) {
    const Rec& rec = *app.recovery;
    const SnapAt* at = rec.snapshot();
    if (at == nullptr) {
        app.note(ostrel_core::i18n::tr("Choose a snapshot first."));
        return;
    }
    const SnapShared seen = seen_of(app, at->second);
    if (!seen) {
        not_shown(
            app, at->first,
            ostrel_core::i18n::tr(
                "The snapshot of {} is not shown yet, so nothing was copied. Look at it, then copy it."));
        return;
    }
    if (!*seen) {
        app.note(draw::unreadable_snapshot(at->first, seen->error()));
        return;
    }
    app.clip.copy(**seen);
    app.note(ostrel_core::i18n::tr("Copied to the clipboard."));
}

}  // namespace view_cpp

void open_recovery(app::App& app) {
    Rec rec;
    rec.entries = app.core.vault.snapshot_files();
    if (const std::optional<Path> current = app.core.workspace.current_file()) {
        // The entry must be clear and have the current file as its first note; testing for empty
        // first is what makes `front()` valid. Without a match the selection stays where a new
        // `Rec` has it.
        const auto it = std::ranges::find_if(rec.entries, [&](const ostrel_core::snapshots::SnapEntry& e) {
            return !e.unclear && !e.notes.empty() && e.notes.front() == *current;
        });
        if (it != rec.entries.end()) rec.entry = static_cast<std::size_t>(it - rec.entries.begin());
    }
    app.recovery = std::move(rec);
    // The seen record of an earlier opening goes too, so a snapshot must be drawn in this one
    // before it can be restored or copied.
    app.recovery_caches.clear();
    app.focus = views::Focus::Main;
}

void recovery_act(app::App& app, const pick::Act& act) {
    using namespace view_cpp;
    if (!app.recovery) return;
    Rec& rec = *app.recovery;
    switch (act.kind) {
        case A::Up:
        case A::Down:
        case A::First:
        case A::Last:
            if (rec.snapshots) {
                rec.snap = moved_in_list(rec.snap, rec.snapshots->size(), act.kind);
            } else {
                rec.entry = moved_in_list(rec.entry, rec.entries.size(), act.kind);
            }
            // The scroll belonged to the rows of the former selection, so the pane starts at the
            // top again, even if the selection could not move.
            rec.scroll = 0;
            return;
        case A::HalfUp:
        case A::HalfDown:
        case A::PageUp:
        case A::PageDown:
        case A::ScrollLine:
            scroll_by(app, rec, act.kind, act.as<pick::Vertical>());
            return;
        case A::Right:
            into_snapshots(rec);
            return;
        case A::Left:
            if (rec.snapshots) {
                // `rec.entry` does not change among the snapshots, so leaving them comes back to
                // the same file.
                rec.snapshots.reset();
                rec.scroll = 0;
            }
            return;
        case A::SnapshotDiff:
            // The caches need no emptying: the switch changes the key from `now_key`, and the next
            // call of `recovery_rows` builds the other rows.
            rec.changes = !rec.changes;
            return;
        case A::Restore:
            ask_restore(app);
            return;
        case A::RestoreTo:
            // Set before the call, because `ask_restore` gets its destination from `rec`.
            rec.choice = act.path.bytes();
            ask_restore(app);
            return;
        case A::CopySnapshot:
            copy(app);
            return;
        case A::Close:
            // `rec` refers into what is destroyed here, so it must not be used afterwards.
            app.recovery.reset();
            return;
        default:
            return;
    }
}

// The stamps and the key are worked out on each call with a selected snapshot; what the cache
// saves is reading the texts and building the rows.
std::shared_ptr<const RecRows> recovery_rows(app::App& app, std::size_t width) {
    using namespace view_cpp;
    if (!app.recovery) return nullptr;
    const Rec& rec = *app.recovery;
    const SnapAt* at = rec.snapshot();
    const SnapEntry* entry = rec.selected();
    if (at == nullptr || entry == nullptr) return nullptr;
    const SnapShared text = snap_text(app, at->second);
    const std::optional<Path> dest = rec.dest();
    // Whatever the rows depend on has to be in this key, or old rows would be given again. The
    // snapshot's text is in it as a shared pointer, which `recovery_presented` later takes over as
    // the seen one.
    ShownKey key{
        at->second,        dest, now_key(app, rec, dest), width, rec.entry, ostrel_core::i18n::lang(),
        app.theme.colours, text};
    std::optional<Shown>& shown = app.recovery_caches.shown;
    if (shown && shown->key == key) return shown->rows;
    draw::RecRowsIn in;
    in.unclear = entry->unclear;
    in.candidates = entry->notes.size();
    if (dest) in.dest = ostrel_core::paths::rel_str(*dest);
    in.time = at->first;
    // A borrowed pointer; `text` keeps the result alive while the rows are built.
    in.snap = text.get();
    if (rec.changes) in.now = text_now(app, key.now, dest);
    in.width = width;
    in.colours = app.theme.colours;
    auto rows = std::make_shared<const RecRows>(draw::recovery_rows(in));
    shown = Shown{std::move(key), rows};
    return rows;
}

void recovery_presented(app::App& app, std::size_t first, std::size_t end) {
    if (!app.recovery) return;
    const Rec& rec = *app.recovery;
    const SnapAt* at = rec.snapshot();
    const ostrel_core::snapshots::SnapEntry* entry = rec.selected();
    const std::optional<Shown>& shown = app.recovery_caches.shown;
    // The cached rows must belong to the present selection, or a text that was not on screen would
    // be recorded as seen.
    if (at == nullptr || entry == nullptr || !shown || shown->key.snap != at->second ||
        shown->key.entry != rec.entry) {
        return;
    }
    const std::vector<bool>& own = shown->rows->own;
    // Limits `end` to the flags there are, since the iterators below must stay inside the vector.
    end = std::min(end, own.size());
    // `end` itself is not drawn: for rows [5, 20) with the first own row at 20, nothing of the
    // snapshot's text was on screen.
    const bool drawn =
        first < end && std::any_of(own.begin() + static_cast<std::ptrdiff_t>(first),
                                   own.begin() + static_cast<std::ptrdiff_t>(end), [](bool b) { return b; });
    std::optional<Seen>& seen = app.recovery_caches.seen;
    if (drawn) {
        // Keeps the very result the rows were built from, so that a restore is checked against the
        // text that was drawn and not just against a path.
        seen = Seen{entry->key, at->second, shown->key.from};
        return;
    }
    // No own row was drawn. The record stays while the snapshot's text is the same, so scrolling
    // away or turning on the comparison does not undo it, and it goes once the text is another. A
    // new read makes a new object even for equal text, hence the second comparison by content.
    if (seen && seen->entry == entry->key && seen->snap == at->second && seen->result != shown->key.from &&
        *seen->result != *shown->key.from) {
        seen.reset();
    }
}

SnapShared seen_of(const app::App& app, const Path& snap) {
    if (!app.recovery) return nullptr;
    const ostrel_core::snapshots::SnapEntry* entry = app.recovery->selected();
    const std::optional<Seen>& seen = app.recovery_caches.seen;
    // One record is kept at a time: drawing another snapshot replaces it, and the former one then
    // gives null until it is drawn again.
    if (entry == nullptr || !seen || seen->entry != entry->key || seen->snap != snap) return nullptr;
    return seen->result;
}

}  // namespace ostrel_tui::recovery
