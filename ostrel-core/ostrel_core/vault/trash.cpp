// Moving files and folders into the vault's own trash folder ".trash", under the first name free there.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "ostrel_core/fs/beneath.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/internal/notices.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"

namespace ostrel_core::vault {

namespace {

constexpr std::string_view not_trashed = "“{}” could not be moved to the trash.";
constexpr std::string_view trash_folder = ".trash";

// Whether something is at the name `name` of the folder held by `dir` (a dangling link included). When the
// place cannot even be examined, the move is left to find out and to say why.
bool taken(int dir, const std::string& name) {
    struct stat st;
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

std::optional<Path> Vault::unsaved_below(const Path& path) const {
    for (const auto& [p, when] : pending) {
        if (p.starts_with(path)) return p;
    }
    return std::nullopt;
}

std::optional<Path> Vault::to_trash_into(const Path& path, const TrashCheck& check, write::Docs& docs,
                                         Effects& out, Pinned* in_trash) {
    if (!root) return std::nullopt;
    // Scripts and the agent hand in paths of their own: nothing outside the vault is moved, and the vault
    // root itself never goes.
    if (!paths::inside(path)) {
        out.push_back(files::failed(not_trashed, path, i18n::tr("the path leaves the vault")));
        return std::nullopt;
    }

    flush_into(docs, out);
    if (auto unsaved = unsaved_below(path)) {
        out.push_back(files::failed(not_trashed, path, files::not_saved_yet(*unsaved)));
        return std::nullopt;
    }

    const Path base = *folder();
    const Path trash_dir = base / trash_folder;
    // Made on every use, in case the user emptied it by removing it. A failure shows when the move fails.
    (void)fs::calls().mkdir(trash_dir.bytes().c_str(), 0777);
    // The trash folder is held below the vault's real folder, never out of it: every name is tested and
    // every item moved in that very folder, whatever another program exchanges at ".trash" meanwhile (a
    // trash folder that is a link to somewhere else would carry the vault's files out of it).
    const std::string name = text::lossy(path.file_name());
    auto below = fs::Beneath::open(base);
    fs::Result<fs::File> held = below ? below->open_at(Path(trash_folder), O_PATH | O_DIRECTORY | O_CLOEXEC)
                                      : fs::Result<fs::File>(std::unexpected(below.error()));
    if (!held) {
        if (fs::leads_out(held.error()))
            out.push_back(files::failed(not_trashed, path, i18n::tr("the path leaves the vault")));
        else
            out.push_back(files::failed(not_trashed, path, held.error()));
        return std::nullopt;
    }
    Pinned trash{std::move(*held), std::string()};

    // The item is taken from the folder where the scan saw it (a script's never from behind a link out).
    auto from = reach_entry(path, actor());
    if (!from) {
        out.push_back(files::failed(not_trashed, path, from.error()));
        if (changed_since_scan(from.error())) out.push_back(effects::Effect::rescan());
        return std::nullopt;
    }

    for (std::uint64_t n = 0;; ++n) {
        trash.name = fs::trash_name(name, n);
        Path candidate = trash_dir / trash.name;
        if (taken(trash.folder.fd(), trash.name)) continue;
        if (check) {
            if (auto ok = check(candidate); !ok) {
                out.push_back(files::failed(not_trashed, path, ok.error()));
                return std::nullopt;
            }
        }
        fs::Status moved = fs::move_new(from->at(), trash.at());
        if (moved) {
            out.push_back(effects::Effect::trashed(path));
            if (in_trash != nullptr) *in_trash = std::move(trash);
            return candidate;
        }
        // Another program took the name between the test and the move.
        if (moved.error().kind() == fs::ErrorKind::AlreadyExists) continue;
        out.push_back(files::failed(not_trashed, path, moved.error()));
        return std::nullopt;
    }
}

std::optional<Path> Vault::trash_place(const Pinned& in_trash, const fs::File& item) const {
    if (folder() == nullptr || !in_trash.folder.is_open() || !item.is_open()) return std::nullopt;
    struct stat held;
    if (::fstat(item.fd(), &held) != 0) return std::nullopt;
    // The folder's path as the kernel knows it now, wherever it was moved; then that path must still lead
    // to this very file (not through a link put on the way since, nor to another file put at its name).
    auto now_at = paths::canonical(Path("/proc/self/fd/" + std::to_string(in_trash.folder.fd())));
    if (!now_at) return std::nullopt;
    const Path full = *now_at / in_trash.name;
    struct stat there;
    if (full.bytes().find('\0') != std::string::npos ||
        fs::calls().lstat(full.bytes().c_str(), &there) != 0 || there.st_dev != held.st_dev ||
        there.st_ino != held.st_ino) {
        return std::nullopt;
    }
    const Path base = paths::canonical(*folder()).value_or(*folder());
    if (auto rel = paths::moved(full, base, Path()); rel && !rel->empty()) return rel;
    return full;
}

Effects Vault::trash(const Path& path, write::Docs& docs) {
    Effects out;
    if (to_trash_into(path, TrashCheck{}, docs, out)) {
        out.push_back(effects::Effect::edited());
        refresh_into(docs, out);
    }
    return out;
}

}  // namespace ostrel_core::vault
