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
#include "ostrel_core/stage/turn.hpp"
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
fs::Result<Path> link_target(const Path& path) {
    auto c = cstr(path);
    if (!c) return std::unexpected(c.error());
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(*c, nullptr), &std::free);
    if (!resolved) return last_error();
    return Path(std::string(resolved.get()));
}

// Writes all of `bytes` and, when durable writes are on and `flush` is set, flushes them to the disk: the
// stage's entries are what the recovery relies on after a power cut.
fs::Status write_durable(const fs::File& file, std::string_view bytes, bool flush = true) {
    while (!bytes.empty()) {
        ssize_t n = calls().write(file.fd(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (n == 0) return std::unexpected(Error::os(EIO));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (flush && fs::durable() && calls().fsync(file.fd()) != 0) return last_error();
    return {};
}

// Whether "old" still holds what the caller expects.
bool confirmed(const Path& old, const Check& check) {
    if (check) return check.passes(old);
    auto text = fs::read_text(old);
    return text || text.error().kind() == ErrorKind::InvalidData;
}

// Whether a name is there at all (a file gone, or its folder, is not).
bool present(const Path& path) {
    auto c = cstr(path);
    struct stat st;
    return c && (calls().lstat(*c, &st) == 0 || (errno != ENOENT && errno != ENOTDIR));
}

// Whether the file set aside once the new text is in place holds a version nobody expected, to be kept.
// One gone meanwhile (another program removed the note's folder right after the save) holds none.
bool unexpected_aside(const Path& old, const Check& check) {
    return check && !confirmed(old, check) && present(old);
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
// calls this, so no move of another process is under way in the folder. True when it found one to look at.
bool clear_withdrawals(const Path& folder, const std::vector<std::string>& names) {
    bool found = false;
    for (const std::string& name : names) {
        if (!name.starts_with(".qd-") || !name.ends_with(".out")) continue;
        const Path leftover = folder / name;
        auto c = cstr(leftover);
        struct stat st;
        if (!c || calls().lstat(*c, &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        found = true;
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
    return found;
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

bool Check::passes(const Path& path) const {
    if (known_) {
        auto which = fs::equal_to_one(path, *known_);
        return which && which->has_value();
    }
    auto text = fs::read_text(path);
    return text && (!test_ || test_(*text));
}

fs::Result<Stage> Stage::make(const Path& target, std::string_view text, bool merge, Links links) {
    auto c = cstr(target);
    if (!c) return std::unexpected(c.error());

    Stage stage;
    stage.target_ = target;
    struct stat st;
    if (links != Links::Beside && calls().lstat(*c, &st) == 0 && S_ISLNK(st.st_mode)) {
        if (links == Links::Refuse) return std::unexpected(fs::Error::os(ELOOP));
        auto real = link_target(target);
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

    std::string record = owner_record(merge ? Kind::Merge : Kind::Save, name, text);
    const Path owner_file = stage.folder_ / kOwner;
    auto owner_path = cstr(owner_file);
    if (!owner_path) return std::unexpected(owner_path.error());
    int fd = calls().open(*owner_path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return last_error();
    fs::File owner(fd);
    // Without advisory locks (some network file systems) the save still goes ahead.
    (void)calls().flock(owner.fd(), LOCK_EX | LOCK_NB);
    // A save's record goes to the disk with "new" or later: a power cut before that leaves it empty, and
    // the folder's name then tells the recovery the target (`claim`). A merge's record says more than the
    // name can (the kind), and so does a save's whose folder name cannot give the file name (bytes that
    // are not UTF-8, a cut name): those are flushed before anything else is written.
    const bool flush = merge || !name_of_folder(stage.folder_.file_name());
    if (auto w = write_durable(owner, record, flush); !w) return std::unexpected(w.error());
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

    // Another instance publishing in this folder finishes first: in the middle of its publish the target
    // is aside, and would look deleted.
    auto turn = Turn::take(target_.parent());
    if (!turn) return failed(turn.error());

    // 1. The target must be a regular file this process may write.
    auto probe = fs::open_regular(target_, O_WRONLY, true);
    if (!probe) {
        const Error& e = probe.error();
        if (e.kind() != ErrorKind::NotFound) return failed(e);
        // A program that saves without taking turns may have the target aside in its own live stage.
        if (missing_is_clash || aside_elsewhere(target_, folder_)) return clash();
        auto placed = fs::move_new(staged, target_);
        if (placed) return done();
        if (placed.error().kind() == ErrorKind::AlreadyExists) return clash();
        return failed(placed.error());
    }
    (void)probe->close();

    auto t = cstr(target_);
    auto o = cstr(old);
    if (!t) return failed(t.error());
    if (!o) return failed(o.error());

    // Where the file system can swap two names in one step, the target is never absent.
    if (auto swapped = publish_by_swap(check, *t, *o)) return std::move(*swapped);

    // 2. Move the target aside.
    if (calls().rename(*t, *o) != 0) {
        int code = errno;
        // The target vanished since step 1: someone else's doing, never a reason to create it.
        if (code == ENOENT) return clash();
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
        if (unexpected_aside(old, check)) return done(old);
        remove_file(old);
        return done();
    }
    if (placed.error().kind() == ErrorKind::AlreadyExists) {
        if (unexpected_aside(old, check)) return clash(old);
        remove_file(old);
        return clash();
    }
    return failed(placed.error(), put_back(old, target_));
}

std::optional<Publish> Stage::publish_by_swap(const Check& check, const char* t, const char* o) {
    const Path staged = folder_ / kNew;
    const Path old = folder_ / kOld;

    // "old" becomes a second name of the target, so that the text checked is the one swapped out.
    if (calls().link(t, o) != 0) {
        // Vanished since step 1; any other refusal (no hard links here) leaves it to the moves.
        if (errno == ENOENT) return clash();
        return std::nullopt;
    }
    if (!confirmed(old, check)) {
        remove_file(old);
        return clash();
    }
    sys::keep_meta(old, staged);
    // Held open to tell afterwards which file the swap brought where.
    auto mine = fs::open_regular(staged, O_RDONLY, false);
    if (!mine) {
        remove_file(old);
        return failed(mine.error());
    }

    if (auto swapped = fs::swap_names(staged, target_); !swapped) {
        const int code = swapped.error().code();
        remove_file(old);
        if (code == ENOENT) return clash();
        if (code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EPERM) return std::nullopt;
        return failed(swapped.error());
    }

    // "new" now names what was at the target: the file "old" names, unless another program put a file in
    // the target's place since the link. With the stage gone (another program removed the note's folder
    // right after the swap) the new text went in and there is nothing left to keep or put back.
    if (fs::same_file(staged, old) || !present(staged)) {
        remove_file(staged);
        // The old file changed after it was checked: that version is nobody's yet, keep it.
        if (unexpected_aside(old, check)) return done(old);
        remove_file(old);
        return done();
    }
    // The other program's file goes back to its place; whatever cannot be put back is kept.
    const bool back = fs::swap_names(staged, target_).has_value();
    const bool old_known = !unexpected_aside(old, check);
    if (old_known) remove_file(old);
    if (!back) return present(staged) ? done(staged) : done();
    auto ours = fs::is_open_file(*mine, staged);
    if (ours && *ours) return old_known ? clash() : clash(old);
    return clash(staged);
}

bool release(const Path& folder, fs::File owner) {
    auto names = entry_names(folder);
    // Listed again only when a withdrawal leftover was there to clear.
    if (names && owner.is_open() && clear_withdrawals(folder, *names)) names = entry_names(folder);
    owner = fs::File();  // closing frees the lock
    if (names && names->size() == 1) remove_file(folder / kOwner);
    auto c = cstr(folder);
    return c && calls().rmdir(*c) == 0;
}

bool clear_empty(const Path& folder) {
    auto c = cstr(folder);
    struct stat st;
    if (!c || !fs::stage_number(folder.file_name()) || calls().lstat(*c, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    auto names = entry_names(folder);
    if (!names || names->size() > 1) return false;
    if (names->size() == 1) {
        if ((*names)[0] != kOwner) return false;
        const Path owner_file = folder / kOwner;
        auto o = cstr(owner_file);
        if (!o) return false;
        int fd = calls().open(*o, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
        if (fd < 0) return false;
        fs::File owner(fd);
        if (calls().fstat(owner.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        // Only a record this system began to write (empty, or starting as every version does): a
        // stranger's file of that name stays.
        constexpr std::string_view kRecordStart = "quondel stage ";
        std::string start(kRecordStart.size(), '\0');
        ssize_t n = calls().pread(owner.fd(), start.data(), start.size(), 0);
        if (n < 0) return false;
        start.resize(static_cast<std::size_t>(n));
        if (!kRecordStart.starts_with(start)) return false;
        // A live stage holds its lock from the moment its owner record exists.
        if (calls().flock(owner.fd(), LOCK_EX | LOCK_NB) != 0) return false;
        if (calls().unlink(*o) != 0) return false;
    }
    return calls().rmdir(*c) == 0;
}

std::optional<Path> put_back(const Path& from, const Path& to) {
    if (fs::move_new(from, to)) return std::nullopt;
    return from;
}

}  // namespace ostrel_core::stage
