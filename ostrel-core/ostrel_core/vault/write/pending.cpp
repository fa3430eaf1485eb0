// Pending edits and timed saving: an edit changes the note in memory at once and makes its path pending;
// the core's tick saves every pending edit once one of them has rested more than 400 ms, and a failed save
// is tried again 5 s later. The text stays in memory the whole time.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/eol.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_core::vault {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::nanoseconds kRest = 400ms;
constexpr std::chrono::nanoseconds kRetry = 5s;
constexpr std::string_view kHeldNotSaved =
    "“{}” could not be saved. The changes are kept here and saving is tried again.";
constexpr std::string_view kHeldKeptIn = "a version is kept in “{}”";

Instant pending_now() {
    return clock::source().instant();
}

bool contains(const std::vector<Path>& list, const Path& path) {
    return std::find(list.begin(), list.end(), path) != list.end();
}

}  // namespace

void Vault::reparsed(const note::Reparsed& what) {
    if (what.aliases) ++links_generation;
    if (what.headings || what.aliases) ++names_generation;
    if (what.links || what.aliases) ++backs_generation;
}

void Vault::set_text(const Path& path, std::string text) {
    edit_note(path, [&](note::Note& n) { return n.edit(std::move(text)); });
}

void Vault::change_text(const Path& path, std::size_t from, std::size_t removed, std::string_view inserted) {
    edit_note(path, [&](note::Note& n) { return n.change(from, removed, inserted); });
}

void Vault::ready_edit(const Path& path) {
    note::Note* n = note_mut(path);
    if (n == nullptr) return;
    n->ready_edit();
    // The first edit keeps the text as it was (the base of a later merge): copied here, that copy of a
    // long note is not made at a key.
    if (contains(unreadable, path)) return;
    if (pending.contains(path)) {
        // The base is kept already; the text saved next is the following one.
        if (!ready_base || !(ready_base->first == path)) ready_base.emplace(path, text::SharedText());
        return;
    }
    const note::FileText now = n->file_text();
    if (ready_base && ready_base->first == path && ready_base->second == now.view()) return;
    ready_base.emplace(path, text::SharedText(std::string(now.view())));
}

void Vault::edit_note(const Path& path, const std::function<note::Reparsed(note::Note&)>& change) {
    // A file that could not be read is never overwritten from memory.
    if (contains(unreadable, path)) return;
    edited(path);
    bool was_pending = pending.contains(path);
    if (!script_writing) {
        script_edits.erase(path);
        script_texts.erase(path);
    } else {
        if (!was_pending) script_edits.insert(path);
        script_texts.insert(path);
    }
    note::Note* n = note_mut(path);
    if (!n) return;
    std::optional<text::SharedText> base;
    if (!was_pending) {
        const note::FileText now = n->file_text();
        if (ready_base && ready_base->first == path && ready_base->second == now.view()) {
            base = std::exchange(ready_base->second, text::SharedText());
        } else if (auto w = written.find(path); w != written.end() && w->second.first == now.view()) {
            // The text this vault saved last: kept once for both (a long note is then not copied at each
            // edit that follows a save, as the script host's writes are).
            base = w->second.first;
        } else {
            base = text::SharedText(std::string(now.view()));
        }
    }
    reparsed(change(*n));
    if (base) base_texts.insert_or_assign(path, std::move(*base));
    pending.insert_or_assign(path, pending_now());
}

void Vault::edit_doc(const Path& path) {
    pending.insert_or_assign(path, pending_now());
}

void Vault::keep_pending(const Path& path) {
    pending.try_emplace(path, pending_now());
}

std::optional<std::string> Vault::pending_text(const Path& path, write::Docs& docs) const {
    if (const note::Note* n = note(path)) return std::string(n->file_text().view());
    std::optional<std::string> text = docs.text(path);
    if (!text) return std::nullopt;
    auto recorded = doc_texts.find(path);
    bool crlf = recorded != doc_texts.end() && write::eol_of(recorded->second) == md::Eol::Crlf;
    return md::unified(std::move(*text), crlf);
}

std::vector<Path> Vault::pending_saves() const {
    // `pending` is ordered by path, component by component.
    std::vector<Path> out;
    for (const auto& [path, at] : pending) {
        if (!contains(held, path)) out.push_back(path);
    }
    return out;
}

bool Vault::saves_waiting() const {
    return std::any_of(pending.begin(), pending.end(),
                       [&](const auto& e) { return !contains(held, e.first); });
}

bool Vault::copies_waiting() const {
    return std::any_of(held.begin(), held.end(), [&](const Path& path) { return copy_stale(path); });
}

bool Vault::copy_stale(const Path& path) const {
    auto since = pending.find(path);
    if (since == pending.end()) return false;
    auto copy = held_copies.find(path);
    return copy == held_copies.end() || copy->second.of != since->second;
}

bool Vault::save_due(Instant at) const {
    std::chrono::nanoseconds longest{0};
    for (const auto& [path, since] : pending) {
        // A held path waits for its answer; only its copy is made after the rest, which a copy that could
        // not be made starts again.
        Instant from = since;
        // A file told gone is written again when its save is tried again, however its note is typed in.
        if (auto told = gone_told.find(path); told != gone_told.end()) from = std::max(from, told->second);
        if (contains(held, path)) {
            if (!copy_stale(path)) continue;
            if (auto tried = held_tries.find(path); tried != held_tries.end())
                from = std::max(from, tried->second);
        }
        if (at <= from) continue;
        longest = std::max(longest, std::chrono::duration_cast<std::chrono::nanoseconds>(at - from));
    }
    if (longest > kRest) return true;
    // An edit of a path whose save was withheld is not left to rest: saved or copied at once.
    return std::any_of(withheld.begin(), withheld.end(), [&](const auto& w) {
        auto since = pending.find(w.first);
        return since != pending.end() && since->second != w.second && !contains(held, w.first);
    });
}

std::vector<Path> Vault::missed_files() const {
    std::vector<Path> out;
    const Path* base = folder();
    if (base == nullptr) return out;
    for (const auto& [path, since] : pending) {
        const note::Note* n = note(path);
        if (n == nullptr || n->ino == 0 || gone_told.contains(path) || contains(held, path)) continue;
        if (std::any_of(unreadable_folders.begin(), unreadable_folders.end(),
                        [&](const Path& f) { return path.starts_with(f); }))
            continue;
        const Path full = *base / path;
        struct stat st;
        if (full.bytes().find('\0') == std::string::npos && ::lstat(full.bytes().c_str(), &st) != 0 &&
            errno == ENOENT)
            out.push_back(path);
    }
    return out;
}

void Vault::flush_into(write::Docs& docs, Effects& out, bool by_itself) {
    const std::size_t from = out.size();
    // Whatever failed here failed a save of pending edits, whichever command saved first.
    const auto mark = [&] {
        for (std::size_t i = from; i < out.size(); ++i) {
            if (auto* f = out[i].as<effects::Failed>()) f->saving = true;
        }
    };
    for (const Path& path : docs.hand_over()) keep_pending(path);
    std::vector<Path> saves = pending_saves();
    std::vector<Path> copies;
    if (by_itself) {
        const std::vector<Path> missed = missed_files();
        std::erase_if(saves, [&](const Path& p) { return contains(missed, p); });
        // The user was told that the file went: the program does not make it again at the next key, only
        // when the save is tried again, or at a save the user asks for (Ctrl-s, or an act that saves first).
        const Instant now = pending_now();
        for (const auto& [path, retry] : gone_told) {
            if (now < retry && contains(saves, path)) copies.push_back(path);
        }
        std::erase_if(saves, [&](const Path& p) { return contains(copies, p); });
    }
    save_all_into(saves, docs, out);
    for (const Path& path : copies) keep_withheld(path, docs, out);
    std::erase_if(base_texts, [&](const auto& e) { return !pending.contains(e.first); });
    std::erase_if(script_edits, [&](const Path& p) { return !pending.contains(p); });
    std::erase_if(gone_told, [&](const auto& e) { return !pending.contains(e.first); });
    std::erase_if(gone_unseen, [&](const auto& e) { return !pending.contains(e.first); });
    std::erase_if(withheld, [&](const auto& w) { return !pending.contains(w.first); });
    if (std::erase_if(kept_away, [&](const auto& k) { return !pending.contains(k.first); }) > 0)
        record_kept_away();
    release_held_into(docs, out);
    keep_held(docs, out);
    mark();
}

void Vault::keep_held(write::Docs& docs, Effects& out) {
    // A copy goes once its path is settled (answered, reloaded, saved) or the vault is another one; so
    // does the record of a copy that could not be made.
    const Path* base = folder();
    const auto settled = [&](const auto& e) {
        return !base || !contains(held, e.first) || !pending.contains(e.first);
    };
    std::erase_if(held_copies, settled);
    std::erase_if(held_tries, settled);
    std::erase_if(held_disk, [&](const auto& e) { return !contains(held, e.first); });
    if (!base) return;
    const Instant now = pending_now();
    for (const Path& path : held) {
        if (!copy_stale(path)) continue;
        const auto tried = held_tries.find(path);
        // A copy that could not be made is tried again after the rest, not at every tick.
        if (tried != held_tries.end() && now - tried->second <= kRest) continue;
        const Instant of = pending.at(path);
        std::optional<std::string> text = pending_text(path, docs);
        if (!text) continue;
        // The copy lies beside the note where the vault has it, also when the note is a link: there the
        // next opening looks for it, and what the link leads to is not touched. The new copy is whole on
        // disk before the older one goes: a crash between leaves both, the newer one kept as a second
        // draft. A script's text is kept beside no link, as its save writes through none.
        // Its folder is held from the vault's real folder: a folder that is a link out gets nothing.
        const bool by_script = script_texts.contains(path);
        auto place = Within(*this).stage_place(path);
        fs::Result<stage::Stage> made =
            place ? stage::Stage::make(place->at(), *text, false,
                                       by_script ? stage::Links::Refuse : stage::Links::Beside)
                  : fs::Result<stage::Stage>(std::unexpected(place.error()));
        if (!made) {
            // Said once, until a copy is made or the path is settled.
            const bool first = tried == held_tries.end();
            held_tries.insert_or_assign(path, now);
            if (place || copied(*base, path, *text)) {
                if (place && first) out.push_back(files::kept_nowhere(path, made.error()));
                continue;
            }
            // The note's folder is gone (removed, moved away, another thing at its name), and the copy
            // with it: the text is kept away from it, and where is said.
            auto away = keep_away(path, *text);
            if (!away) {
                if (first) out.push_back(files::kept_nowhere(path, made.error()));
                continue;
            }
            out.push_back(files::failed(kHeldNotSaved, path,
                                        i18n::fill(i18n::tr(kHeldKeptIn), {paths::shown(away->copy)})));
            spares.push_back(std::move(*away));
            continue;
        }
        if (tried != held_tries.end()) {
            held_tries.erase(tried);
            out.push_back(effects::Effect::succeeded(path));
        }
        held_copies.erase(path);
        held_copies.emplace(path, write::HeldCopy{std::move(place->folder), std::move(*made), of});
    }
}

bool Vault::save_into(const Path& path, write::Docs& docs, Effects& out,
                      std::optional<std::string_view> expected) {
    // A note is written from its own text: the one copy of it is the record of what was written, made
    // once the text is in place, which the snapshot reads and the next edit's base shares.
    std::optional<note::FileText> file;
    std::optional<std::string> doc;
    if (const note::Note* n = note(path)) {
        file.emplace(n->file_text());
    } else if (doc = pending_text(path, docs); !doc) {
        pending.erase(path);
        return true;
    }
    const write::WriteOpts opts = save_opts(path, expected);
    const bool by_script = !expected && script_edits.contains(path);
    // The text replaced may be in no snapshot (the note as it was before its first change here): kept first.
    // A caller that expects a text has kept it already.
    if (auto before = expected ? std::nullopt : unkept_base(path)) keep_replaced(path, *before);
    const bool done = write(path, file ? file->view() : std::string_view(*doc), opts, out);
    file.reset();
    if (auto w = written.find(path); done && note(path) && w != written.end()) {
        const text::SharedText saved = w->second.first;
        snapshot(path, saved.get());
        // The text just saved is the base of the next edit of a readied note.
        if (ready_base && ready_base->first == path) ready_base->second = saved;
    }
    const bool settled = saved_into(path, done, by_script, out);
    if (!settled && !by_script && pending.contains(path) && !contains(held, path))
        keep_withheld(path, docs, out);
    return settled;
}

void Vault::keep_withheld(const Path& path, write::Docs& docs, Effects& out) {
    const Path* base = folder();
    auto since = pending.find(path);
    if (base == nullptr || since == pending.end()) return;
    const Path real = *base;
    withheld.insert_or_assign(path, since->second);
    std::optional<std::string> text = pending_text(path, docs);
    if (!text || copied(real, path, *text)) return;
    auto away = keep_away(path, std::move(*text));
    if (!away) {
        out.push_back(files::kept_nowhere(path, away.error()));
        return;
    }
    spares.push_back(std::move(*away));
}

fs::Result<recover::Spare> Vault::keep_away(const Path& path, std::string text) {
    const Path real = *folder();
    // A snapshot first: it lies outside the vault's folders, which are what failed here.
    std::erase_if(spares, [&](const recover::Spare& s) { return s.path == path && !s.draft; });
    if (std::optional<Path> snap = snap_kept(path, text)) {
        // Found by nobody who does not know to look: the next opening names it.
        kept_away.insert_or_assign(path, *snap);
        record_kept_away();
        return recover::Spare{real, path, std::move(*snap), std::move(text), false};
    }
    auto draft = draft_kept(path, text);
    // Something else stands where its folder was (another program put a file, a FIFO or a link there): the
    // draft goes into the nearest folder above it that takes one. A folder merely gone is made again by the
    // next save.
    const auto replaced = [&] {
        auto reached = reach_folder(path.parent(), Actor::User);
        return !reached && reached.error().kind() != fs::ErrorKind::NotFound;
    };
    for (Path above = path.parent(); !draft && !above.empty() && replaced();) {
        above = above.parent();
        draft = draft_kept(above / path.file_name(), text);
    }
    if (!draft) return std::unexpected(draft.error());
    // A draft beside the note is found there; one in a folder above it is named by the next opening.
    if (!((*draft).parent() == (path.has_parent() ? real / path.parent() : real))) {
        kept_away.insert_or_assign(path, *draft);
        record_kept_away();
    }
    return recover::Spare{real, path, std::move(*draft), std::move(text), true};
}

bool Vault::held_copy_lost(const Path& path, const write::HeldCopy& copy) const {
    struct stat held;
    struct stat now;
    if (::fstat(copy.folder.fd(), &held) != 0 || held.st_nlink == 0) return true;
    auto place = Within(*this).stage_place(path);
    return !place || ::fstat(place->folder.fd(), &now) != 0 || now.st_dev != held.st_dev ||
           now.st_ino != held.st_ino;
}

write::WriteOpts Vault::save_opts(const Path& path, std::optional<std::string_view> expected) const {
    bool by_script = !expected && script_edits.contains(path);
    // A file another program moved away or deleted is not made again at once: the save says so first, and
    // the save tried after that writes the text under its name again (the user's text is never dropped).
    // A script's edit of such a file is not written at all. An answer to keep this version is held to the
    // same: the question was about a change, and a file gone before the answer (or as it is written) is
    // told of before its name is written again.
    // Only a file the vault knows to have been there is missed: a note's, or a document's it read or wrote
    // (a document new in the UI is made by its first save). Words no frame showed told nobody.
    bool known = note(path) != nullptr || doc_texts.contains(path) || written.contains(path);
    bool told = !known || (gone_told.contains(path) && !gone_unseen.contains(path));
    return write::WriteOpts{.expected = expected,
                            .force = false,
                            .missing_is_clash = by_script || !told,
                            .inside = script_texts.contains(path)};
}

bool Vault::saved_into(const Path& path, bool done, bool by_script, Effects& out) {
    auto said = gone_said.extract(path);
    const bool said_gone = !said.empty();
    if (done) {
        pending.erase(path);
        script_edits.erase(path);
        gone_told.erase(path);
        gone_unseen.erase(path);
        withheld.erase(path);
        if (note(path)) out.push_back(effects::Effect::saved(path));
        return true;
    }
    if (by_script && folder() && !is_file(path)) {
        // A script's edit of a file that another program removed is not written back: the note shows its
        // last disk text again and the folder is scanned.
        script_edits.erase(path);
        auto base = base_texts.extract(path);
        if (base.empty()) {
            pending.erase(path);
        } else {
            // The text the edit was made on, from where that came.
            const note::Note* n = note(path);
            reload_note_into(path, std::move(base.mapped()).take(), out, n != nullptr && n->read_outside);
        }
        out.push_back(effects::Effect::rescan());
        return false;
    }
    // A file found gone has been told of (`Vault::write`; on a host that shows frames, once one showed the
    // words: `gone_unseen`): the next try writes it again, and the message goes with that write. A save that
    // failed for another reason while the file went said nothing of it: the next try finds it gone and says
    // so first.
    if (folder() && !is_file(path)) {
        if (said_gone) {
            gone_told.insert_or_assign(path, pending_now() + kRetry);
            if (gone_shown_first) gone_unseen.insert_or_assign(path, std::move(said.mapped()));
        }
        if (!out.empty()) {
            if (auto* f = out.back().as<effects::Failed>(); f != nullptr && !f->path) f->path = path;
        }
    }
    pending.insert_or_assign(path, pending_now() + kRetry);
    return false;
}

void Vault::gone_seen(const Path& path, std::string_view shown) {
    if (auto unseen = gone_unseen.find(path);
        unseen != gone_unseen.end() && i18n::visible(unseen->second) == shown)
        gone_unseen.erase(unseen);
}

}  // namespace ostrel_core::vault
