// Moving files and folders into the vault's own trash folder ".trash", under the first name free there.
#include <sys/stat.h>

#include <cerrno>
#include <string>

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

// Whether something is at the path (a dangling link included). When the path cannot even be examined, the
// move is left to find out and to say why.
bool taken(const Path& path) {
    struct stat st;
    return fs::calls().lstat(path.bytes().c_str(), &st) == 0;
}

bool trash_is_link(const Path& path) {
    struct stat st;
    return fs::calls().lstat(path.bytes().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

std::optional<Path> Vault::unsaved_below(const Path& path) const {
    for (const auto& [p, when] : pending) {
        if (p.starts_with(path)) return p;
    }
    return std::nullopt;
}

std::optional<Path> Vault::to_trash_into(const Path& path, const TrashCheck& check, write::Docs& docs,
                                         Effects& out) {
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
    // A trash folder that is a link to somewhere else would carry the vault's files out of it.
    const std::string name = text::lossy(path.file_name());
    if (trash_is_link(trash_dir) && !paths::within(base, Path(trash_folder) / name)) {
        out.push_back(files::failed(not_trashed, path, i18n::tr("the path leaves the vault")));
        return std::nullopt;
    }

    // The item is taken from the folder where the scan saw it (a script's never from behind a link out).
    auto from = reach_entry(path, actor());
    if (!from) {
        out.push_back(files::failed(not_trashed, path, from.error()));
        if (changed_since_scan(from.error())) out.push_back(effects::Effect::rescan());
        return std::nullopt;
    }

    for (std::uint64_t n = 0;; ++n) {
        Path candidate = trash_dir / fs::trash_name(name, n);
        if (taken(candidate)) continue;
        if (check) {
            if (auto ok = check(candidate); !ok) {
                out.push_back(files::failed(not_trashed, path, ok.error()));
                return std::nullopt;
            }
        }
        fs::Status moved = fs::move_new(from->at(), candidate);
        if (moved) {
            out.push_back(effects::Effect::trashed(path));
            return candidate;
        }
        // Another program took the name between the test and the move.
        if (moved.error().kind() == fs::ErrorKind::AlreadyExists) continue;
        out.push_back(files::failed(not_trashed, path, moved.error()));
        return std::nullopt;
    }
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
