// Reaching a folder of the vault where the last scan saw it. The scan held each folder it entered and noted
// which file that was; every act on the vault opens its folder again from the vault's real folder down, one
// name at a time, and goes on only while each folder on the way is still the one seen there. So a folder
// swapped for a link out (or for another folder) since the scan is never written through, whatever is
// swapped at its name meanwhile: the step that meets the swap fails, and the act with it.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_core/watch/watch.hpp"

namespace ostrel_core::vault {

namespace {

constexpr std::string_view kLeadsOutReach = "it is a link that leads out of the vault";
constexpr std::string_view kFolderChanged =
    "its folder was changed by another program since the vault was read";

fs::Error leads_out_error() {
    return fs::Error::os(EXDEV, std::string(i18n::tr(kLeadsOutReach)));
}

fs::Error changed_error() {
    return fs::Error::own(fs::ErrorKind::Other, std::string(i18n::tr(kFolderChanged)));
}

bool same(const struct stat& st, const note::SeenFolder& seen) {
    return st.st_dev == seen.dev && st.st_ino == seen.ino;
}

// Whether the entry `name` of the folder `dir` is a link whose last change lies a settling time back (by
// the program's wall clock, which a test may set).
bool rested_link(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return false;
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_ctim.tv_sec) + std::chrono::nanoseconds(st.st_ctim.tv_nsec)));
    return clock::source().wall() - changed >= watch::settle_time;
}

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

}  // namespace

fs::Result<fs::File> Vault::reach_folder(const Path& folder, Actor who, bool make) const {
    const Path* base = this->folder();
    if (base == nullptr) return std::unexpected(fs::Error::os(ENOENT));
    // The real folder itself is taken as the vault was opened at: a vault is the folder its path names.
    fs::File dir(fs::calls().open(base->bytes().c_str(), kFolderFlags, 0));
    if (!dir.is_open()) return std::unexpected(fs::Error::os(errno));
    struct stat st {};
    if (auto top = seen_folders.find(Path()); top != seen_folders.end()) {
        if (fs::calls().fstat(dir.fd(), &st) != 0) return std::unexpected(fs::Error::os(errno));
        if (!same(st, top->second)) return std::unexpected(changed_error());
    }
    Path at;
    // Below a folder made here (or not seen by the scan) nothing is compared with the scan: only links
    // are refused on the way.
    bool unseen = false;
    for (std::string_view part : folder.components()) {
        const std::string name(part);
        if (name.empty() || name == "." || name == "..") return std::unexpected(fs::Error::os(EINVAL));
        at = at / Path(name);
        const note::SeenFolder* seen = nullptr;
        if (!unseen) {
            if (auto it = seen_folders.find(at); it != seen_folders.end()) seen = &it->second;
        }
        if (seen != nullptr && seen->outside) {
            if (who == Actor::Tool) return std::unexpected(leads_out_error());
            // A link out the scan did not go into is another program's swap.
            if (!seen->walked) return std::unexpected(changed_error());
        }
        const bool through_link = seen != nullptr && seen->link;
        if (through_link && !rested_link(dir.fd(), name.c_str())) {
            struct stat now {};
            if (::fstatat(dir.fd(), name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT &&
                make) {
                // Gone: made again below as a folder of its own.
            } else {
                return std::unexpected(changed_error());
            }
        }
        fs::File next(
            fs::calls().openat(dir.fd(), name.c_str(), kFolderFlags | (through_link ? 0 : O_NOFOLLOW), 0));
        if (!next.is_open()) {
            const int err = errno;
            if (err != ENOENT || !make) {
                if (err == ENOENT) return std::unexpected(fs::Error::os(ENOENT));
                return std::unexpected(
                    seen != nullptr || err == ELOOP || err == ENOTDIR ? changed_error() : fs::Error::os(err));
            }
            if (fs::calls().mkdirat(dir.fd(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return std::unexpected(fs::Error::os(errno));
            next = fs::File(fs::calls().openat(dir.fd(), name.c_str(), kFolderFlags | O_NOFOLLOW, 0));
            if (!next.is_open()) {
                const int again = errno;
                return std::unexpected(again == ELOOP || again == ENOTDIR ? changed_error()
                                                                          : fs::Error::os(again));
            }
            unseen = true;
        } else if (seen != nullptr) {
            if (fs::calls().fstat(next.fd(), &st) != 0) return std::unexpected(fs::Error::os(errno));
            if (!same(st, *seen)) return std::unexpected(changed_error());
        } else {
            unseen = true;
        }
        dir = std::move(next);
    }
    return dir;
}

bool changed_since_scan(const fs::Error& error) {
    return error.code() == 0 && error.text() == i18n::tr(kFolderChanged);
}

fs::Result<Pinned> Vault::reach_entry(const Path& rel, Actor who, bool make) const {
    if (rel.empty() || !rel.has_parent() || rel.file_name().empty())
        return std::unexpected(fs::Error::os(EINVAL));
    auto dir = reach_folder(rel.parent(), who, make);
    if (!dir) return std::unexpected(dir.error());
    return Pinned{std::move(*dir), std::string(rel.file_name())};
}

}  // namespace ostrel_core::vault
