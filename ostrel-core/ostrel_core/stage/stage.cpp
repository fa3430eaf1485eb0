#include "ostrel_core/stage/stage.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/sys/meta.hpp"

namespace ostrel_core::stage {

using fs::calls;
using fs::Error;
using fs::ErrorKind;

namespace {

constexpr std::string_view kOwner = "owner";
constexpr std::string_view kNew = "new";
constexpr std::string_view kOld = "old";

std::unexpected<Error> last_error() {
    return std::unexpected(Error::os(errno));
}

// The path as a C string; a NUL byte inside gives an error instead of a shorter path.
fs::Result<const char*> cstr(const Path& path) {
    if (path.bytes().find('\0') != std::string::npos) {
        return std::unexpected(Error::own(ErrorKind::InvalidInput, "the path contains a NUL byte"));
    }
    return path.bytes().c_str();
}
// The pointer lives only as long as the path.
fs::Result<const char*> cstr(Path&& path) = delete;

void remove_file(const Path& path) {
    if (auto c = cstr(path)) (void)calls().unlink(*c);
}

// The canonical path of a symbolic link's final file.
fs::Result<Path> canonical(const Path& path) {
    auto c = cstr(path);
    if (!c) return std::unexpected(c.error());
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(*c, nullptr), &std::free);
    if (!resolved) return last_error();
    return Path(std::string(resolved.get()));
}

// Writes all of `bytes` and, when durable writes are on, flushes them to the disk: the stage's entries are
// what the recovery relies on after a power cut.
fs::Status write_durable(const fs::File& file, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = calls().write(file.fd(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return std::unexpected(Error::os(EIO));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (fs::durable() && calls().fsync(file.fd()) != 0) return last_error();
    return {};
}

// Whether "old" still holds what the caller expects.
bool confirmed(const Path& old, const Check& check) {
    auto text = fs::read_text(old);
    if (check) return text && check(*text);
    return text || text.error().kind() == ErrorKind::InvalidData;
}

// The names of a folder's entries ("." and ".." left out).
fs::Result<std::vector<std::string>> entry_names(const Path& folder) {
    auto c = cstr(folder);
    if (!c) return std::unexpected(c.error());
    int fd = calls().open(*c, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return last_error();
    fs::File dir(fd);
    alignas(struct dirent64) char buf[4096];
    std::vector<std::string> names;
    for (;;) {
        ssize_t n = calls().getdents(dir.fd(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return names;
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buf + at);
            std::string_view name(entry->d_name);
            if (name != "." && name != "..") names.emplace_back(name);
            at += entry->d_reclen;
        }
    }
}

// On a file system that cannot rename without replacing, a move links the file to its new name and then
// withdraws the old name into a folder ".qd-<pid>-<n>.out" as "retired" before removing it. A process that
// died in between leaves that folder in the stage folder, and the stage folder would then never be empty.
// The leftover is removed when it holds nothing, or only a retired file that still has another name (the
// moved file): removing that name loses no content. Anything else stays. Only the holder of the stage's lock
// calls this, so no move of another process is under way in the folder.
void clear_withdrawals(const Path& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (!name.starts_with(".qd-") || !name.ends_with(".out")) continue;
        const Path leftover = folder / name;
        auto c = cstr(leftover);
        struct stat st;
        if (!c || calls().lstat(*c, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        auto inside = entry_names(leftover);
        if (!inside || inside->size() > 1) continue;
        if (inside->size() == 1) {
            const Path retired = leftover / "retired";
            auto r = cstr(retired);
            if ((*inside)[0] != "retired" || !r || calls().lstat(*r, &st) != 0 || !S_ISREG(st.st_mode) ||
                st.st_nlink < 2 || calls().unlink(*r) != 0)
                continue;
        }
        (void)calls().rmdir(*c);
    }
}

Publish done(std::optional<Path> kept = std::nullopt) {
    return Publish{Publish::Done, std::move(kept), {}};
}
Publish clash(std::optional<Path> kept = std::nullopt) {
    return Publish{Publish::Clash, std::move(kept), {}};
}
Publish failed(const Error& error, std::optional<Path> kept = std::nullopt) {
    return Publish{Publish::Failed, std::move(kept), error.text()};
}

}  // namespace

fs::Result<Stage> Stage::make(const Path& target, std::string_view text, bool merge) {
    auto c = cstr(target);
    if (!c) return std::unexpected(c.error());

    Stage stage;
    stage.target_ = target;
    struct stat st;
    if (calls().lstat(*c, &st) == 0 && S_ISLNK(st.st_mode)) {
        auto real = canonical(target);
        if (!real) return std::unexpected(real.error());
        stage.target_ = std::move(*real);
    }
    std::string_view name = stage.target_.file_name();

    for (std::uint64_t n = 0;; ++n) {
        Path folder = stage.target_.parent() / folder_name(name, n);
        auto f = cstr(folder);
        if (!f) return std::unexpected(f.error());
        if (calls().mkdir(*f, 0700) == 0) {
            stage.folder_ = std::move(folder);
            stage.live_ = true;
            break;
        }
        if (errno != EEXIST) return last_error();
    }

    std::string record = owner_record(merge ? Kind::Merge : Kind::Save, name);
    const Path owner_file = stage.folder_ / kOwner;
    auto owner_path = cstr(owner_file);
    if (!owner_path) return std::unexpected(owner_path.error());
    int fd = calls().open(*owner_path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return last_error();
    fs::File owner(fd);
    // Without advisory locks (some network file systems) the save still goes ahead.
    (void)calls().flock(owner.fd(), LOCK_EX | LOCK_NB);
    if (auto w = write_durable(owner, record); !w) return std::unexpected(w.error());
    stage.owner_ = std::move(owner);

    if (auto w = put_entry(stage.folder_ / kNew, text); !w) return std::unexpected(w.error());
    return stage;
}

fs::Status put_entry(const Path& file, std::string_view bytes) {
    auto c = cstr(file);
    if (!c) return std::unexpected(c.error());
    int fd = calls().open(*c, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return last_error();
    fs::File entry(fd);
    if (auto w = write_durable(entry, bytes); !w) return w;
    return entry.close();
}

Stage::Stage(Stage&& other) noexcept
    : folder_(std::move(other.folder_)),
      target_(std::move(other.target_)),
      owner_(std::move(other.owner_)),
      live_(other.live_) {
    other.live_ = false;
}

Stage::~Stage() {
    if (!live_) return;
    remove_file(folder_ / kNew);
    (void)release(folder_, std::move(owner_));
}

Publish Stage::publish_with(const Check& check, bool missing_is_clash) {
    const Path staged = folder_ / kNew;
    const Path old = folder_ / kOld;

    // 1. The target must be a regular file this process may write.
    auto probe = fs::open_regular(target_, O_WRONLY, true);
    if (!probe) {
        const Error& e = probe.error();
        if (e.kind() != ErrorKind::NotFound) return failed(e);
        if (missing_is_clash) return clash();
        auto placed = fs::move_new(staged, target_);
        if (placed) return done();
        if (placed.error().kind() == ErrorKind::AlreadyExists) return clash();
        return failed(placed.error());
    }
    (void)probe->close();

    // 2. Move the target aside.
    auto t = cstr(target_);
    auto o = cstr(old);
    if (!t) return failed(t.error());
    if (!o) return failed(o.error());
    if (calls().rename(*t, *o) != 0) {
        int code = errno;
        if (code == ENOENT && missing_is_clash) return clash();
        return failed(Error::os(code));
    }

    // 3, 4. It must still hold what the caller expects, else it goes back.
    if (!confirmed(old, check)) return clash(put_back(old, target_));

    // 5. Permissions, access control list and extended attributes go over to the new file.
    sys::keep_meta(old, staged);

    // 6. Put the new text in place, never over a file created meanwhile.
    auto placed = fs::move_new(staged, target_);
    if (placed) {
        // The old file changed while it was aside: that version is nobody's yet, keep it.
        if (check && !confirmed(old, check)) return done(old);
        remove_file(old);
        return done();
    }
    if (placed.error().kind() == ErrorKind::AlreadyExists) {
        if (check && !confirmed(old, check)) return clash(old);
        remove_file(old);
        return clash();
    }
    return failed(placed.error(), put_back(old, target_));
}

bool release(const Path& folder, fs::File owner) {
    if (auto names = entry_names(folder); names && owner.is_open()) clear_withdrawals(folder, *names);
    owner = fs::File();  // closing frees the lock
    auto names = entry_names(folder);
    if (names && names->size() == 1) remove_file(folder / kOwner);
    auto c = cstr(folder);
    return c && calls().rmdir(*c) == 0;
}

std::optional<Path> put_back(const Path& from, const Path& to) {
    if (fs::move_new(from, to)) return std::nullopt;
    return from;
}

}  // namespace ostrel_core::stage
