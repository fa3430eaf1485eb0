#include "ostrel_git/repo/update.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_git/repo/access.hpp"
#include "ostrel_git/repo/cut_off.hpp"
#include "ostrel_git/repo/record_text.hpp"

namespace ostrel_git::repo {

namespace update_cpp {

using ostrel_core::paths::Path;
using record_text::hex_of;
using record_text::lock_line;
using record_text::number;

// Beside git's own state files; git itself never looks at them. One app's record is named "quondel-update-"
// and the app's mark; "quondel-update" alone is the one record all apps shared before.
constexpr std::string_view kRecord = "quondel-update";
constexpr std::string_view kNew = ".new";  // a record being written, not yet in place

constexpr std::string_view kUnmarked =
    "The merge could not note down what it is about to do ({}). Nothing was merged.";
constexpr std::string_view kAbortUnmarked =
    "The abort could not note down what it is about to do ({}). Nothing was changed.";
constexpr std::string_view kResolveUnmarked =
    "Marking the file resolved could not note down what it is about to do ({}). Nothing was changed.";
constexpr std::string_view kCommitUnmarked =
    "The commit could not note down what it is about to do ({}). Nothing was committed.";
constexpr std::string_view kSettingsUnmarked =
    "The change of the repository's settings could not note down what it is about to do ({}). Nothing was "
    "changed.";
constexpr std::string_view kRefsUnmarked =
    "Git's copies of the remote's branches could not be brought up to date: the app could not note down what "
    "it is about to do ({}).";

constexpr std::string_view kUnknownTitle = "A step of another version of the app was found.";
constexpr std::string_view kUnknown =
    "The file “{}” notes a step of a version of the app that this one cannot read. It is left as it is, for "
    "that version to finish or take back.";

constexpr std::string_view kOlderTitle = "A step of an older version of the app is under way.";
constexpr std::string_view kOlderRunning =
    "The file “{}” notes a step that an app of an older version is making now. It is left to that app to "
    "finish.";
constexpr std::string_view kOlderUnseen =
    "The file “{}” notes a step of an app of an older version, which may still be making it in a part of the "
    "system this app cannot see (another PID namespace). It is left as it is: the app settles it once it "
    "runs where every process is seen and that one has ended.";

constexpr std::string_view kLinkTitle = "The record of a step of the app is a link.";
constexpr std::string_view kLinked =
    "The file “{}” stands where the app keeps the record of a step, but it is a link, which the app does not "
    "settle. It is left as it is.";

std::string_view unmarked_of(WorkUpdate::Kind kind) {
    using K = WorkUpdate::Kind;
    switch (kind) {
        case K::Abort:
            return kAbortUnmarked;
        case K::Resolve:
            return kResolveUnmarked;
        case K::Commit:
        case K::Conclude:
            return kCommitUnmarked;
        case K::Settings:
            return kSettingsUnmarked;
        case K::Refs:
            return kRefsUnmarked;
        case K::Forward:
        case K::Conflicts:
            break;
    }
    return kUnmarked;
}

// The step record this thread writes in, or settles: the locks the thread takes are noted there.
thread_local StepRecord* noting = nullptr;

// A record's path as the user is shown it: from the work tree's folder.
std::string shown_of(git_repository* repo, const std::string& path) {
    std::string shown = path;
    if (const char* work = git_repository_workdir(repo); work != nullptr && shown.starts_with(work))
        shown.erase(0, std::string_view(work).size());
    return shown;
}

// A record this build cannot read, named; it is left as it is.
Settled unknown_record(git_repository* repo, const std::string& path) {
    const std::string shown = shown_of(repo, path);
    return Settled{std::string(ostrel_core::i18n::tr(kUnknownTitle)), ostrel_core::git::with(kUnknown, shown),
                   false, true};
}

// Whether the writer of a record of the one name all apps shared (a version that holds no lock of it, and
// tells a running writer by its process id and the moment it started) runs: seen in this PID namespace or one
// it holds, under the id the writer knew itself by (its own namespace's); or none such, but in a namespace
// this app cannot see.
enum class Older { Running, Unseen, Gone };

// The process id the process `pid` of this namespace has in its innermost namespace: the last of the ids its
// status lists.
long innermost_pid(const std::string& pid) {
    const ostrel_core::fs::Result<std::string> status =
        ostrel_core::fs::read_text(ostrel_core::paths::Path("/proc/" + pid + "/status"));
    if (!status) return 0;
    const std::size_t at = status->find("\nNSpid:");
    if (at == std::string::npos) return 0;
    std::string_view line = std::string_view(*status).substr(at + 8);
    line = line.substr(0, line.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    long id = 0;
    return number(line.substr(line.find_last_of(" \t") + 1), id) ? id : 0;
}

// The moment the file `path` was last written, in nanoseconds on the clock a process's start is told by
// (since the system started); none when it cannot be told.
std::optional<std::int64_t> written_since_boot(const std::string& path) {
    struct stat st;
    timespec real{}, boot{};
    if (ostrel_core::fs::calls().lstat(path.c_str(), &st) != 0 ||
        ::clock_gettime(CLOCK_REALTIME, &real) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return std::nullopt;
    const auto ns = [](std::int64_t s, std::int64_t n) { return s * 1'000'000'000 + n; };
    return ns(st.st_mtim.tv_sec, st.st_mtim.tv_nsec) -
           (ns(real.tv_sec, real.tv_nsec) - ns(boot.tv_sec, boot.tv_nsec));
}

// Whether a process whose id in its innermost PID namespace is `pid` is one `fits` takes, given its id here
// and its start (in clock ticks since the system started). Every process of this PID namespace is looked at.
template <class Fits>
bool running_as(long pid, Fits fits) {
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) return false;
    bool found = false;
    while (!found) {
        const dirent* e = ::readdir(dir);
        if (e == nullptr) break;
        const std::string name = e->d_name;
        long id = 0;
        if (!number(std::string_view(name), id) || innermost_pid(name) != pid) continue;
        found = fits(id, started_at(id));
    }
    ::closedir(dir);
    return found;
}

// The record's first form notes its writer by the process id alone. A process that now has that id (in its
// innermost namespace) and started before the record was last written may be the writer: it had the id then,
// and an id names one process at a time. One that started after cannot be; nor can this app, which never
// writes that form. Where none is seen the step is taken as cut off, as that form always was.
Older first_form_writer(const WorkUpdate& u, const std::string& record) {
    if (u.pid <= 0) return Older::Gone;
    const std::optional<std::int64_t> written = written_since_boot(record);
    const long tick = ::sysconf(_SC_CLK_TCK);
    if (!written || tick <= 0) return Older::Gone;
    // The wall clock may have been set a little since the record was written.
    constexpr std::int64_t kSlack = 1'000'000'000;
    const bool before = running_as(u.pid, [&](long id, std::uint64_t start) {
        return id != ::getpid() && start != 0 &&
               static_cast<std::int64_t>(start) * (1'000'000'000 / tick) <= *written + kSlack;
    });
    return before ? Older::Running : Older::Gone;
}

Older older_writer(const WorkUpdate& u, const std::string& record) {
    if (u.start == 0) return first_form_writer(u, record);
    if (started_at(u.pid) == u.start) return Older::Running;
    if (running_as(u.pid, [&](long, std::uint64_t start) { return start == u.start; })) return Older::Running;
    // Only from the system's first PID namespace is every process seen.
    char link[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    constexpr std::string_view kFirstNamespace = "pid:[4026531836]";
    return n > 0 && std::string_view(link, static_cast<std::size_t>(n)) == kFirstNamespace ? Older::Gone
                                                                                           : Older::Unseen;
}

// A record of an older version's step whose writer runs, or may: left to it, and named.
Settled older_record(git_repository* repo, const std::string& path, Older writer) {
    const std::string shown = shown_of(repo, path);
    return Settled{std::string(ostrel_core::i18n::tr(kOlderTitle)),
                   ostrel_core::git::with(writer == Older::Running ? kOlderRunning : kOlderUnseen, shown),
                   false, true};
}

// A record that is a link, left as it is and named, with each lock the step it notes (read through the link)
// still holds: those are the step's own, not another program's.
Settled linked_record(git_repository* repo, const std::string& path) {
    const std::string shown = shown_of(repo, path);
    Settled s{std::string(ostrel_core::i18n::tr(kLinkTitle)), ostrel_core::git::with(kLinked, shown), false,
              true};
    for (const HeldLock& l : locks_of_linked(path)) s.body += " " + linked_lock(repo, l.path, path).text();
    return s;
}

// The whole text of an open file; none when it cannot be read.
std::optional<std::string> text_of(int fd) {
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
        const ssize_t n = ostrel_core::fs::calls().pread(fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) return out;
        out.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

// Opens the record at `path` when no writer holds it: the lock of its file is taken (and kept while the
// record is open), and the name still names that file (a reading that settled it may have removed it).
std::optional<int> unheld(const std::string& path) {
    auto& c = ostrel_core::fs::calls();
    const int fd = c.open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd < 0) return std::nullopt;
    struct stat open_st, named_st;
    if (c.flock(fd, LOCK_EX | LOCK_NB) != 0 || c.fstat(fd, &open_st) != 0 ||
        c.lstat(path.c_str(), &named_st) != 0 || open_st.st_dev != named_st.st_dev ||
        open_st.st_ino != named_st.st_ino || !S_ISREG(open_st.st_mode)) {
        (void)c.close(fd);
        return std::nullopt;
    }
    return fd;
}

}  // namespace update_cpp

std::vector<HeldLock> locks_of_linked(const std::string& record) {
    struct stat st;
    if (::lstat(record.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    // Read only, and only a regular file of a record's size: the link is never written through.
    const int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size < (1 << 20))
        text = update_cpp::text_of(fd);
    (void)::close(fd);
    if (!text) return {};
    const std::optional<WorkUpdate> u = update_in(*text);
    if (!u) return {};
    std::vector<HeldLock> out;
    for (const HeldLock& l : u->locks)
        if (still_held(l)) out.push_back(l);
    return out;
}

std::optional<std::string> linked_record_of(git_repository* repo, const std::string& lock) {
    const std::string git = git_repository_path(repo);
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(git.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            if (is_record_name(e->d_name)) names.emplace_back(e->d_name);
        }
        ::closedir(dir);
    }
    std::ranges::sort(names);
    for (const std::string& name : names) {
        for (const HeldLock& l : locks_of_linked(git + name))
            if (l.path == lock) return git + name;
    }
    return std::nullopt;
}

std::string own_mark() {
    // The process id and a random number drawn once: two apps never share a mark, not even two of one id in
    // two PID namespaces.
    static const std::uint64_t drawn = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    constexpr char digits[] = "0123456789abcdef";
    std::string out = std::to_string(::getpid()) + "-";
    for (int shift = 60; shift >= 0; shift -= 4) out += digits[(drawn >> shift) & 15];
    return out;
}

std::string mark_of(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::string prefix = std::string(update_cpp::kRecord) + "-";
    return name.starts_with(prefix) ? std::string(name.substr(prefix.size())) : std::string();
}

std::uint64_t started_at(long pid) {
    // The 22nd field of /proc/<pid>/stat; the second, the name, may hold blanks and ")" itself.
    ostrel_core::fs::Result<std::string> stat =
        ostrel_core::fs::read_text(ostrel_core::paths::Path("/proc/" + std::to_string(pid) + "/stat"));
    if (!stat) return 0;
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) return 0;
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    for (int field = 3; field <= 22; ++field) {
        const std::size_t begin = rest.find_first_not_of(' ');
        if (begin == std::string_view::npos) return 0;
        rest.remove_prefix(begin);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (field == 22) {
            std::uint64_t value = 0;
            return update_cpp::number(rest.substr(0, end), value) ? value : 0;
        }
        rest.remove_prefix(end);
    }
    return 0;
}

bool is_record_name(std::string_view name) {
    using update_cpp::kRecord;
    if (!name.starts_with(kRecord)) return false;
    name.remove_prefix(kRecord.size());
    if (name.empty()) return true;
    return name.size() > 1 && name[0] == '-' && std::ranges::all_of(name.substr(1), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == '-';
           });
}

std::optional<HeldLock> file_identity(const std::string& path) {
    struct statx sx {};
    if (ostrel_core::fs::calls().statx(path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                                       &sx) == 0) {
        HeldLock l{path, makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino, 0};
        if ((sx.stx_mask & STATX_BTIME) != 0)
            l.born = static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1'000'000'000u + sx.stx_btime.tv_nsec;
        if ((sx.stx_mask & STATX_CTIME) != 0)
            l.changed =
                static_cast<std::uint64_t>(sx.stx_ctime.tv_sec) * 1'000'000'000u + sx.stx_ctime.tv_nsec;
        return l;
    }
    struct stat st;
    if (ostrel_core::fs::calls().lstat(path.c_str(), &st) != 0) return std::nullopt;
    return HeldLock{path, st.st_dev, st.st_ino, 0,
                    static_cast<std::uint64_t>(st.st_ctim.tv_sec) * 1'000'000'000u +
                        static_cast<std::uint64_t>(st.st_ctim.tv_nsec)};
}

bool still_held(const HeldLock& noted) {
    const std::optional<HeldLock> now = file_identity(noted.path);
    if (!now || now->dev != noted.dev || now->ino != noted.ino) return false;
    if (!noted.pin.empty()) {
        // The pin keeps the inode taken: no other file can have it while the pin is there.
        const std::optional<HeldLock> pin = file_identity(noted.pin);
        return pin && pin->dev == noted.dev && pin->ino == noted.ino;
    }
    // An inode is used again once its file is gone: only the moments it was made and last changed tell a new
    // file from the one the step noted.
    if (noted.born == 0 && noted.changed == 0) return false;
    return (noted.born == 0 || now->born == noted.born) &&
           (noted.changed == 0 || now->changed == noted.changed);
}

void holding_pinned(const std::string& lock, const std::string& pin) {
    if (update_cpp::noting == nullptr) return;
    if (std::optional<HeldLock> held = file_identity(pin)) {
        held->path = lock;
        held->pin = pin;
        (void)update_cpp::noting->add(update_cpp::lock_line(*held));
    }
}

void holding(const std::string& lock) {
    if (update_cpp::noting == nullptr) return;
    if (std::optional<HeldLock> held = file_identity(lock))
        (void)update_cpp::noting->add(update_cpp::lock_line(*held));
}

void released(const std::string& lock) {
    if (update_cpp::noting != nullptr) (void)update_cpp::noting->add("free " + update_cpp::hex_of(lock));
}

StepRecord::StepRecord(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

StepRecord::StepRecord(StepRecord&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

StepRecord::~StepRecord() {
    if (fd_ >= 0) (void)ostrel_core::fs::calls().close(fd_);
}

bool StepRecord::add(std::string_view line) {
    // One write of a whole line: the line is there whole or not at all. Not one of the changes the app counts
    // as steps of its own: it is part of taking git's lock, as git's own writes are.
    const std::string text = std::string(line) + "\n";
    const ssize_t n = ::write(fd_, text.data(), text.size());
    return n == static_cast<ssize_t>(text.size()) && ::fsync(fd_) == 0;
}

void StepRecord::remove() {
    if (!path_.empty()) (void)ostrel_core::fs::calls().unlink(path_.c_str());
    path_.clear();
}

Marking::Marking(git_repository* repo, WorkUpdate update) {
    using namespace update_cpp;
    update.pid = ::getpid();
    update.start = started_at(update.pid);
    const std::string path = std::string(git_repository_path(repo)) + std::string(kRecord) + "-" + own_mark();
    const std::string fresh = path + std::string(kNew);
    auto& c = ostrel_core::fs::calls();
    const auto failed = [&](int code) {
        problem = Problem{Problem::Message{
            ostrel_core::git::with(unmarked_of(update.kind), ostrel_core::errors::Error::os(code).text())}};
    };
    // Written aside and locked, then renamed into place: a reader never sees it unlocked or half written.
    const int fd = c.open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        failed(errno);
        return;
    }
    StepRecord held(fresh, fd);
    const std::string text = record_of(update);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = c.write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int code = n < 0 ? errno : EIO;
            held.remove();
            failed(code);
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::flock(fd, LOCK_EX) != 0 || c.fsync(fd) != 0 || c.rename(fresh.c_str(), path.c_str()) != 0) {
        const int code = errno;
        held.remove();
        failed(code);
        return;
    }
    held.release();
    record.emplace(path, fd);
    outer_ = noting;
    noting = &*record;
}

Marking::~Marking() {
    if (!record) return;
    update_cpp::noting = outer_;
    record->remove();
}

std::optional<Settled> settle_update(git_repository* repo) {
    using namespace update_cpp;
    const std::string git = git_repository_path(repo);
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(git.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            if (name.starts_with(kRecord)) names.emplace_back(name);
        }
        ::closedir(dir);
    }
    std::ranges::sort(names);
    for (const std::string& name : names) {
        const std::string path = git + name;
        if (name.ends_with(kNew) &&
            is_record_name(std::string_view(name).substr(0, name.size() - kNew.size()))) {
            // A record its writer never put in place (it ended before): nothing was changed under it.
            if (const std::optional<int> fd = unheld(path)) {
                StepRecord(path, *fd).remove();
            }
            continue;
        }
        if (!is_record_name(name)) continue;
        struct stat st;
        if (ostrel_core::fs::calls().lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return linked_record(repo, path);
        const std::optional<int> fd = unheld(path);
        if (!fd) continue;  // its writer runs: its step is its own to end
        StepRecord record(path, *fd);
        const std::optional<std::string> text = text_of(*fd);
        if (!text) continue;
        const std::optional<WorkUpdate> u = update_in(*text);
        if (!u) {
            // A record cut short names nothing that could be settled. A whole one this build cannot read is a
            // step of another version of the app: left to it, and named.
            if (!text->empty() && text->ends_with('\n')) return unknown_record(repo, path);
            record.remove();
            continue;
        }
        // The one record all apps shared was written by versions that tell a running writer by its process
        // alone: while that very process runs (its start tells it from a process given its id since; in the
        // first form, which notes no start, the moment the record was written does), in any PID namespace,
        // the step is its own; it is named, and so is one whose writer may run unseen.
        if (name == kRecord) {
            if (const Older writer = older_writer(*u, path); writer != Older::Gone)
                return older_record(repo, path, writer);
        }
        StepRecord* const outer = noting;
        noting = &record;
        std::optional<Settled> settled = settle_cut_off(repo, *u, record);
        noting = outer;
        if (settled) return settled;
    }
    return std::nullopt;
}

}  // namespace ostrel_git::repo
