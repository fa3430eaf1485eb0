// Opening a folder as the vault, and scanning it again.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/leftovers.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/internal/welcome.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_core/watch/watch.hpp"

namespace ostrel_core::vault {

namespace {

constexpr auto retry_after = std::chrono::seconds(5);
// How long after this program's own write a change of the file by another program is asked about.
constexpr auto kOwnWrite = std::chrono::seconds(2);

bool under_any(const Path& p, const std::vector<Path>& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const Path& f) { return p.starts_with(f); });
}

// The note shown first when the vault opens, when a link by this name leads to one.
constexpr std::string_view kWelcome = "Welcome";

// Whether `a` is `b` (ASCII letters) in any case.
bool same_letters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return x == y || ((x | 0x20) == (y | 0x20) && (y | 0x20) >= 'a' && (y | 0x20) <= 'z');
           });
}

// Sorts notes by the lower-cased vault text of their paths; equal keys keep their order.
void sort_by_key(std::vector<note::Note>& notes) {
    if (notes.size() < 2) return;
    // The keys are written one after another into one text and sorted as views of it: a text of its own
    // for each note's key cost an allocation, and a move of it in the sort more than a view's.
    std::string all;
    std::vector<std::size_t> ends;
    ends.reserve(notes.size());
    std::string key;
    for (const note::Note& n : notes) {
        text::lower_into(key, paths::rel_str(n.path));
        all += key;
        ends.push_back(all.size());
    }
    std::vector<std::pair<std::string_view, std::size_t>> keys;
    keys.reserve(notes.size());
    for (std::size_t i = 0, from = 0; i < notes.size(); from = ends[i], ++i) {
        keys.emplace_back(std::string_view(all).substr(from, ends[i] - from), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The order is applied in place, one cycle of moves at a time: a second list of notes would add a
    // few megabytes to the peak of opening a large vault.
    std::vector<char> placed(notes.size(), 0);
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (placed[i] || keys[i].second == i) continue;
        note::Note first = std::move(notes[i]);
        std::size_t at = i;
        while (keys[at].second != i) {
            notes[at] = std::move(notes[keys[at].second]);
            placed[at] = 1;
            at = keys[at].second;
        }
        notes[at] = std::move(first);
        placed[at] = 1;
    }
}

// The notes of `gone` (not met by the walk) whose file (the same device and inode, holding the same text)
// the walk met under a name the scan before did not have (the slots `fresh` of `notes`), with nothing left
// under the old name: another program renamed them. `on_disk` gives the text a gone note's file held as
// far as the vault knows when that is not the note's own text (for one with an unsaved edit, the text that
// edit was made on), a null pointer when it is, or none for a note that is not followed; a note under a
// folder that could not be read is not counted either.
template <class OnDisk>
std::vector<std::pair<Path, Path>> renamed_in(const Path& base, const std::vector<note::Note>& notes,
                                              const std::vector<std::size_t>& fresh,
                                              const note::OldNotes& gone,
                                              const std::vector<Path>& unread_folders,
                                              const OnDisk& on_disk) {
    std::vector<std::pair<Path, Path>> out;
    if (gone.empty() || fresh.empty()) return out;
    const auto id = [](const note::Note& n) { return std::pair{n.dev, n.ino}; };
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<const note::Note*, const std::string*>> by_id;
    for (const auto& [path, n] : gone) {
        if (n.ino == 0 || under_any(path, unread_folders)) continue;
        std::optional<const std::string*> text = on_disk(n);
        if (!text) continue;
        by_id.emplace(id(n), std::pair{&n, *text});
    }
    if (by_id.empty()) return out;
    for (std::size_t slot : fresh) {
        const note::Note& n = notes[slot];
        auto found = by_id.find(id(n));
        if (found == by_id.end()) continue;
        const note::Note& was = *found->second.first;
        // A file made after the note was deleted may be given its inode again: a renamed file still holds
        // the note's text.
        const std::string* known = found->second.second;
        if (known != nullptr ? n.file_text().view() != *known
                             : n.file_text().view() != was.file_text().view())
            continue;
        // Nothing at all is left under the old name (a FIFO or a folder put there is no rename).
        struct stat st;
        const Path old = base / was.path;
        if (old.bytes().find('\0') != std::string::npos || ::lstat(old.bytes().c_str(), &st) == 0 ||
            errno != ENOENT)
            continue;
        out.emplace_back(was.path, n.path);
        by_id.erase(found);
    }
    return out;
}

struct Carried {
    Path path;
    std::string text;
    md::Eol eol;
    note::Held<std::string> raw;
    // The edit was made on a text read through a link out of the vault.
    bool outside = false;
    // Not pending: the note the user types in, kept only when its file is gone.
    bool typed = false;
};

}  // namespace

effects::Done<bool> Vault::open_in(const Path& vault_path, const Path& real, const Wake& wake,
                                   write::Docs& docs) {
    Effects out;
    if (auto listed = note::entry_count(real); !listed) {
        std::string msg =
            i18n::fill(i18n::tr("“{}” could not be opened as a vault."), {paths::shown(vault_path)});
        msg += " (" + listed.error().text() + ")";
        out.push_back(effects::Effect::failed(std::nullopt, std::move(msg)));
        return {false, std::move(out)};
    }

    flush_into(docs, out);
    auto [kept, copied] = keep_copies(docs);
    std::move(copied.begin(), copied.end(), std::back_inserter(out));
    if (!kept) return {false, std::move(out)};
    // The vault is left: what its saves said ("saving is tried again") no longer holds, and a save withheld
    // is kept as a draft beside its note, which the next opening of that vault names.
    std::erase_if(out, [](const effects::Effect& e) {
        return e.kind() == effects::Effect::Failed || e.kind() == effects::Effect::Notice;
    });
    record_left_drafts(docs);

    // The old vault's edits are saved or secured by now. Its base texts and script marks belong to
    // those edits; left behind they would be taken for the new vault's files of the same name.
    pending.clear();
    base_texts.clear();
    kept_bases.clear();
    script_edits.clear();
    script_texts.clear();

    if (auto listed = note::entry_count(real); listed && *listed == 0) {
        (void)fs::write_whole(real / "Welcome.md", welcome_text, false);
    }
    watch_folder(real, wake);
    reset_in(vault_path, real);
    docs.clear();
    refresh_into(docs, out, std::exchange(open_reads, note::Reads::Now));
    // An interrupted save's recovery compares the note's text with what its stage holds.
    if (!stage_dirs.empty()) read_rest();
    recover_into(docs, out);
    name_left_drafts(out);
    // Leftovers of moves that a process did not finish: they hide nothing anybody could want, unless one
    // holds the only copy of a text, which stays. Each is reached as a cut-off save's stage folder is, where
    // the scan saw its folder: never behind a link out that is not the user's own.
    const Within within(*this);
    for (const Path& leftover : withdrawals) {
        std::optional<Path> rel = paths::moved(leftover, *folder(), Path());
        if (!rel || !paths::inside(*rel)) continue;
        if (auto place = within.stage_place(*rel)) (void)fs::clear_withdrawal(place->at());
    }
    withdrawals.clear();

    // The link resolves by a note's path, stem or alias, or by a file's path or name, all lower-cased. Only
    // ASCII letters lower to those of the name ("i" and "k", which some other letters lower to, are none
    // of them): where no note or file is so named and no note has an alias (none has any before the
    // notes are read), it leads nowhere, and the index of names is not built for it.
    const bool may_welcome =
        std::any_of(notes.begin(), notes.end(),
                    [](const note::Note& n) {
                        return !n.aliases.empty() || same_letters(n.path.stem(), kWelcome);
                    }) ||
        std::any_of(files.begin(), files.end(),
                    [](const Path& f) { return same_letters(f.file_name(), kWelcome); });
    std::optional<Path> first = may_welcome ? resolve(kWelcome) : std::nullopt;
    if (!first && !notes.empty()) first = notes.front().path;
    out.push_back(effects::Effect::opened(std::move(first)));
    return {true, std::move(out)};
}

void Vault::reset_in(Path vault_path, Path real) {
    written.clear();
    held_disk.clear();
    doc_texts.clear();
    docs_outside.clear();
    seen_folders.clear();
    real_seen.clear();
    file_swaps.clear();
    held_docs.clear();
    held.clear();
    held_copies.clear();
    kept_away.clear();
    std::optional<Path> bound = services.bound ? services.bound(vault_path) : std::nullopt;
    linked = bound && !(*bound == real);
    real_folder.emplace(vault_path, std::move(real));
    root = std::move(vault_path);
    other_paths.clear();
    snap_times.use()->clear();
    notes.clear();
    unread.clear();
    unreadable.clear();
    unreadable_folders.clear();
    files.clear();
    folders.clear();
}

std::vector<Path> Vault::renewed_notes(const std::vector<std::pair<Path, note::SeenFolder>>& seen) {
    std::vector<Path> out;
    if (seen_folders.empty()) return out;
    // The real folders now another real folder than the one seen there.
    std::vector<Path> other;
    for (const auto& [path, now] : seen) {
        auto before = seen_folders.find(path);
        if (before == seen_folders.end() || now.link || before->second.link) continue;
        if (now.dev != before->second.dev || now.ino != before->second.ino) other.push_back(path);
    }
    if (other.empty()) return out;
    std::vector<note::Note> kept;
    for (const auto& [path, own] : written) {
        if (!paths::is_note(path) || write::saved_for(own.second) >= kOwnWrite) continue;
        if (!std::any_of(other.begin(), other.end(), [&](const Path& f) { return path.starts_with(f); }))
            continue;
        note::Note* n = note_mut(path);
        if (n == nullptr && !pending.contains(path)) {
            // Nothing at its name in the new folder: the note stays with the text written here, unsaved,
            // and asks as over a file changed by another program; it is not taken for renamed.
            kept.push_back(note::Note::with_eol(path, std::string(own.first.get()), md::Eol::Lf));
            pending.insert_or_assign(path, clock::source().instant());
            out.push_back(path);
            continue;
        }
        if (n == nullptr || n->file_text().view() == own.first.get() || unread.contains(path)) continue;
        // The text this program wrote stays in the note, as over a file changed by another program: the
        // other text waits on disk for the answer.
        if (n->keep_pending(std::string(own.first.get()), n->eol, n->raw)) reparsed(n->reparse());
        out.push_back(path);
    }
    std::move(kept.begin(), kept.end(), std::back_inserter(notes));
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<Path> Vault::rescan(note::Reads reads) {
    if (!root) return std::nullopt;
    const Path f = *folder();

    std::vector<Carried> carried;
    for (const auto& [path, when] : pending) {
        if (const note::Note* n = note(path))
            carried.push_back(Carried{path, n->text(), n->eol, n->raw, n->read_outside});
    }
    if (typing && !pending.contains(*typing)) {
        if (const note::Note* n = note(*typing))
            carried.push_back(Carried{*typing, n->text(), n->eol, n->raw, n->read_outside, true});
    }

    note::OldNotes old;
    old.reserve(notes.size());
    for (note::Note& n : notes) {
        Path p = n.path;
        old.emplace(std::move(p), std::move(n));
    }
    notes.clear();
    std::vector<Path> old_files = std::move(files);
    std::vector<Path> old_folders = std::move(folders);
    std::vector<Path> old_unreadable_notes;
    std::vector<Path> documents;
    for (Path& p : unreadable) (paths::is_note(p) ? old_unreadable_notes : documents).push_back(std::move(p));

    note::ScanLists lists;
    lists.notes.reserve(old.size());
    lists.unreadable = std::move(documents);
    std::vector<Path> stack{note::canonical_or_self(f)};
    // The walk before is compared with while this one runs: `seen_folders` is replaced only afterwards.
    if (!seen_folders.empty()) lists.before = &seen_folders;
    lists.real_before = &real_seen;
    note::scan(f, f, stack, lists, old, reads);
    file_swaps = std::unordered_set<Path>(lists.file_swaps.begin(), lists.file_swaps.end());
    // Room for every name of the first walk at once: grown name by name, the sets of a large vault are
    // hashed anew often (later walks find most names there already).
    if (real_seen.empty()) real_seen.reserve(lists.notes.size() + lists.files.size() + lists.seen.size());
    for (const note::Note& n : lists.notes) {
        if (!n.linked) real_seen.insert(n.path);
    }
    {
        const std::unordered_set<Path> links(lists.file_links.begin(), lists.file_links.end());
        for (const Path& p : lists.files) {
            if (!links.contains(p) && !file_swaps.contains(p)) real_seen.insert(p);
        }
    }
    for (const auto& [path, seen] : lists.seen) {
        if (!seen.link && !path.empty()) real_seen.insert(path);
    }
    unread.clear();
    unread.reserve(lists.reads.size());
    for (const note::ScanLists::Read& r : lists.reads) {
        note::Note& n = lists.notes[r.slot];
        n.name = text::lossy(n.path.stem());
        unread.insert(n.path);
    }

    notes = std::move(lists.notes);
    files = std::move(lists.files);
    folders = std::move(lists.folders);
    unreadable = std::move(lists.unreadable);
    stage_dirs = std::move(lists.stage_dirs);
    withdrawals = std::move(lists.withdrawals);
    outside_folders = std::unordered_set<Path>(lists.outside_folders.begin(), lists.outside_folders.end());
    renewed = renewed_notes(lists.seen);
    seen_folders.clear();
    for (auto& [path, seen] : lists.seen) seen_folders.insert_or_assign(std::move(path), seen);
    std::vector<Path> u = std::move(lists.unreadable_folders);

    // A note with an unsaved edit is followed when its file still holds the text that edit was made on;
    // one whose question waits, when its file holds the change the question is about (the question goes
    // with it).
    const auto on_disk = [&](const note::Note& n) -> std::optional<const std::string*> {
        if (!pending.contains(n.path)) return nullptr;
        if (std::find(held.begin(), held.end(), n.path) != held.end()) {
            if (auto h = held_disk.find(n.path); h != held_disk.end()) return &h->second;
            return std::nullopt;
        }
        if (auto b = base_texts.find(n.path); b != base_texts.end()) return &b->second.get();
        return std::nullopt;
    };
    renamed = renamed_in(f, notes, lists.fresh, old, u, on_disk);
    for (const auto& [from, to] : renamed) {
        if (pending.contains(from)) follow_edits(from, to);
    }

    std::optional<Path> result;
    if (!u.empty()) {
        // The walk was incomplete: what was last seen under a folder it could not read stays.
        for (auto& [path, n] : old) {
            if (under_any(path, u)) notes.push_back(std::move(n));
        }
        for (Path& p : old_files) {
            if (under_any(p, u)) files.push_back(std::move(p));
        }
        std::unordered_set<Path> seen(folders.begin(), folders.end());
        for (Path& p : old_folders) {
            if (under_any(p, u) && !seen.contains(p)) folders.push_back(std::move(p));
        }
        for (Path& p : old_unreadable_notes) {
            if (under_any(p, u)) unreadable.push_back(std::move(p));
        }
        for (const Path& p : u) {
            if (std::find(unreadable_folders.begin(), unreadable_folders.end(), p) ==
                unreadable_folders.end()) {
                result = p;
                break;
            }
        }
        retry_at = std::chrono::steady_clock::now() + retry_after;
    }
    unreadable_folders = std::move(u);
    old.clear();

    ++change_count;
    ++links_generation;
    ++names_generation;
    ++backs_generation;
    ++tree_generation;
    changes.use()->reset();

    sort_by_key(notes);
    (*find_cache.use())->count = UINT64_MAX;

    // An own write of a note the scan found replaced by another text, or gone (its file may have been put
    // over by an older copy and then moved away), is kept before its record goes.
    for (const auto& [path, own] : written) {
        if (!paths::is_note(path) || unread.contains(path)) continue;
        const note::Note* n = note(path);
        keep_lost_write(path, n != nullptr ? n->file_text().view() : std::string_view());
    }
    note::reconcile_saved_notes(written, notes);

    bool appended = false;
    for (Carried& c : carried) {
        // The note was renamed by another program: the keys go on into it under its new name, and its
        // unsaved edit goes with it.
        if (auto to = std::find_if(renamed.begin(), renamed.end(),
                                   [&](const auto& r) { return r.first == c.path; });
            to != renamed.end()) {
            if (c.typed) {
                typing = to->second;
                continue;
            }
            c.path = to->second;
        }
        if (note::Note* n = note_mut(c.path)) {
            if (c.typed) continue;
            if (n->keep_pending(c.text, c.eol, c.raw)) n->reparse();
            n->read_outside = n->read_outside || c.outside;
            continue;
        }
        // The file is gone (another program deleted it); the unsaved edit, or the note being typed in,
        // lives on as a note.
        note::Note n = note::Note::with_eol(c.path, std::move(c.text), md::Eol::Lf);
        n.read_outside = c.outside;
        n.eol = c.eol;
        n.raw = std::move(c.raw);
        notes.push_back(std::move(n));
        appended = true;
    }
    if (appended) {
        sort_by_key(notes);
        (*find_cache.use())->count = UINT64_MAX;
    }

    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    return result;
}

void Vault::follow_edits(const Path& from, const Path& to) {
    const auto move = [&](const Path& p) { return p == from ? std::optional<Path>(to) : std::nullopt; };
    paths::rekey(pending, move);
    paths::rekey(base_texts, move);
    paths::rekey(kept_bases, move);
    paths::rekey(written, move);
    paths::rekey(withheld, move);
    paths::rekey(held_disk, move);
    // The question goes with the note; the copy kept of its text while it waits is made anew beside it.
    std::replace(held.begin(), held.end(), from, to);
    paths::rekey(*snap_times.use(), move);
    for (auto* set : {&script_edits, &script_texts}) {
        if (set->erase(from) != 0) set->insert(to);
    }
    // Its file is where it went: nothing was missed there.
    gone_told.erase(from);
    gone_unseen.erase(from);
    for (recover::Spare& spare : spares) {
        if (spare.path == from) spare.path = to;
    }
    if (ready_base && ready_base->first == from) ready_base->first = to;
    if (typing && *typing == from) typing = to;
}

bool Vault::own_way(const Path& path) const {
    for (Path at = path.parent(); !at.empty(); at = at.parent()) {
        auto seen = seen_folders.find(at);
        if (seen == seen_folders.end() || seen->second.link || seen->second.outside) return false;
    }
    return true;
}

void Vault::read_listed(std::span<const Path> wanted) {
    std::vector<std::size_t> slots;
    for (const Path& p : wanted) {
        if (unread.erase(p) == 0) continue;
        if (std::optional<std::size_t> pos = note_pos(p)) slots.push_back(*pos);
    }
    read_slots(slots);
}

void Vault::read_rest() {
    if (unread.empty()) return;
    std::vector<std::size_t> slots;
    slots.reserve(unread.size());
    for (std::size_t i = 0; i < notes.size(); ++i) {
        if (unread.contains(notes[i].path)) slots.push_back(i);
    }
    unread.clear();
    read_slots(slots);
}

void Vault::read_slots(const std::vector<std::size_t>& slots) {
    if (slots.empty() || folder() == nullptr) return;
    const Path f = *folder();
    note::ScanLists lists;
    lists.root = f;
    lists.reads.reserve(slots.size());
    // The notes come in path order, most of them beside the one before: whether the way to their folder
    // is the vault's own is asked once for each run of notes in one folder.
    std::optional<std::string_view> last_folder;
    bool last_own = false;
    for (std::size_t slot : slots) {
        // A note the scan listed through folders of the vault's own, itself no link, is read as such: a
        // link out met on its way since is another program's swap, and nothing of it is read.
        const note::Note& n = notes[slot];
        bool own = false;
        if (!n.linked && !n.read_outside) {
            const std::string_view bytes = n.path.bytes();
            const std::string_view folder = bytes.substr(0, bytes.rfind('/') + 1);
            if (folder != last_folder) {
                last_own = own_way(n.path);
                last_folder = folder;
            }
            own = last_own;
        }
        lists.reads.push_back({slot, f / n.path, md::Eol::Lf, own});
    }
    lists.notes = std::move(notes);
    struct GiveBack {
        std::vector<note::Note>& to;
        std::vector<note::Note>& from;
        ~GiveBack() { to = std::move(from); }
    } give_back{notes, lists.notes};
    note::read_notes(lists);
    std::move(lists.unreadable.begin(), lists.unreadable.end(), std::back_inserter(unreadable));
    // What was found in the notes (links, names, aliases, tags) changed; their paths and places did not.
    // The link index is made of the paths and the aliases: a note that was only listed had none of the
    // latter, so the index stands unless a note read now has some (a start that reads the shown note
    // first, then the rest, would otherwise build it once more each time).
    ++change_count;
    if (std::any_of(slots.begin(), slots.end(),
                    [&](std::size_t slot) { return !lists.notes[slot].aliases.empty(); }))
        ++links_generation;
    ++names_generation;
    ++backs_generation;
    changes.use()->reset();
}

void Vault::refresh_into(write::Docs& docs, Effects& out, note::Reads reads) {
    if (!root) return;
    flush_into(docs, out, true);
    if (auto lost = rescan(reads)) {
        std::string name = lost->empty() ? paths::shown(*folder()) : paths::rel_str(*lost);
        out.push_back(effects::Effect::failed(
            std::nullopt,
            i18n::fill(
                i18n::tr("The folder “{}” could not be read. What was last seen of it stays, and reading "
                         "is tried again."),
                {name})));
    }
    for (const Path& path : std::exchange(renewed, {})) {
        if (note(path) != nullptr) conflict(path, out);
    }
    // The copy kept beside a held note went with its folder: made again at once, away from it if need be.
    if (std::erase_if(held_copies, [&](const auto& c) { return held_copy_lost(c.first, c.second); }) > 0)
        keep_held(docs, out);
    Effects checked = check_open_docs(docs);
    std::move(checked.begin(), checked.end(), std::back_inserter(out));
    std::erase_if(out, [](const effects::Effect& e) { return e.kind() == effects::Effect::Rescanned; });
    out.push_back(effects::Effect::rescanned());
}

void Vault::reread_unread(write::Docs& docs, Effects& out) {
    bool notes_unread = std::any_of(unreadable.begin(), unreadable.end(), paths::is_note);
    if (notes_unread || !unreadable_folders.empty()) refresh_into(docs, out);
}

}  // namespace ostrel_core::vault
