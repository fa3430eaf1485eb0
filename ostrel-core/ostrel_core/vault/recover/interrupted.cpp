// Recovery of saves and merges that a crash, a power cut or a killed process interrupted. When a vault opens,
// every stage folder its scan met and no running process holds is brought to an end: what reached the point
// of no return is finished, the rest is undone, every text that may be wanted is kept (as an unsaved draft
// beside the note, a snapshot, or the note's other version), and the folder goes. A folder whose state
// cannot be judged safely is left exactly as it is and named to the user in one notice.
//
// Stage folders can arrive with a synced or pulled vault, so nothing in them is trusted: paths named by a
// journal must stay inside the vault, entries must be plain files, and records are read only up to a size no
// real record reaches.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/stage/claim.hpp"
#include "ostrel_core/stage/journal.hpp"
#include "ostrel_core/stage/record.hpp"
#include "ostrel_core/stage/stage.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/internal/relink.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_core::vault {

namespace {

using fs::calls;

constexpr std::string_view kLeft = "An interrupted save was left as it is in “{}”.";
constexpr std::string_view kDrafted = "An interrupted save was kept as a draft beside “{}”.";
// A name in quotes, in the language's own quotes.
constexpr std::string_view kQuoted = "“{}”";

// Merge records and "logical" hold at most three paths; anything larger is not one of ours.
constexpr std::size_t kRecordCap = 64 * 1024;

// Whether a directory entry is there (its own entry, links not followed).
enum class Presence : std::uint8_t { Present, Absent, Undetermined };

struct Entry {
    Presence presence = Presence::Undetermined;
    bool regular = false;  // a regular file (not a link, folder, FIFO ...)

    bool present() const { return presence == Presence::Present; }
    bool absent() const { return presence == Presence::Absent; }
    bool undetermined() const { return presence == Presence::Undetermined; }
    // Recovery only ever moves, reads and removes plain files in a stage folder: a link in an entry's
    // place could make it move or read what lies outside the vault.
    bool foreign() const { return present() && !regular; }
};

Entry look(const Path& path) {
    if (path.bytes().find('\0') != std::string::npos) return {};
    struct stat st;
    if (calls().lstat(path.bytes().c_str(), &st) == 0) return {Presence::Present, S_ISREG(st.st_mode)};
    return {errno == ENOENT ? Presence::Absent : Presence::Undetermined, false};
}

// A file's whole content (links followed).
struct Content {
    enum State : std::uint8_t { Bytes, Absent, Unreadable };
    State state = Absent;
    std::string bytes;

    bool has() const { return state == Bytes; }
    bool unreadable() const { return state == Unreadable; }
    friend bool same(const Content& a, const Content& b) { return a.has() && b.has() && a.bytes == b.bytes; }
};

// Absent when there is no such file or what is there is no regular file; unreadable when a regular file
// (or something whose kind cannot be known) could not be read, or is longer than `limit`.
Content read_content(const Path& path, std::size_t limit = std::string::npos) {
    auto start = fs::read_start(path, limit);
    if (start) {
        if (start->more) return {Content::Unreadable, {}};
        return {Content::Bytes, std::move(start->bytes)};
    }
    if (start.error().kind() == fs::ErrorKind::NotFound) return {Content::Absent, {}};
    struct stat st;
    if (path.bytes().find('\0') != std::string::npos || calls().stat(path.bytes().c_str(), &st) != 0 ||
        S_ISREG(st.st_mode)) {
        return {Content::Unreadable, {}};
    }
    return {Content::Absent, {}};
}

void remove_entry(const Path& path) {
    if (path.bytes().find('\0') == std::string::npos) (void)calls().unlink(path.bytes().c_str());
}

// A merge whose merged text reached its target; its links are rewritten after all folders are gone through.
struct Finish {
    Path source;
    Path target;
    Path folder;     // through the folder that holds it, held open in `parent`
    Path shown;      // the folder as the scan met it
    fs::File owner;  // held open, so that the stage stays locked until the merge is finished
    fs::File parent;
    bool new_is_target = false;
};

class Recovery {
  public:
    Recovery(Vault& v, write::Docs& docs, Effects& out) : v_(v), docs_(docs), out_(out), base_(*v.folder()) {}

    void run(std::vector<Path> folders) {
        const Within within(v_);
        for (const Path& shown : folders) {
            // A stage folder is reached as the save that made it reached its note: where the scan saw its
            // folder, through a link only where that link is the user's own, a folder they linked in (their
            // saves land there, and so do their cut-off saves). One behind any other link out is another
            // place's, or another program's swap, and is neither read nor touched nor told. The folder is
            // worked on through the folder that holds it, held open from the vault's real folder, whatever
            // is swapped in at the vault path meanwhile.
            std::optional<Path> rel = paths::moved(shown, base_, Path());
            if (!rel || !paths::inside(*rel)) continue;
            auto pinned = within.stage_place(*rel);
            if (!pinned) {
                if (!behind_link_out(*rel)) left_.push_back(shown);
                continue;
            }
            const Path folder = pinned->at();
            stage::Claim claim = stage::claim(folder);
            switch (claim.outcome) {
                case stage::Claim::NotStage:
                    // A process killed before it wrote its record leaves a folder that holds nothing.
                    (void)stage::clear_empty(folder);
                    break;
                case stage::Claim::Busy:
                    break;
                case stage::Claim::Unusable:
                    if (!stage::clear_empty(folder)) left_.push_back(shown);
                    break;
                case stage::Claim::Claimed:
                    if (!handle(folder, *rel, claim, pinned->folder)) left_.push_back(shown);
                    break;
            }
        }
        if (judged_) v_.refresh_into(docs_, out_);
        for (Finish& merge : finishing_) finish(merge);
        report();
    }

  private:
    // Whether the scan saw the folder that holds the stage folder `rel` behind a link that leads out.
    bool behind_link_out(const Path& rel) const {
        auto seen = v_.seen_folders.find(rel.parent());
        return seen != v_.seen_folders.end() && seen->second.outside;
    }

    // Brings one claimed folder (`folder`, through the open folder `parent` that holds it; `shown` in the
    // vault) to an end; false when it is to be left as it is (the claim's handle, and with it the lock, goes
    // when the claim does).
    bool handle(const Path& folder, const Path& shown, stage::Claim& claim, fs::File& parent) {
        const bool merge = claim.kind == stage::Kind::Merge;
        const Path target = folder.parent() / claim.name;
        const Path rel = shown.parent().empty() ? Path(claim.name) : shown.parent() / claim.name;
        if (!paths::inside(rel)) return false;

        // The journal.
        std::optional<stage::MergePaths> record;
        Entry journal = look(folder / stage::kJournal);
        if (journal.undetermined() || journal.foreign()) return false;
        if (journal.present()) {
            Content j = read_content(folder / stage::kJournal, kRecordCap);
            if (!j.has()) return false;
            std::string expected = rel.bytes();
            Entry logical = look(folder / stage::kLogical);
            if (logical.undetermined() || logical.foreign()) return false;
            if (logical.present()) {
                Content l = read_content(folder / stage::kLogical, kRecordCap);
                if (!l.has() || Path(l.bytes) == rel) return false;
                expected = std::move(l.bytes);
            }
            record = stage::decode_merge_record(j.bytes, expected);
            if (!record || !merge) return false;
            for (const std::string* p : {&record->source, &record->target, &record->trash}) {
                if (!paths::within(base_, Path(*p))) return false;
            }
            if (!look(folder / stage::kResult).present()) return false;
        }

        // The staged text, the previous file and the target.
        const Path staged = folder / "new";
        const Path old = folder / "old";
        Entry new_entry = look(staged);
        Entry old_entry = look(old);
        Entry target_entry = look(target);
        if (new_entry.undetermined() || old_entry.undetermined() || target_entry.undetermined()) return false;
        if (new_entry.foreign() || old_entry.foreign()) return false;
        // "old" is made only after "new" was flushed: with it, a stage whose record was lost holds a whole
        // staged text.
        const bool old_seen = old_entry.present();
        // A publish by exchange gives files a second name in the stage: "old" names the target's own file
        // until the swap, and "new" names the file swapped out until it is removed. A second name holds no
        // text of its own.
        if (old_entry.present() && target_entry.present() && fs::same_file(old, target)) {
            remove_entry(old);
            old_entry = look(old);
        } else if (old_entry.present() && new_entry.present() && fs::same_file(staged, old)) {
            remove_entry(staged);
            new_entry = look(staged);
        }
        if (new_entry.undetermined() || old_entry.undetermined()) return false;

        // What the texts hold.
        Content at_target, new_text, result, base, old_text;
        Entry source_place;
        const Path source_full = record ? base_ / record->source : Path();
        if (record || new_entry.present()) {
            at_target = read_content(target);
            if (new_entry.present()) new_text = read_content(staged);
            if (record) {
                for (std::string_view name : {stage::kResult, stage::kBase}) {
                    if (look(folder / name).foreign()) return false;
                }
                result = read_content(folder / stage::kResult);
                base = read_content(folder / stage::kBase);
                if (old_entry.present()) old_text = read_content(old);
                source_place = look(source_full);
                if (source_place.undetermined()) return false;
            }
            for (const Content* c : {&at_target, &new_text, &result, &base, &old_text}) {
                if (c->unreadable()) return false;
            }
        }
        // A staged text that a crash cut short while it was written is no text of anyone's: it never goes
        // in place and is never passed off as a draft of the note.
        const bool torn = !merge && new_text.has() && claim.staged && !claim.staged->whole(new_text.bytes);
        // A stage whose record a power cut lost cannot tell a whole staged text from one cut short, unless
        // "old" shows the save had got past flushing it: such a text is kept, under the damaged label.
        const bool doubtful = claim.unrecorded && new_text.has() && !old_seen;

        // The stage's own link to the source.
        const Path kept_source = folder / stage::kSource;
        Entry source_entry = look(kept_source);
        if (source_entry.undetermined() || source_entry.foreign()) return false;
        judged_ = true;

        // A merge that never wrote its journal changed nothing outside its stage.
        if (merge && !record) {
            remove_entry(staged);
            stage::remove_journal(folder);
            return stage::release(folder, std::move(claim.owner));
        }

        // Whether the text reached the target.
        const bool reached =
            merge ? same(at_target, result) : new_entry.absent() || (!torn && same(at_target, new_text));

        // The previous file.
        bool dealt = old_entry.absent();
        if (!dealt && target_entry.absent()) dealt = !stage::put_back(old, target);
        if (!dealt) {
            if (merge && same(base, old_text)) {
                remove_entry(old);
                dealt = true;
            } else {
                (void)v_.keep_version(rel, old);
                dealt = look(old).absent();
            }
        }

        if (!merge) {
            // A save: a staged text that did not reach its target is kept as a draft or a snapshot.
            if (!reached) {
                if (!new_text.has()) return false;
                if (torn) {
                    if (!fragment_kept(rel, target, new_text.bytes)) return false;
                } else if (doubtful) {
                    if (!new_text.bytes.empty() && !drafted(rel, new_text.bytes, write::kDamagedDraft) &&
                        !v_.snap_kept(rel, new_text.bytes)) {
                        return false;
                    }
                } else if (!drafted(rel, new_text.bytes) && !v_.snap_kept(rel, new_text.bytes)) {
                    return false;
                }
            }
            if (!dealt) return false;
            remove_entry(staged);
            return stage::release(folder, std::move(claim.owner));
        }

        if (reached) {
            // The merged text is in place: the links follow once every folder is gone through.
            if (!dealt) return false;
            finishing_.push_back(Finish{Path(record->source), Path(record->target), folder, base_ / shown,
                                        std::move(claim.owner), std::move(parent),
                                        same(new_text, at_target)});
            return true;
        }

        // Undo: the source goes back to its place, the trash loses the copy that is the same file.
        bool at_place = source_place.present();
        if (source_place.absent() && source_entry.present()) {
            if (!fs::move_new(kept_source, source_full)) return false;
            at_place = true;
        }
        if (!at_place || !dealt) return false;
        const Path trash = base_ / record->trash;
        if (fs::same_file(trash, source_full)) remove_entry(trash);
        stage::remove_journal(folder);
        remove_entry(staged);
        return stage::release(folder, std::move(claim.owner));
    }

    // What becomes of a torn staged text: dropped when the note's previous text is whole at its place (the
    // torn one is a broken copy of an edit that died with the process); kept under a name that says it is
    // damaged when the note has no text on disk at all (a new note's first save), unless it is empty.
    bool fragment_kept(const Path& rel, const Path& target, std::string_view bytes) {
        if (look(target).present() || bytes.empty()) return true;
        return drafted(rel, bytes, write::kDamagedDraft);
    }

    // Keeps a staged text as a draft beside its note; the note is named to the user once all folders are
    // gone through, since it lacks the text the draft holds.
    bool drafted(const Path& rel, std::string_view bytes, std::string_view label = write::kUnsavedDraft) {
        if (!v_.draft_kept(rel, bytes, label)) return false;
        if (std::find(drafted_.begin(), drafted_.end(), rel) == drafted_.end()) drafted_.push_back(rel);
        return true;
    }

    // Makes the links to a merged source point at its target, then lets the stage go.
    void finish(Finish& merge) {
        if (!v_.note(merge.source)) {
            std::vector<Path> remembered;
            std::vector<Path> unread;
            {
                auto text = fs::read_text(merge.folder / stage::kSource);
                // For the time of the rewriting the source is a note again, so that the links to it are
                // known.
                put_note(
                    note::Note::with_eol(merge.source, text ? std::move(*text) : std::string(), md::Eol::Lf));
                const MoveFn move = move_fn(merge.source, merge.target);
                const Relink relink = v_.retargeter(move);
                std::vector<std::pair<Path, std::string>> rewritten;
                for (const note::Note& n : v_.notes) {
                    if (n.path == merge.source) continue;
                    if (auto text = relink.text(n.path, n.text()))
                        rewritten.emplace_back(n.path, std::move(*text));
                }
                take_note(merge.source);
                for (auto& [path, text] : rewritten) {
                    v_.set_text(path, std::move(text));
                    remembered.push_back(path);
                }
                auto [changed, failed] = v_.recard(
                    relink, [](const Path& p) { return p; }, docs_);
                remembered.insert(remembered.end(), changed.begin(), changed.end());
                unread = std::move(failed);
            }
            v_.flush_into(docs_, out_);
            if (!unread.empty() || v_.unread_referrer(nullptr, docs_)) {
                left_.push_back(merge.shown);
                merge.owner = fs::File();
                return;
            }
            // An edit that could not be saved yet: the journal stays for the next opening to try again.
            if (std::any_of(remembered.begin(), remembered.end(),
                            [&](const Path& p) { return v_.pending.contains(p); })) {
                merge.owner = fs::File();
                return;
            }
        }
        stage::remove_journal(merge.folder);
        // A staged text equal to what the target holds is the merged text a crash left behind twice.
        if (merge.new_is_target) remove_entry(merge.folder / "new");
        if (!stage::release(merge.folder, std::move(merge.owner))) left_.push_back(merge.shown);
    }

    // Puts a note into the vault's notes at its place in the note order, or takes it out again; either
    // way the tables derived from the notes are built again.
    void put_note(note::Note n) {
        std::string key = text::lower(paths::rel_str(n.path));
        auto at = std::upper_bound(v_.notes.begin(), v_.notes.end(), key,
                                   [](const std::string& k, const note::Note& x) {
                                       return k < text::lower(paths::rel_str(x.path));
                                   });
        v_.notes.insert(at, std::move(n));
        notes_changed();
    }
    void take_note(const Path& path) {
        std::erase_if(v_.notes, [&](const note::Note& n) { return n.path == path; });
        notes_changed();
    }
    void notes_changed() {
        ++v_.change_count;
        ++v_.links_generation;
        ++v_.names_generation;
        ++v_.backs_generation;
        v_.changes.use()->reset();
        (*v_.find_cache.use())->count = UINT64_MAX;
    }

    // One notice naming the notes that got a draft, and one for every folder left as it is.
    void report() {
        std::sort(drafted_.begin(), drafted_.end());
        if (!drafted_.empty()) out_.push_back(notice(kDrafted, drafted_));
        if (left_.empty()) return;
        std::vector<Path> left;
        for (const Path& folder : left_) left.push_back(paths::moved(folder, base_, Path()).value_or(folder));
        out_.push_back(notice(kLeft, left));
    }

    // The notice with the paths' text forms in its quotes.
    effects::Effect notice(std::string_view text, const std::vector<Path>& paths) const {
        // The names stand between the notice's quotes, so between two of them one quote closes and the
        // next opens: "”, “" in English, "“, „" in German.
        std::string_view quoted = i18n::tr(kQuoted);
        std::size_t slot = quoted.find("{}");
        if (slot == std::string_view::npos) quoted = kQuoted, slot = kQuoted.find("{}");
        std::string between =
            std::string(quoted.substr(slot + 2)) + ", " + std::string(quoted.substr(0, slot));
        std::string names;
        for (const Path& path : paths) {
            if (!names.empty()) names += between;
            names += paths::rel_str(path);
        }
        return effects::Effect::failed(std::nullopt, i18n::fill(i18n::tr(text), {names}));
    }

    Vault& v_;
    write::Docs& docs_;
    Effects& out_;
    const Path base_;
    std::vector<Path> left_;
    std::vector<Path> drafted_;  // notes (vault-relative) given a draft of an interrupted save
    std::vector<Finish> finishing_;
    bool judged_ = false;  // some claimed folder went past the reading checks
};

}  // namespace

void Vault::recover_into(write::Docs& docs, Effects& out) {
    if (!folder()) return;
    std::vector<Path> folders = std::move(stage_dirs);
    stage_dirs.clear();
    Recovery(*this, docs, out).run(std::move(folders));
}

}  // namespace ostrel_core::vault
