// Outside changes: what the vault does with a file another program changed (read it again, hold it as a
// conflict, or leave it because the disk holds a text the vault knows), and the folder watcher's reports
// that lead there.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "ostrel_core/canvas/file_reads.hpp"
#include "ostrel_core/fs/beneath.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/fs/placed.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_core/vault/write/write.hpp"
#include "ostrel_core/watch/watch.hpp"

namespace ostrel_core::vault {

namespace {

using Effect = effects::Effect;

// A differing disk text within this time after the program's own write of a note or an open document is
// taken for a clash, not for a newer version: the report may be of the program's write while another
// writer raced it, and the text just saved would otherwise be gone from view at once. After a lost track
// of changes, the files written within it are checked first.
constexpr auto own_write_window = std::chrono::seconds(2);

constexpr const char* watch_failed =
    "Changes made by other programs do not show up in this vault: the folder could not be watched ({}). "
    "View > Force Reload reads the vault again.";

bool recent_own_write(const Vault& v, const Path& path) {
    auto it = v.written.find(path);
    return it != v.written.end() && write::saved_for(it->second.second) < own_write_window;
}

enum class Kind { Note, Document, Other };

Kind kind_of(const Path& path) {
    if (paths::is_note(path)) return Kind::Note;
    if (paths::is_canvas(path) || paths::is_base(path) || paths::is_script(path)) return Kind::Document;
    return Kind::Other;
}

void take_off(std::vector<Path>& list, const Path& path) {
    std::erase(list, path);
}

}  // namespace

void Vault::watch_folder(const Path& folder, const Wake& wake) {
    auto made = watch::Watch::create(folder, wake);
    if (made) {
        watch = std::make_unique<watch::Watch>(std::move(*made));
        watch_error.reset();
    } else {
        watch.reset();
        watch_error = i18n::fill(i18n::tr(watch_failed), {made.error().text()});
    }
}

void Vault::dismiss_watch_error() {
    watch_error.reset();
}

Effects Vault::take_changes(write::Docs& docs, Effects out) {
    const Path* base = folder();
    if (base == nullptr || !root || !watch) return out;
    // A folder the watcher could not add while running (its limit reached): said once; rescans still
    // find what it misses.
    if (auto failure = watch->take_failure())
        watch_error = i18n::fill(i18n::tr(watch_failed), {failure->text()});
    std::optional<watch::Taken> taken = watch->take(*base, *root);
    if (watch->touched) ++watch_rounds;
    watch->touched = false;

    if (!taken) {
        std::vector<Path> recent;
        for (const auto& [path, w] : written) {
            if (recent_own_write(*this, path)) recent.push_back(path);
        }
        std::sort(recent.begin(), recent.end());
        for (const Path& path : recent) changed_on_disk(path, docs, out);
        out.push_back(Effect::all_changed());
        return out;
    }
    if (taken->settling) out.push_back(Effect::wake(watch::settle_time));
    std::sort(taken->ready.begin(), taken->ready.end());
    bool rescan = false;
    for (const Path& path : taken->ready) rescan = changed_on_disk(path, docs, out) || rescan;
    if (rescan) out.push_back(Effect::rescan());
    return out;
}

bool Vault::changed_on_disk(const Path& path, write::Docs& docs, Effects& out) {
    const Path* base = folder();
    if (base == nullptr) return false;
    // Behind a link another program swapped in for a folder lies nothing of the vault's.
    if (behind_swap(path)) return false;
    Path full = *base / path;
    bool known_folder = std::binary_search(folders.begin(), folders.end(), path);
    bool known =
        known_folder || note(path) != nullptr || std::binary_search(files.begin(), files.end(), path);

    struct stat st;
    bool exists = ::stat(full.bytes().c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return !known_folder;
    if (!exists || !S_ISREG(st.st_mode)) return known;
    if (known_folder || !known) return true;

    switch (kind_of(path)) {
        case Kind::Note: {
            // Another program may have put a new file in its place (written aside, then renamed over it):
            // the note is that file now, and a later rename of it is followed by its identity.
            if (note::Note* n = note_mut(path); n != nullptr) {
                struct stat entry {};
                if (::lstat(full.bytes().c_str(), &entry) == 0) {
                    n->dev = static_cast<std::uint64_t>(entry.st_dev);
                    n->ino = static_cast<std::uint64_t>(entry.st_ino);
                }
            }
            // Most reports are of a text the vault knows (its own save above all): compared as the file is
            // read, such a file costs no copy of it and no check of its bytes.
            if (const note::Note* n = note(path); n != nullptr && !is_unreadable(path)) {
                const note::FileText now = n->file_text();
                std::vector<std::string_view> known{now.view()};
                if (auto own = written.find(path); own != written.end())
                    known.push_back(own->second.first.get());
                if (auto base = base_texts.find(path); base != base_texts.end())
                    known.push_back(base->second.get());
                if (auto same = fs::equal_to_one(full, known); same && same->has_value()) {
                    edited(path);
                    return false;
                }
            }
            auto read = read_disk(path);
            // Its folder is another since the scan: what is there now is no text of this note; the vault
            // is read again.
            if (!read && changed_since_scan(read.error())) return true;
            if (!read) {
                mark_unreadable(path);
                return false;
            }
            take_off(unreadable, path);
            note::Note* n = note_mut(path);
            if (n == nullptr) return true;
            const std::string& text = read->text;
            auto own = written.find(path);
            auto before = base_texts.find(path);
            if (n->file_text().view() == text || (own != written.end() && own->second.first == text) ||
                (before != base_texts.end() && before->second == text)) {
                edited(path);
                return false;
            }
            // A question when something here is unsaved, or was saved only just: a note whose every edit
            // was saved a while ago takes the other program's text, and its own last write, when the new
            // text does not build on it, is kept as a snapshot first.
            if (pending.contains(path) || recent_own_write(*this, path)) {
                held_disk.insert_or_assign(path, text);
                conflict(path, out);
                return false;
            }
            keep_lost_write(path, text);
            reload_note_into(path, std::move(read->text), out, read->outside);
            return false;
        }
        case Kind::Document:
            check_doc(path, docs, out);
            break;
        case Kind::Other:
            out.push_back(Effect::file_changed(path));
            break;
    }
    ++change_count;
    *changes.use() = std::nullopt;
    return false;
}

void Vault::keep_lost_write(const Path& path, std::string_view disk) {
    auto own = written.find(path);
    if (own == written.end()) return;
    const std::string_view mine = own->second.first.get();
    if (disk.starts_with(mine)) return;
    keep_replaced(path, mine);
}

effects::Done<bool> Vault::outside_change(const Path& path, write::Docs& docs) {
    Effects out;
    bool changed = changed_on_disk(path, docs, out);
    return {changed, std::move(out)};
}

void Vault::check_doc(const Path& path, write::Docs& docs, Effects& out) {
    const Path* base = folder();
    if (base == nullptr) return;
    auto open = doc_texts.find(path);
    if (open == doc_texts.end()) return;
    auto read = read_disk(path);
    if (!read && changed_since_scan(read.error())) return;
    if (!read) {
        mark_unreadable(path);
        return;
    }
    const std::string& text = read->text;
    if (is_unreadable(path)) {
        if (!(services.file_reads ? services.file_reads(path, text) : canvas::file_reads(path, text))) return;
        take_off(unreadable, path);
    }
    auto own = written.find(path);
    if (open->second == text || (own != written.end() && own->second.first == text)) return;
    if (pending.contains(path) || docs.unsaved(path) || recent_own_write(*this, path)) {
        conflict(path, out);
        return;
    }
    reload_doc(path, text, docs, out);
    mark_doc_read(path, read->outside);
}

Effects Vault::check_open_docs(write::Docs& docs) {
    Effects out;
    const Path* base = folder();
    if (base == nullptr) return out;
    std::vector<Path> open;
    for (const auto& [path, text] : doc_texts) open.push_back(path);
    std::sort(open.begin(), open.end());
    for (const Path& path : open) {
        struct stat st;
        if (::stat((*base / path).bytes().c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            check_doc(path, docs, out);
            continue;
        }
        if (pending.contains(path) || (typing && *typing == path)) continue;
        // Under a folder that could not be read the file may well still be there.
        bool unread = std::any_of(unreadable_folders.begin(), unreadable_folders.end(),
                                  [&](const Path& f) { return path.starts_with(f); });
        if (unread) continue;
        docs.forget(path);
        out.push_back(Effect::gone(path));
        auto under = [&](const Path& p) { return p.starts_with(path); };
        std::erase_if(held_docs, under);
        std::erase_if(doc_texts, [&](const auto& e) { return under(e.first); });
        std::erase_if(written, [&](const auto& e) { return under(e.first); });
        std::erase_if(unreadable, under);
    }
    return out;
}

void Vault::mark_unreadable(const Path& path) {
    if (!is_unreadable(path)) unreadable.push_back(path);
}

bool Vault::is_unreadable(const Path& path) const {
    return std::find(unreadable.begin(), unreadable.end(), path) != unreadable.end();
}

fs::Result<fs::File> Vault::open_shown(const Path& path) const {
    const Path* base = folder();
    if (base == nullptr) return std::unexpected(fs::Error::os(ENOENT));
    const note::Note* n = note(path);
    if ((n != nullptr && n->swapped) || file_swaps.contains(path))
        return std::unexpected(swapped_for_link(path, true));
    auto place = reach_entry(path, Actor::User);
    if (!place) return std::unexpected(place.error());
    // The file's own link is followed where the scan took it as the user's, or where no scan since the
    // vault was opened saw anything (a link made there is the user's); a link found where a scan saw a
    // real file is another program's.
    const bool users_link = n != nullptr ? n->linked : !real_seen.contains(path);
    fs::File file(
        fs::calls().openat(place->folder.fd(), place->name.c_str(),
                           O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (users_link ? 0 : O_NOFOLLOW), 0));
    if (!file.is_open()) {
        const int err = errno;
        struct stat st {};
        if (!users_link &&
            ::fstatat(place->folder.fd(), place->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(st.st_mode))
            return std::unexpected(swapped_for_link(path, false));
        return std::unexpected(fs::Error::os(err));
    }
    return file;
}

fs::Result<Vault::DiskText> Vault::read_disk(const Path& path) const {
    const Path* base = folder();
    if (base == nullptr) return std::unexpected(fs::Error::os(ENOENT));
    auto file = open_shown(path);
    if (!file) return std::unexpected(file.error());
    bool outside = outside_folders.contains(path.parent());
    if (!outside) {
        const auto real = paths::canonical(Path("/proc/self/fd/" + std::to_string(file->fd())));
        const auto root_real = paths::canonical(*base);
        outside = !real || !root_real || !real->starts_with(*root_real);
    }
    auto read = fs::read_stamped_text(*file);
    if (!read) return std::unexpected(read.error());
    return DiskText{std::move(read->text), outside};
}

fs::Result<std::string> Vault::read_inside(const Path& path) const {
    const Path* base = folder();
    if (base == nullptr) return std::unexpected(fs::Error::os(ENOENT));
    auto place = reach_entry(path, Actor::Tool);
    if (!place) return std::unexpected(place.error());
    fs::File file(fs::calls().openat(place->folder.fd(), place->name.c_str(),
                                     O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0));
    if (!file.is_open()) {
        if (errno != ELOOP) return std::unexpected(fs::Error::os(errno));
        // The file is a link: followed only while it stays in the vault's real folder.
        auto below = fs::Beneath::open(*base);
        if (!below) return std::unexpected(below.error());
        auto linked = below->open_at(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (!linked) return std::unexpected(linked.error());
        file = std::move(*linked);
    }
    auto read = fs::read_stamped_text(file);
    if (!read) return std::unexpected(read.error());
    return std::move(read->text);
}

std::string Vault::read_open(const Path& path) {
    take_off(unreadable, path);
    if (auto read = read_disk(path)) {
        mark_doc_read(path, read->outside);
        return std::move(read->text);
    }
    mark_unreadable(path);
    return {};
}

void Vault::mark_doc_read(const Path& path, bool outside) {
    if (outside) {
        docs_outside.insert(path);
    } else {
        docs_outside.erase(path);
    }
}

}  // namespace ostrel_core::vault
