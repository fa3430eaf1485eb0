/*
 * Decides from a folder's name, its owning process and its contents whether a leftover withdrawal
 * folder can go, and removes it if so. The name yields a process id, a probe of that process rules
 * out a move still under way, and a listing with a link count shows whether content would be lost.
 * A check that fails or cannot be made leaves the folder in place.
 */
#include "ostrel_core/fs/leftovers.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/file.hpp"

namespace ostrel_core::fs {

namespace {

// The names in a folder ("." and ".." left out); none when it cannot be listed to its end.
std::optional<std::vector<std::string>> names_in(const std::string& folder) {
    int fd = calls().open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    File dir(fd);
    alignas(struct dirent64) char buf[4096];
    std::vector<std::string> names;
    for (;;) {
        ssize_t n = calls().getdents(dir.fd(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return names;
        // One call fills the buffer with several records of differing length, so the step is the
        // record's own d_reclen.
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
            std::string_view name(entry->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
            at += entry->d_reclen;
        }
    }
}

// Signal 0 sends nothing and just tests for the process; EPERM means that it exists but may not be
// signalled by us.
bool running(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::optional<pid_t> withdrawal_owner(std::string_view name) {
    constexpr std::string_view kPrefix = ".qd-";
    constexpr std::string_view kSuffix = ".out";
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return std::nullopt;
    // The lengths cannot underflow: the prefix's end and the suffix's start do not overlap, so a
    // match has at least 8 characters. ".qd-12-3.out" leaves "12-3".
    std::string_view middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
    std::size_t dash = middle.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size()) return std::nullopt;
    for (char c : middle.substr(dash + 1)) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    pid_t pid = 0;
    auto [end, err] = std::from_chars(middle.data(), middle.data() + dash, pid);
    // A number too large for pid_t fails here. Zero is refused because kill would take it as the
    // caller's own process group.
    if (err != std::errc() || end != middle.data() + dash || pid <= 0) return std::nullopt;
    return pid;
}

bool clear_withdrawal(const paths::Path& folder) {
    auto owner = withdrawal_owner(folder.file_name());
    if (!owner || running(*owner)) return false;
    const std::string& path = folder.bytes();
    if (path.find('\0') != std::string::npos) return false;
    struct stat st;
    if (calls().lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    auto inside = names_in(path);
    if (!inside || inside->size() > 1) return false;
    if (inside->size() == 1) {
        const std::string retired = path + "/retired";
        // A retired file with one name is the only copy of its text: it stays where the user can find it.
        if ((*inside)[0] != "retired" || calls().lstat(retired.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_nlink < 2 || calls().unlink(retired.c_str()) != 0) {
            return false;
        }
    }
    // rmdir refuses a folder that is not empty, so a file added since the listing keeps it.
    return calls().rmdir(path.c_str()) == 0;
}

}  // namespace ostrel_core::fs
