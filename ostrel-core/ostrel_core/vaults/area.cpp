/*
 * Small file and folder helpers: reading a file up to a size limit, testing for an entry, making
 * folders, narrowing a folder's mode and listing names. Only `read_capped` says why it failed; the
 * others answer with false, an empty or partial list, a null handle or nothing at all, so a caller
 * cannot tell a missing path from a denied one.
 */
#include "ostrel_core/vaults/area.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "ostrel_core/fs/calls.hpp"

namespace ostrel_core::vaults {

// A limit of npos means no limit; it is not raised by one, which would wrap to 0 and read nothing.
// With a limit of 100000 the loop asks for up to 100001 bytes: 65536, then 34465.
fs::Result<std::string> read_capped(const paths::Path& path, std::size_t limit) {
    auto file = fs::open_regular(path, O_RDONLY, false);
    if (!file) return std::unexpected(file.error());
    std::string out;
    constexpr std::size_t kChunk = 65536;
    // One byte beyond the limit tells an over-long file from one of exactly the limit.
    std::size_t want_total = limit == std::string::npos ? limit : limit + 1;
    while (out.size() < want_total) {
        std::size_t want = std::min(kChunk, want_total - out.size());
        std::size_t old = out.size();
        out.resize(old + want);
        ssize_t n = fs::calls().read(file->fd(), out.data() + old, want);
        if (n < 0) {
            // The bytes grown for this read go before a retry, or the next round would append
            // after a run of zeros.
            out.resize(old);
            if (errno == EINTR) continue;
            return std::unexpected(fs::Error::os(errno));
        }
        out.resize(old + static_cast<std::size_t>(n));
        if (n == 0) break;
    }
    if (out.size() > limit)
        return std::unexpected(fs::Error::own(fs::ErrorKind::InvalidData, "the file is too long"));
    return out;
}

bool entry_exists(const paths::Path& path) {
    // `c_str()` would end at the NUL and name another path.
    if (path.bytes().find('\0') != std::string::npos) return false;
    struct stat st;
    // lstat does not follow a final link, so a dangling link counts as an entry.
    return fs::calls().lstat(path.bytes().c_str(), &st) == 0;
}

namespace {

// The folders are made; the path itself is a folder, not a link to one.
bool made_folder(const paths::Path& path, unsigned mode) {
    if (path.empty() || !fs::make_folders(path, mode)) return false;
    struct stat st;
    return fs::calls().lstat(path.bytes().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool make_folders(const paths::Path& path) {
    return made_folder(path, 0777);
}

bool make_private_folders(const paths::Path& path) {
    return made_folder(path, 0700);
}

// Takes the group and other bits from a folder the effective user owns, by best effort: 0755
// becomes 0700. Links and other users' folders are left alone.
void keep_private(const paths::Path& folder) {
    const std::string& bytes = folder.bytes();
    if (bytes.find('\0') != std::string::npos) return;
    struct stat st;
    if (fs::calls().lstat(bytes.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return;
    if ((st.st_mode & 077) == 0) return;
    // O_NOFOLLOW makes the open fail if a link has taken the folder's place since the lstat; the
    // mode is then set through the descriptor, not the name.
    int fd = fs::calls().open(bytes.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return;
    (void)fs::calls().fchmod(fd, st.st_mode & 0700);
    (void)fs::calls().close(fd);
}

std::vector<std::string> names_in(const paths::Path& folder) {
    std::vector<std::string> names;
    if (folder.bytes().find('\0') != std::string::npos) return names;
    int fd = fs::calls().open(folder.bytes().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return names;
    fs::File dir(fd);
    // Aligned because the entries are read in place as dirent64 records.
    alignas(struct dirent64) char buf[4096];
    constexpr int kFailuresInARow = 4;
    for (int failures = 0; failures < kFailuresInARow;) {
        ssize_t n = fs::calls().getdents(dir.fd(), buf, sizeof buf);
        if (n < 0) {
            // An interrupted call is not counted; four other failures in a row end the loop, and
            // the names read so far are returned.
            if (errno != EINTR) ++failures;
            continue;
        }
        if (n == 0) break;
        failures = 0;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
            std::string_view name(entry->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
            // Records vary in length, so each one tells where the next begins.
            at += entry->d_reclen;
        }
    }
    return names;
}

Dir open_dir(const paths::Path& path) {
    if (path.bytes().empty() || path.bytes().find('\0') != std::string::npos) return nullptr;
    return Dir(::opendir(path.bytes().c_str()));
}

}  // namespace ostrel_core::vaults
