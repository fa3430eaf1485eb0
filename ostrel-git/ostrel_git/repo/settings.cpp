#include "ostrel_git/repo/settings.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_git/repo/own_lock.hpp"
#include "ostrel_git/repo/update.hpp"

namespace ostrel_git::repo {

namespace settings_cpp {

Problem settings_failed(int code) {
    return Problem{Problem::Message{ostrel_core::errors::Error::os(code).text()}};
}

// The whole of the file at `path` ("" where there is none); the errno of a failure, else 0.
int read_whole(const std::string& path, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : errno;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int code = errno;
            (void)::close(fd);
            return code;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    (void)::close(fd);
    return 0;
}

// `bytes` as the new file at `path`; the errno of a failure, else 0.
int write_whole(const std::string& path, std::string_view bytes) {
    (void)::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            (void)::close(fd);
            return code;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace settings_cpp

std::optional<Problem> write_settings(git_repository* repo, std::string_view purpose,
                                      const std::vector<std::pair<std::string, std::string>>& settings) {
    using namespace settings_cpp;
    if (std::optional<Problem> locked = settings_unlocked(repo)) return locked;
    WorkUpdate step;
    step.kind = WorkUpdate::Kind::Settings;
    step.log = std::string(purpose);
    step.settings = settings;
    const Marking marking(repo, std::move(step));
    if (marking.problem) return marking.problem;
    const std::string file = std::string(git_repository_commondir(repo)) + "config";
    const std::string lock = file + ".lock";
    const std::string aside = file + ".quondel-" + own_mark();
    // git's lock of the file is taken by the step itself (`OwnLock`, its pin beside the file). libgit2
    // writes every key into a copy of the file under a name of the step's own; the copy's bytes go into the
    // lock, which is renamed into place once: a second key's failure, or a kill, leaves none of them written.
    OwnLock held;
    if (const int code = held.take(lock, aside + ".held"); code != 0) {
        if (code == EEXIST) return settings_unlocked(repo).value_or(locked_by_other(repo, lock));
        return settings_failed(code);
    }
    struct Aside {
        const std::string& path;
        ~Aside() {
            (void)::unlink(path.c_str());
            (void)::unlink((path + ".lock").c_str());
        }
    } const gone{aside};
    std::string bytes;
    if (const int code = read_whole(file, bytes); code != 0) return settings_failed(code);
    if (const int code = write_whole(aside, bytes); code != 0) return settings_failed(code);
    {
        git_config* raw = nullptr;
        if (int rc = git_config_open_ondisk(&raw, aside.c_str()); rc < 0) return told(lib::last(rc));
        const lib::Config copy(raw);
        for (const auto& [key, value] : settings) {
            if (int rc = git_config_set_string(copy.get(), key.c_str(), value.c_str()); rc < 0)
                return told(lib::last(rc));
        }
    }
    if (const int code = read_whole(aside, bytes); code != 0) return settings_failed(code);
    hooks::reach(hooks::At::WritingSettings);
    if (const int code = held.put(bytes, file); code != 0) return settings_failed(code);
    hooks::reach(hooks::At::WroteSettings);
    return std::nullopt;
}

}  // namespace ostrel_git::repo
