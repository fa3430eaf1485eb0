#include "ostrel_core/fs/beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <string>
#include <vector>

#include "ostrel_core/fs/c_path.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/internal/low.hpp"
#include "ostrel_core/paths/relations.hpp"

namespace ostrel_core::fs {

using internal::error_of;
using internal::last_error;

namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;
// The kernel answers EAGAIN when a rename elsewhere made it unsure of a ".." on the way; it is asked again
// this often before the walk by hand takes over.
constexpr int kAgain = 8;

// The text of the link held by `link` (opened O_PATH | O_NOFOLLOW).
Result<std::string> link_text(const Calls& via, const File& link) {
    std::string text(PATH_MAX, '\0');
    const ssize_t n = via.readlinkat(link.fd(), "", text.data(), text.size());
    if (n < 0) return last_error();
    if (static_cast<std::size_t>(n) >= text.size()) return error_of(ENAMETOOLONG);
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::vector<std::string> parts_of(const Path& path) {
    std::vector<std::string> parts;
    for (std::string_view part : path.components()) {
        if (part != "/") parts.emplace_back(part);
    }
    return parts;
}

}  // namespace

Result<Beneath> Beneath::open(const Path& real, const Calls* via) {
    auto c = c_path(real);
    if (!c) return std::unexpected(c.error());
    File dir((via != nullptr ? *via : calls()).open(*c, O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
    if (!dir.is_open()) return last_error();
    return Beneath(std::move(dir), paths::canonical(real).value_or(real), via);
}

Result<File> Beneath::open_at(const Path& rel, int flags, mode_t mode) const {
    if (rel.is_absolute()) return error_of(EXDEV);
    const Path at = rel.empty() ? Path(".") : rel;
    auto c = c_path(at);
    if (!c) return std::unexpected(c.error());
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int tries = 0; tries < kAgain; ++tries) {
        const int fd = use().openat2(dir_.fd(), *c, &how, sizeof how);
        if (fd >= 0) return File(fd);
        // No such call (before Linux 5.6, or refused by a sandbox): the walk by hand. An absolute link
        // the kernel refuses may still name a place below the folder: the walk tells.
        if (errno == ENOSYS || errno == EPERM || errno == EXDEV) return walk(rel, flags, mode);
        if (errno != EAGAIN && errno != EINTR) return last_error();
    }
    return walk(rel, flags, mode);
}

Result<File> Beneath::walk(const Path& rel, int flags, mode_t mode) const {
    // The folders entered below the held one; none: the held folder itself.
    std::vector<File> stack;
    std::deque<std::string> todo;
    for (std::string& part : parts_of(rel)) todo.push_back(std::move(part));
    int links = 0;
    const auto here = [&] { return stack.empty() ? dir_.fd() : stack.back().fd(); };
    while (!todo.empty()) {
        const std::string name = std::move(todo.front());
        todo.pop_front();
        if (name == "." || name.empty()) continue;
        if (name == "..") {
            if (stack.empty()) return error_of(EXDEV);
            stack.pop_back();
            continue;
        }
        const bool last = todo.empty();
        int refused = 0;  // why the open of the last component failed
        if (last) {
            // The file itself, never through a link: one found here is followed below, step by step.
            const int fd = use().openat(here(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                File file(fd);
                struct stat st {};
                const bool path_only = (flags & O_PATH) != 0 && (flags & O_NOFOLLOW) == 0;
                if (!path_only || use().fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) return file;
            } else if ((flags & O_NOFOLLOW) != 0 || (errno != ELOOP && errno != ENOTDIR && errno != EEXIST)) {
                return last_error();
            } else if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
                return last_error();
            } else {
                refused = errno;
            }
        }
        File at(use().openat(here(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
        if (!at.is_open()) return last_error();
        struct stat st {};
        if (use().fstat(at.fd(), &st) != 0) return last_error();
        if (S_ISLNK(st.st_mode)) {
            if (last && (flags & O_NOFOLLOW) != 0) return error_of(ELOOP);
            if (++links > kMostLinks) return error_of(ELOOP);
            auto text = link_text(use(), at);
            if (!text) return std::unexpected(text.error());
            Path target(std::move(*text));
            if (target.is_absolute()) {
                // An absolute link names a place below the folder by the folder's real path; one that
                // names it by another path (through a link to the folder) is made real first. Either
                // way the walk goes on from the held folder, so nothing it opens lies outside.
                if (!target.starts_with(real_)) {
                    auto real = paths::canonical(target);
                    if (!real || !real->starts_with(real_)) return error_of(EXDEV);
                    target = std::move(*real);
                }
                const std::vector<std::string> whole = parts_of(target);
                const std::size_t skip = parts_of(real_).size();
                todo.insert(todo.begin(), whole.begin() + static_cast<std::ptrdiff_t>(skip), whole.end());
                stack.clear();
            } else {
                const std::vector<std::string> parts = parts_of(target);
                todo.insert(todo.begin(), parts.begin(), parts.end());
            }
            continue;
        }
        if (last) {
            // No link there: the open's own refusal stands, unless the name was a link a moment ago (ELOOP)
            // and was swapped back since; then it is looked at again.
            if (refused != 0 && refused != ELOOP) return error_of(refused);
            todo.push_front(name);
            if (++links > kMostLinks) return error_of(ELOOP);
            continue;
        }
        if (!S_ISDIR(st.st_mode)) return error_of(ENOTDIR);
        stack.push_back(std::move(at));
    }
    // The path ends at a folder (the held one, or one a link or ".." led to).
    const int fd = use().openat(here(), ".", flags | O_CLOEXEC, mode);
    if (fd < 0) return last_error();
    return File(fd);
}

Result<Beneath::Reached> Beneath::reach(const Path& rel) const {
    constexpr int kRead = O_RDONLY | O_NONBLOCK | O_NOCTTY;
    auto inside = open_at(rel, kRead);
    if (inside) return Reached{std::move(*inside), false};
    if (!leads_out(inside.error())) return std::unexpected(inside.error());
    const Path full = real_ / rel;
    auto c = c_path(full);
    if (!c) return std::unexpected(c.error());
    File file(use().open(*c, kRead | O_CLOEXEC, 0));
    if (!file.is_open()) return last_error();
    return Reached{std::move(file), true};
}

bool leads_out(const Error& error) {
    return error.code() == EXDEV;
}

}  // namespace ostrel_core::fs
