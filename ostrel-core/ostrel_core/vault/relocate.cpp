// Renaming and moving files and folders of the vault, with every link, embed and canvas card that pointed
// at what moved following it.
#include <algorithm>
#include <cerrno>
#include <string>
#include <unordered_map>
#include <utility>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/canvas/recard.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/index/link_index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/internal/relink.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_core::vault {

namespace files {

std::string links_unread(const Path& path) {
    return i18n::fill(i18n::tr("“{}” cannot be read now, so its links could not follow"),
                      {paths::rel_str(path)});
}

}  // namespace files

namespace {

constexpr std::string_view not_moved = "“{}” could not be moved.";
constexpr std::string_view hidden_name =
    "its new name begins with a dot, and the vault does not show such names";

// Whether the file cannot be read now; a file that is not valid UTF-8 counts as read. A path with no file
// behind it (a link to nothing, or to itself) holds no links, so there is nothing to read.
bool unreadable_now(const Path& file) {
    auto text = fs::read_text(file);
    if (text) return false;
    const fs::Error& why = text.error();
    return why.kind() != fs::ErrorKind::InvalidData && why.kind() != fs::ErrorKind::NotFound &&
           why.code() != ELOOP;
}

// The relink of a move as the board rewrite asks it: a card's file text read as a vault path.
class RelinkMoves final : public canvas::Moves {
  public:
    explicit RelinkMoves(const Relink& relink) : relink_(relink) {}
    std::optional<Path> moved(std::string_view file) const override {
        return relink_.move ? (*relink_.move)(Path(file)) : std::nullopt;
    }
    std::optional<std::string> text(const Path& owner, std::string_view text) const override {
        return relink_.text(owner, text);
    }

  private:
    const Relink& relink_;
};

Path relocate_in(const Path& folder, std::string_view name) {
    return folder.empty() ? Path(name) : folder / name;
}

}  // namespace

Effects Vault::rename(const Path& path, std::string_view typed, write::Docs& docs) {
    std::string name(text::trim(typed));
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || c == ':'; }, '-');
    if (name.empty()) return {};
    // The scan leaves out every name that begins with a dot: such a name would hide the file or folder.
    if (name.front() == '.') return {files::failed(not_moved, path, i18n::tr(hidden_name))};
    const Path parent = path.parent();
    if (std::find(folders.begin(), folders.end(), path) != folders.end()) {
        return relocate(path, relocate_in(parent, name), docs);
    }
    // A name typed with the file's own extension ("New.md" for a note) names the file, not a note "New.md".
    std::string ext = text::lossy(path.extension());
    if (!ext.empty()) {
        const std::string dotted = "." + ext;
        if (name.size() > dotted.size() && text::lower(name).ends_with(text::lower(dotted))) {
            name.resize(name.size() - dotted.size());
        }
    }
    if (name == text::lossy(path.stem())) return {};
    if (!ext.empty()) name += "." + ext;
    return relocate(path, relocate_in(parent, name), docs);
}

Effects Vault::move_path(const Path& path, const Path& folder, write::Docs& docs) {
    std::string_view name = path.file_name();
    if (name.empty()) return {};
    return relocate(path, relocate_in(folder, name), docs);
}

Effects Vault::relocate(const Path& from, const Path& to, write::Docs& docs) {
    Effects out;
    if (!root) return out;
    // Scripts hand in paths of their own: a path that leaves the vault moves nothing.
    if (!paths::inside(from) || !paths::inside(to)) {
        out.push_back(files::failed(not_moved, from, i18n::tr("the path leaves the vault")));
        return out;
    }
    if (from == to || to.starts_with(from)) return out;

    flush_into(docs, out);
    if (auto unsaved = unsaved_below(from)) {
        out.push_back(files::failed(not_moved, from, files::not_saved_yet(*unsaved)));
        return out;
    }
    if (!unreadable_folders.empty() || std::any_of(unreadable.begin(), unreadable.end(), paths::is_note)) {
        refresh_into(docs, out);
    }

    const MoveFn move = move_fn(from, to);
    const auto reverse = reverse_fn(from, to);
    // Links name notes without regard to case: a note beside one whose path differs only in case would
    // take the other's links, or give it its own, by the order the folder lists them in. Whatever moves is
    // held to that, a file that becomes a note by its new name too.
    {
        const std::shared_ptr<const index::LinkIndex> now = link_index();
        const auto twinned = [&](const Path& p) {
            std::optional<Path> there = move(p);
            if (!there || !paths::is_note(*there)) return false;
            auto twin = now->note_by_path(text::lower(paths::rel_str(there->with_extension(""))));
            // The same path is taken, which the move itself reports.
            return twin && !(*twin == *there) && !move(*twin) && case_twin_seen(*this, *twin);
        };
        if (std::any_of(notes.begin(), notes.end(), [&](const note::Note& n) { return twinned(n.path); }) ||
            std::any_of(files.begin(), files.end(), twinned)) {
            out.push_back(files::failed(not_moved, from, i18n::tr(files::case_twin)));
            return out;
        }
        // Any other file is held to it too: a name that differs from another file's only in case is that
        // file's on a file system that does not tell cases apart, and the two could not be told apart here.
        std::unordered_map<std::string, Path> new_names;
        const auto named = [&](const Path& p) {
            std::optional<Path> there = move(p);
            if (there && !paths::is_note(*there))
                new_names.emplace(text::lower(paths::rel_str(*there)), *there);
        };
        for (const note::Note& n : notes) named(n.path);
        for (const Path& p : files) named(p);
        if (!new_names.empty() && std::any_of(files.begin(), files.end(), [&](const Path& other) {
                if (move(other)) return false;
                auto there = new_names.find(text::lower(paths::rel_str(other)));
                return there != new_names.end() && !(there->second == other) && case_twin_seen(*this, other);
            })) {
            out.push_back(files::failed(not_moved, from, i18n::tr(files::case_twin_file)));
            return out;
        }
    }
    const Relink relink = retargeter(move);
    if (auto who = unread_referrer(&relink, docs)) {
        out.push_back(files::failed(not_moved, from, files::links_unread(*who)));
        return out;
    }

    const Path base = *folder();
    // Both ends are reached where the scan saw their folders (a script's never behind a link out).
    auto from_dir = reach_entry(from, actor());
    auto to_dir = reach_entry(to, actor());
    if (!from_dir || !to_dir) {
        const fs::Error& why = !from_dir ? from_dir.error() : to_dir.error();
        out.push_back(files::failed(not_moved, from, why));
        if (changed_since_scan(why)) out.push_back(effects::Effect::rescan());
        return out;
    }
    if (auto done = fs::rename_new(from_dir->at(), to_dir->at()); !done) {
        out.push_back(files::failed(not_moved, from, done.error().text()));
        return out;
    }

    docs.moved(move);
    out.push_back(effects::Effect::moved(from, to));

    paths::rekey(doc_texts, move);
    paths::rekey(written, move);
    std::unordered_set<Path> held_now;
    for (const Path& p : held_docs) held_now.insert(move(p).value_or(p));
    held_docs = std::move(held_now);
    // The note typed in goes with its file: its text is no longer kept under the name it left.
    if (typing) {
        if (auto q = move(*typing)) typing = std::move(*q);
    }
    for (Path& p : unreadable) {
        if (auto q = move(p)) p = std::move(*q);
    }

    refresh_into(docs, out);

    auto [changed, unread] = recard(relink, reverse, docs);
    if (auto who = unread_referrer(nullptr, docs)) unread.push_back(std::move(*who));
    if (!unread.empty())
        out.push_back(effects::Effect::failed(std::nullopt, files::links_unread(unread.front())));

    const Outside outside(*this);
    std::vector<std::pair<Path, std::string>> rewritten;
    for (const note::Note& n : notes) {
        auto text = relink.note_text(reverse(n.path), n.rev, n.text());
        if (text && !outside.left(n)) rewritten.emplace_back(n.path, std::move(*text));
    }
    for (auto& [path, text] : rewritten) set_text(path, std::move(text));

    flush_into(docs, out);
    return out;
}

Relink Vault::retargeter(const write::MoveFn& move) const {
    std::shared_ptr<const index::LinkIndex> current = link_index();

    struct Future {
        std::string key;
        Path path;
        const note::Note* note;
    };
    std::vector<Future> future_notes;
    future_notes.reserve(notes.size());
    std::unordered_set<std::string> moved_stems;
    for (const note::Note& n : notes) {
        std::optional<Path> to = move(n.path);
        if (to) {
            moved_stems.insert(text::lower(text::lossy(to->stem())));
            if (paths::is_note(*to)) {
                // Another note already lives there (two notes merged into one): it keeps the place.
                auto there = current->note_by_path(text::lower(paths::rel_str(to->with_extension(""))));
                if (there && *there == *to) continue;
            }
        }
        Path p = to ? std::move(*to) : n.path;
        future_notes.push_back(Future{text::lower(paths::rel_str(p)), std::move(p), &n});
    }
    std::stable_sort(future_notes.begin(), future_notes.end(),
                     [](const Future& a, const Future& b) { return a.key < b.key; });
    std::vector<index::Entry> entries;
    entries.reserve(future_notes.size());
    for (const Future& f : future_notes) entries.push_back(index::Entry{&f.path, f.note->aliases});

    std::vector<Path> future_files;
    future_files.reserve(files.size());
    for (const Path& p : files) future_files.push_back(move(p).value_or(p));
    std::sort(future_files.begin(), future_files.end());

    auto future = std::make_shared<const index::LinkIndex>(index::LinkIndex::build(entries, future_files));
    return make_relink(move, std::move(current), std::move(future), std::move(moved_stems));
}

std::pair<std::vector<Path>, std::vector<Path>> Vault::recard(const Relink& relink,
                                                              const std::function<Path(const Path&)>& reverse,
                                                              write::Docs& docs) {
    std::vector<Path> changed;
    std::vector<Path> unread;
    if (!root) return {changed, unread};

    std::vector<Path> collected;
    for (const Path& p : files) {
        if (paths::is_canvas(p) && !docs.open(p)) collected.push_back(p);
    }
    const RelinkMoves moves(relink);
    // A script's move changes no board whose text came through a link out of the vault.
    changed = docs.recard([&](const Path& p, canvas::Doc& board) {
        if (script_writing && docs_outside.contains(p)) return false;
        return canvas::recard(board, reverse(p), moves);
    });

    const Outside outside(*this);
    for (const Path& p : collected) {
        if (outside.left(p)) continue;
        // Read in one open from the vault's own folder, which tells whether a link out led to the text.
        auto read = read_disk(p);
        if (!read) {
            if (read.error().kind() != fs::ErrorKind::InvalidData) unread.push_back(p);
            continue;
        }
        if (read->outside && script_writing) continue;
        std::string& text = read->text;
        if (text::trim(text).empty()) continue;
        std::optional<canvas::Doc> board = canvas::Doc::parse(text);
        if (!board || !canvas::recard(*board, reverse(p), moves)) continue;
        docs.hold(p, *board);
        doc_texts[p] = std::move(text);
        mark_doc_read(p, read->outside);
        held_docs.insert(p);
        changed.push_back(p);
    }
    // What a script's move changed is saved only where it lies in the vault, as the script's own edits are.
    if (script_writing) script_texts.insert(changed.begin(), changed.end());
    return {changed, unread};
}

std::optional<Path> Vault::unread_referrer(const Relink* relink, write::Docs& docs) const {
    if (!root) return std::nullopt;
    if (!unreadable_folders.empty()) {
        const Path& first = unreadable_folders.front();
        return first.empty() ? *folder() : first;
    }
    const Path base = *folder();
    const Outside outside(*this);
    for (const note::Note& n : notes) {
        bool in_question = is_unreadable(n.path) || (relink && relink->note_text(n.path, n.rev, n.text()));
        if (in_question && unreadable_now(base / n.path) && !outside.left(n)) return n.path;
    }
    for (const Path& p : files) {
        if (paths::is_canvas(p) && !docs.open(p) && unreadable_now(base / p) && !outside.left(p)) return p;
    }
    return std::nullopt;
}

}  // namespace ostrel_core::vault
