// Reaching a folder of the vault where the last scan saw it. The scan held each folder it entered and noted
// which file that was; every act on the vault opens its folder again from the vault's real folder down, one
// name at a time, and goes on only while each folder on the way is still the one seen there. So a folder
// swapped for a link (out of the vault or into it) or for another folder since the scan is never written
// through, whatever is swapped at its name meanwhile: the step that meets the swap fails, and the act with
// it. Whether a place changed since the scan is read in one place only, `since_scan` below.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_core/watch/watch.hpp"

namespace ostrel_core::vault {

namespace {

constexpr std::string_view kLeadsOutReach = "it is a link that leads out of the vault";
constexpr std::string_view kFolderChanged =
    "its folder was changed by another program since the vault was read";
constexpr std::string_view kNowLink =
    "“{}” is now a link that another program put there, so nothing is written through it; opening the "
    "vault again takes the link as yours";

fs::Error leads_out_error() {
    return fs::Error::os(EXDEV, std::string(i18n::tr(kLeadsOutReach)));
}

// With `scanned` the scan knows already: what stands there is no folder, and no scan would record one.
fs::Error changed_error(bool scanned = false) {
    return fs::Error::own(scanned ? fs::ErrorKind::Other : fs::ErrorKind::Changed,
                          std::string(i18n::tr(kFolderChanged)));
}

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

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

// How a place of the vault stands against the scan's record of it.
enum class Since {
    Same,      // the folder the scan saw (or, not seen, a folder of its own)
    Gone,      // nothing is there
    Link,      // a link stands where the scan saw a real folder: another program's swap
    Changed,   // another folder, or no folder at all
    NoFolder,  // not seen by the scan, and neither a folder nor a link: the scan has nothing to record there
    Failed,    // what is there could not be looked at: the error of the look stands
};

// THE one reading of "changed since the scan": the entry `name` of the folder held by `dir` (the place
// `at`), opened as `next` (not open when that failed), against the scan's record `seen` (none: a place the
// scan did not see, which must be a folder and no link). The answer comes from what is there (its device,
// inode and kind, looked at without following a link), never from the error of an open; every road of the
// vault reaches its folders through `Vault::reach_folder`, which asks this at each step.
Since since_scan(int dir, const std::string& name, const fs::File& next, const note::SeenFolder* seen) {
    struct stat st {};
    if (next.is_open()) {
        if (seen == nullptr) return Since::Same;
        // A link of the user's is gone through only once it has stood a moment: one made just now may be
        // another program's, met by chance between its steps.
        if (seen->link && !rested_link(dir, name.c_str())) return Since::Changed;
        if (fs::calls().fstat(next.fd(), &st) != 0) return Since::Failed;
        return st.st_dev == seen->dev && st.st_ino == seen->ino ? Since::Same : Since::Changed;
    }
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Since::Gone : Since::Failed;
    if (S_ISLNK(st.st_mode)) return seen != nullptr && !seen->link ? Since::Link : Since::Changed;
    // A real folder that could not be opened (no right to): the open's own error tells why.
    if (S_ISDIR(st.st_mode)) return Since::Failed;
    return seen != nullptr ? Since::Changed : Since::NoFolder;
}

}  // namespace

fs::Result<fs::File> Vault::reach_folder(const Path& folder, Actor who, bool make) const {
    const Path* base = this->folder();
    if (base == nullptr) return std::unexpected(fs::Error::os(ENOENT));
    // The real folder itself is taken as the vault was opened at: a vault is the folder its path names.
    fs::File dir(fs::calls().open(base->bytes().c_str(), kFolderFlags, 0));
    if (!dir.is_open()) return std::unexpected(fs::Error::os(errno));
    if (auto top = seen_folders.find(Path()); top != seen_folders.end()) {
        struct stat st {};
        if (fs::calls().fstat(dir.fd(), &st) != 0) return std::unexpected(fs::Error::os(errno));
        if (st.st_dev != top->second.dev || st.st_ino != top->second.ino)
            return std::unexpected(changed_error());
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
        if (seen != nullptr && seen->swapped) return std::unexpected(swapped_for_link(at, true));
        if (seen != nullptr && seen->outside && who == Actor::Tool) return std::unexpected(leads_out_error());
        // Only a link the user has (there when the vault was opened, or made where nothing was) is gone
        // through; it must still lead to the folder seen behind it.
        const bool through_link = seen != nullptr && seen->link;
        fs::File next(
            fs::calls().openat(dir.fd(), name.c_str(), kFolderFlags | (through_link ? 0 : O_NOFOLLOW), 0));
        const int opened = next.is_open() ? 0 : errno;
        Since since = since_scan(dir.fd(), name, next, seen);
        if (since == Since::Gone && make) {
            // Gone since: made again below as a folder of its own.
            if (fs::calls().mkdirat(dir.fd(), name.c_str(), 0777) != 0 && errno != EEXIST)
                return std::unexpected(fs::Error::os(errno));
            next = fs::File(fs::calls().openat(dir.fd(), name.c_str(), kFolderFlags | O_NOFOLLOW, 0));
            const int again = next.is_open() ? 0 : errno;
            since = since_scan(dir.fd(), name, next, nullptr);
            if (since == Since::Failed) return std::unexpected(fs::Error::os(again != 0 ? again : errno));
            unseen = true;
        } else if (since == Since::Failed) {
            return std::unexpected(fs::Error::os(opened != 0 ? opened : errno));
        }
        switch (since) {
            case Since::Same:
                break;
            case Since::Gone:
                return std::unexpected(fs::Error::os(ENOENT));
            case Since::Link:
                return std::unexpected(swapped_for_link(at, false));
            case Since::NoFolder:
                return std::unexpected(changed_error(true));
            case Since::Changed:
            case Since::Failed:
                return std::unexpected(changed_error());
        }
        if (seen == nullptr) unseen = true;
        dir = std::move(next);
    }
    return dir;
}

bool changed_since_scan(const fs::Error& error) {
    return error.kind() == fs::ErrorKind::Changed;
}

fs::Error swapped_for_link(const Path& place, bool scanned) {
    return fs::Error::own(scanned ? fs::ErrorKind::Other : fs::ErrorKind::Changed,
                          i18n::fill(i18n::tr(kNowLink), {paths::rel_str(place)}));
}

fs::Result<Pinned> Vault::reach_entry(const Path& rel, Actor who, bool make) const {
    if (rel.empty() || !rel.has_parent() || rel.file_name().empty())
        return std::unexpected(fs::Error::os(EINVAL));
    auto dir = reach_folder(rel.parent(), who, make);
    if (!dir) return std::unexpected(dir.error());
    return Pinned{std::move(*dir), std::string(rel.file_name())};
}

}  // namespace ostrel_core::vault
