// The vault's guarded writes: every text goes through a stage beside its file, is checked against the texts
// the vault knows just before the file is replaced, and never lands on a file another program wrote
// meanwhile. A clash holds the path as a conflict until the user answers; a replaced version nobody knew
// is kept beside the note as its other version.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "ostrel_core/canvas/file_reads.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/fs/beneath.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_core::vault {

using effects::Effect;

namespace {

constexpr std::string_view kNotSaved =
    "“{}” could not be saved. The changes are kept here and saving is tried again.";
constexpr std::string_view kUnreadable = "it could not be read, so it is left untouched";
constexpr std::string_view kVersionKept = "a version is kept in “{}”";
constexpr std::string_view kChanged = "“{}” was changed by another program";
constexpr std::string_view kGone = "“{}” was moved away or deleted by another program, so it was not written";
constexpr std::string_view kHeld =
    "“{}” was changed by another program and here at once: it waits for an answer, and is not written "
    "before.";
constexpr std::string_view kMeanwhile =
    "“{}” was changed by another program meanwhile, so it was not written.";
constexpr std::string_view kNotRead = "“{}” could not be read, so nothing was changed.";
constexpr std::string_view kOutside = "it is a link that leads out of the vault";

Instant now() {
    return clock::source().instant();
}

std::string say(std::string_view message, const Path& path) {
    return i18n::fill(i18n::tr(message), {paths::rel_str(path)});
}

std::string join(std::string_view form, std::string_view a, std::string_view b) {
    return i18n::fill(form, {a, b});
}

template <class List>
void erase_path(List& list, const Path& path) {
    std::erase(list, path);
}

// Whether something exists at `path` without following a link: a spare name is free only when nothing,
// not even a dangling link, is there.
bool taken(const Path& path) {
    if (path.bytes().find('\0') != std::string::npos) return true;
    struct stat st;
    return fs::calls().lstat(path.bytes().c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

bool Vault::is_file(const Path& path) const {
    const Path* base = folder();
    if (!base) return false;
    Path full = *base / path;
    if (full.bytes().find('\0') != std::string::npos) return false;
    struct stat st;
    return fs::calls().stat(full.bytes().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::vector<std::string_view>> Vault::known_texts(
    const Path& path, std::string_view text, std::optional<std::string_view> expected) const {
    if (expected) return std::vector{text, *expected};
    const std::string* recorded = nullptr;
    if (auto d = doc_texts.find(path); d != doc_texts.end()) {
        recorded = &d->second;
    } else if (auto b = base_texts.find(path); b != base_texts.end()) {
        recorded = &b->second.get();
    }
    if (!recorded) {
        // A file told gone (another program moved it away or deleted it) that is back at its name when its
        // save is tried again holds a text nobody read here yet: only a text this vault knows is written
        // over, any other asks first.
        if (!gone_told.contains(path)) return std::nullopt;
        std::vector<std::string_view> known{text};
        if (auto w = written.find(path); w != written.end()) known.push_back(w->second.first.get());
        return known;
    }
    std::vector<std::string_view> known{text, *recorded};
    if (auto w = written.find(path); w != written.end()) known.push_back(w->second.first.get());
    return known;
}

bool Vault::write(const Path& path, std::string_view text, const write::WriteOpts& opts, Effects& out) {
    if (!folder()) return false;
    return settle_into(path, text, put(path, text, opts), out);
}

write::Put Vault::put(const Path& path, std::string_view text, const write::WriteOpts& opts) {
    return put(path, text, opts, note(path));
}

write::Put Vault::put(const Path& path, std::string_view text, const write::WriteOpts& opts,
                      const note::Note* n) {
    write::Put done;
    Path full = *folder() / path;
    // A script's text lands only where the file really lies in the vault: through the folder pinned there.
    std::optional<Pinned> pinned;
    // Any other text is staged in the file's folder held from the vault's real folder: a folder that is a
    // link out (swapped in meanwhile, or the user's own) gets nothing.
    std::optional<std::string> unplaced;
    if (opts.inside) {
        if (auto pin = Within(*this).pin(path)) {
            pinned.emplace(std::move(*pin));
            full = pinned->at();
        }
    } else if (auto place = Within(*this).stage_place(path, !opts.missing_is_clash)) {
        pinned.emplace(std::move(*place));
        full = pinned->at();
    } else {
        unplaced = fs::leads_out(place.error()) ? std::string(i18n::tr(kOutside)) : place.error().text();
        done.changed = changed_since_scan(place.error());
        done.gone = opts.missing_is_clash && place.error().kind() == fs::ErrorKind::NotFound;
    }
    // A note of the vault's own whose file another program exchanged with a link: nothing is written
    // through that link (and the stage refuses one that comes meanwhile).
    const bool own_file = n != nullptr && !n->linked;
    std::optional<fs::Error> swap;
    if (pinned && !opts.inside && n != nullptr) swap = swapped_note(*n, *pinned);
    if (swap) {
        done.reason = swap->text();
        done.changed = !n->swapped;
    } else if (case_twin_made(path)) {
        done.reason = i18n::tr(paths::is_note(path) ? files::case_twin : files::case_twin_file);
    } else if (!opts.force && is_unreadable(path)) {
        done.reason = i18n::tr(kUnreadable);
    } else if (opts.inside && !pinned) {
        done.reason = i18n::tr(kOutside);
    } else if (unplaced) {
        done.reason = std::move(*unplaced);
    } else if (auto made = stage::Stage::make(
                   full, text, false, opts.inside || own_file ? stage::Links::Refuse : stage::Links::Follow);
               !made) {
        done.reason = made.error().text();
    } else {
        // The staged file is the one put in place: its identity is what another program's rename keeps.
        struct stat st;
        if (const Path staged = made->folder() / Path("new");
            fs::calls().lstat(staged.bytes().c_str(), &st) == 0) {
            done.dev = static_cast<std::uint64_t>(st.st_dev);
            done.ino = static_cast<std::uint64_t>(st.st_ino);
        }
        // Without a text to compare with, any text is known (a file that is not UTF-8 is not).
        auto known = known_texts(path, text, opts.expected);
        const stage::Check check = known ? stage::Check::one_of(std::move(*known))
                                         : stage::Check([](std::string_view) { return true; });
        done.published = made->publish_with(check, opts.missing_is_clash);
        // Kept while the stage still holds its lock, so that the stage folder can go with the stage.
        if (done.published->kept) {
            Path kept = keep_version(path, *done.published->kept);
            done.version = i18n::fill(i18n::tr(kVersionKept), {paths::rel_str(kept)});
        }
    }
    done.present = is_file(path);
    return done;
}

bool Vault::case_twin_made(const Path& path) const {
    // Only a save that would make its file anew can make a twin: one whose name holds nothing now.
    const Path* base = folder();
    if (base == nullptr || taken(*base / path)) return false;
    const std::string key = text::lower(paths::rel_str(path));
    if (!paths::is_note(path)) {
        return std::any_of(files.begin(), files.end(), [&](const Path& other) {
            return !(other == path) && text::lower(paths::rel_str(other)) == key;
        });
    }
    return std::any_of(notes.begin(), notes.end(), [&](const note::Note& other) {
        return !(other.path == path) && text::lower(paths::rel_str(other.path)) == key;
    });
}

std::optional<fs::Error> Vault::swapped_note(const note::Note& note, const Pinned& place) const {
    if (note.swapped) return swapped_for_link(note.path, true);
    if (note.linked) return std::nullopt;
    struct stat st {};
    if (::fstatat(place.folder.fd(), place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
        return swapped_for_link(note.path, false);
    return std::nullopt;
}

bool Vault::settle_into(const Path& path, std::string_view text, write::Put put, Effects& out) {
    std::optional<stage::Publish>& published = put.published;
    const std::optional<std::string>& version = put.version;
    const std::string m = say(put.present ? kChanged : kGone, path);
    auto with_version = [&](const std::string& s) { return version ? join("{}; {}", s, *version) : s; };
    // Whether the words said are that the file is gone: only those let a later try write its name again.
    gone_said.erase(path);
    const auto told = [&](std::string words) {
        if (!put.present) gone_said.insert_or_assign(path, words);
        out.push_back(Effect::failed(std::nullopt, std::move(words)));
    };

    // A folder that changed since the scan is written through by nobody: the vault is read again.
    if (put.changed) out.push_back(Effect::rescan());
    if (!published && put.gone) {
        told(m);
        return false;
    }
    if (!published || published->outcome == stage::Publish::Failed) {
        std::string why = with_version(published ? published->message : put.reason);
        out.push_back(Effect::failed(path, join("{} ({})", say(kNotSaved, path), why)));
        return false;
    }
    if (published->outcome == stage::Publish::Done) {
        // The text was written: a file gone since (another program took it right after) was not missed.
        if (version) out.push_back(Effect::failed(std::nullopt, with_version(say(kChanged, path))));
        out.push_back(Effect::succeeded(path));
        if (auto d = doc_texts.find(path); d != doc_texts.end()) d->second = std::string(text);
        written.insert_or_assign(path, std::pair{text::SharedText(std::string(text)), now()});
        if (note::Note* n = note_mut(path)) {
            n->dev = put.dev;
            n->ino = put.ino;
            edited(path);
        }
        return true;
    }
    bool open = note(path) || doc_texts.contains(path);
    if (open && is_file(path)) {
        conflict(path, out);
        if (version) out.push_back(Effect::failed(std::nullopt, with_version(m)));
    } else {
        told(with_version(m));
    }
    return false;
}

void Vault::conflict(const Path& path, Effects& out) {
    pending.try_emplace(path, now());
    if (std::find(held.begin(), held.end(), path) != held.end()) return;
    held.push_back(path);
    out.push_back(Effect::conflict(path));
}

Effects Vault::answer_conflict(const Path& asked, bool take_disk, write::Docs& docs) {
    // A copy: the shell asks about the front of `held`, which goes here.
    const Path path = asked;
    Effects out;
    erase_path(held, path);
    if (take_disk) {
        take_disk_into(path, docs, out);
    } else {
        (void)keep_mine_into(path, docs, out);
    }
    // The copy of the text kept while the question waited goes once the answer settled it.
    keep_held(docs, out);
    return out;
}

bool Vault::keep_mine_into(const Path& path, write::Docs& docs, Effects& out) {
    keep_pending(path);
    const Path* base = folder();
    if (!base) return false;
    const std::optional<std::string> mine = pending_text(path, docs);
    // The other program's text is written over: a snapshot keeps it, so an answer given by mistake can be
    // taken back from the recovery view. Only that text is written over: the save checks that the file
    // still holds it, so a change made after this moment asks again (or, made while the file is being
    // replaced, is kept as its other version). A script's text is written only where the file lies in the
    // vault: what another program put there is kept, never what a link leads out to.
    std::optional<std::string> theirs;
    if (script_texts.contains(path)) {
        if (auto now = read_inside(path)) theirs = std::move(*now);
    } else if (auto now = read_disk(path)) {
        theirs = std::move(now->text);
    }
    if (theirs) {
        if (!mine || *mine != *theirs) (void)snap_kept(path, *theirs);
    }
    // With no file there, none may be made meanwhile either: only the text itself is expected then.
    std::string_view expected;
    if (theirs) {
        expected = *theirs;
    } else if (mine) {
        expected = *mine;
    }
    return save_into(path, docs, out, expected);
}

void Vault::take_disk_into(const Path& path, write::Docs& docs, Effects& out) {
    const Path* base = folder();
    if (!base) return;
    auto read = read_disk(path);
    if (!read) {
        out.push_back(files::failed(kNotRead, path, read.error()));
        conflict(path, out);
        return;
    }
    std::string* text = &read->text;
    // The edit made here is dropped: a snapshot keeps it first.
    if (std::optional<std::string> mine = pending_text(path, docs); mine && *mine != *text) {
        (void)snap_kept(path, *mine);
    }
    if (note(path)) {
        erase_path(unreadable, path);
        reload_note_into(path, std::move(*text), out, read->outside);
    } else {
        reload_doc(path, *text, docs, out);
        mark_doc_read(path, read->outside);
    }
}

effects::Done<bool> Vault::replace(const Path& path, std::string_view text,
                                   std::optional<std::string_view> expected, write::Docs& docs) {
    Effects out;
    std::optional<std::string> before;
    if (auto d = doc_texts.find(path); d != doc_texts.end()) before = d->second;

    bool rescan = changed_on_disk(path, docs, out);
    if (rescan) out.push_back(Effect::rescan());
    if (std::find(held.begin(), held.end(), path) != held.end()) {
        out.push_back(Effect::failed(std::nullopt, say(kHeld, path)));
        return {false, std::move(out)};
    }
    std::optional<std::string> after;
    if (auto d = doc_texts.find(path); d != doc_texts.end()) after = d->second;
    if (rescan || before != after) {
        out.push_back(Effect::failed(std::nullopt, say(kMeanwhile, path)));
        return {false, std::move(out)};
    }

    write::WriteOpts opts{.expected = before ? std::nullopt : expected,
                          .force = false,
                          .missing_is_clash = true,
                          .inside = script_writing};
    if (write(path, text, opts, out)) {
        pending.erase(path);
        erase_path(held, path);
        // Without its own-write record the watcher's report makes a note be read again from disk.
        written.erase(path);
        if (doc_texts.contains(path)) reload_doc(path, text, docs, out);
        return {true, std::move(out)};
    }
    if (folder() && !is_file(path)) out.push_back(Effect::rescan());
    return {false, std::move(out)};
}

void Vault::replaced(const Path& path, std::string_view text, write::Docs& docs, Effects& out) {
    erase_path(held, path);
    pending.erase(path);
    base_texts.erase(path);
    script_edits.erase(path);
    script_texts.erase(path);
    if (docs.open(path)) {
        docs.reload(path, text);
        if (doc_texts.contains(path)) doc_texts.insert_or_assign(path, std::string(text));
        out.push_back(Effect::doc_reloaded(path));
    }
}

Effects Vault::release_held(write::Docs& docs) {
    Effects out;
    release_held_into(docs, out);
    return out;
}

void Vault::release_held_into(write::Docs& docs, Effects& out) {
    std::vector<Path> done;
    for (const Path& path : held_docs) {
        if (!pending.contains(path)) done.push_back(path);
    }
    std::sort(done.begin(), done.end());
    for (const Path& path : done) {
        held_docs.erase(path);
        doc_texts.erase(path);
        written.erase(path);
        docs.release(path);
        out.push_back(Effect::released(path));
    }
}

bool Vault::lost(const Path& path) const {
    if (!folder() || pending.contains(path) || (typing && *typing == path)) return false;
    for (const Path& unread : unreadable_folders) {
        if (path.starts_with(unread)) return false;
    }
    return behind_swap(path) || !is_file(path);
}

bool Vault::behind_swap(const Path& path) const {
    for (Path at = path.parent(); !at.empty(); at = at.parent()) {
        if (auto seen = seen_folders.find(at); seen != seen_folders.end() && seen->second.swapped)
            return true;
        if (!at.has_parent()) break;
    }
    return false;
}

Path Vault::spare(const Path& path, std::string_view label) const {
    auto [name, ext] = write::spare_name(path, label);
    return unique(path.parent(), name, ext);
}

std::vector<Path> Vault::spares_taken(const Path& path, std::string_view label) const {
    std::vector<Path> out;
    const Path* base = folder();
    if (!base) return out;
    auto [name, ext] = write::spare_name(path, label);
    Path parent = path.parent();
    for (std::uint64_t n = 0;; ++n) {
        std::string candidate = n == 0 ? name + ext : name + " " + std::to_string(n) + ext;
        Path rel = parent / candidate;
        if (!taken(*base / rel)) return out;
        out.push_back(std::move(rel));
    }
}

Path Vault::keep_version(const Path& path, const Path& staged) {
    Path name = spare(path, write::kOtherVersion);
    auto place = reach_entry(name, Actor::User);
    if (place && !stage::put_back(staged, place->at())) return name;
    // It stays in its stage folder: name it there, beside the note.
    return path.parent() / staged.parent().file_name() / staged.file_name();
}

void Vault::reload_note_into(const Path& path, std::string text, Effects& out, bool outside) {
    out.push_back(Effect::reloaded(path));
    if (note::Note* n = note_mut(path)) {
        n->take_file(std::move(text));
        n->read_outside = outside;
        reparsed(n->reparse());
    }
    script_texts.erase(path);
    written.erase(path);
    edited(path);
    pending.erase(path);
}

void Vault::reload_doc(const Path& path, std::string_view text, write::Docs& docs, Effects& out) {
    bool readable = !docs.open(path) ||
                    (services.file_reads ? services.file_reads(path, text) : canvas::file_reads(path, text));
    erase_path(unreadable, path);
    if (!readable) unreadable.push_back(path);
    written.erase(path);
    pending.erase(path);
    docs.reload(path, text);
    doc_texts.insert_or_assign(path, std::string(text));
    out.push_back(Effect::doc_reloaded(path));
}

}  // namespace ostrel_core::vault
