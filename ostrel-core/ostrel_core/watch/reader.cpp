#include "ostrel_core/watch/reader.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrel_core/sys/parallel.hpp"

namespace ostrel_core::watch {

namespace {

// Never IN_ACCESS or IN_OPEN: reads are of no interest. IN_EXCL_UNLINK keeps files unlinked while open
// (a writer's temporary file) from reporting further.
constexpr std::uint32_t watch_mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_EXCL_UNLINK | IN_ONLYDIR | IN_DONT_FOLLOW;

errors::Error os_error(int code) {
    if (code == ENOSPC)
        return errors::Error::os(
            code, "the system's limit of watched folders is reached (fs.inotify.max_user_watches)");
    if (code == EMFILE)
        return errors::Error::os(
            code, "the system's limit of folder watchers is reached (fs.inotify.max_user_instances)");
    return errors::Error::os(code, std::strerror(code));
}

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

struct Reader::State {
    Fd inotify;
    Fd stop;
    Path root;
    Sink sink;
    std::vector<std::string> unwatched;  // names of folders right inside `root` left out
    int root_wd = -1;
    std::unordered_map<int, Path> folders;  // watch descriptor -> absolute folder path (reader thread only)
    std::thread thread;
    pid_t owner = ::getpid();  // the process whose thread reads

    // Watches `top` and every folder below it (symbolic links are not followed). An error text for the
    // first folder that could not be watched for a reason other than its going away or being closed to us.
    // The watched folder's own tree (`is_root`) is shared between a few threads by the folders right inside
    // it: opening a large vault lists all its folders here before the scan lists them again.
    std::optional<errors::Error> add_tree(const Path& top, bool is_root = false) {
        std::vector<Path> inside;
        std::vector<Path> todo{top};
        Added added;
        std::optional<errors::Error> failure =
            add_below(todo, is_root ? &top : nullptr, added, nullptr, is_root ? &inside : nullptr);
        for (auto& [wd, dir] : added) folders.insert_or_assign(wd, std::move(dir));
        if (failure || inside.empty()) return failure;
        std::vector<Added> each(inside.size());
        std::vector<std::optional<errors::Error>> failures(inside.size());
        std::atomic<bool> out{false};
        sys::for_each_index(inside.size(), sys::cores(), [&](std::size_t i) {
            std::vector<Path> below{std::move(inside[i])};
            failures[i] = add_below(below, nullptr, each[i], &out, nullptr);
        });
        for (std::size_t i = 0; i < each.size(); ++i) {
            for (auto& [wd, dir] : each[i]) folders.insert_or_assign(wd, std::move(dir));
            if (failures[i] && !failure) failure = std::move(failures[i]);
        }
        return failure;
    }

    using Added = std::vector<std::pair<int, Path>>;

    // Watches the folders of `todo` and every folder below them, into `added`. `watched`: the watched
    // folder (its watch follows a link, and its failure is the watch's); `out`: set when the system's
    // watches ran out, here or on another thread, which ends the walk; `inside`: where the folders right
    // inside `watched` go instead of being walked here.
    std::optional<errors::Error> add_below(std::vector<Path>& todo, const Path* watched, Added& added,
                                           std::atomic<bool>* out, std::vector<Path>* inside) const {
        while (!todo.empty()) {
            if (out != nullptr && out->load(std::memory_order_relaxed)) return std::nullopt;
            Path dir = std::move(todo.back());
            todo.pop_back();
            if (left_out(dir)) continue;
            // The watched folder itself may be reached through a link; nothing below it is followed.
            const bool is_root = watched != nullptr && dir.bytes() == watched->bytes();
            std::uint32_t mask = is_root ? watch_mask & ~IN_DONT_FOLLOW : watch_mask;
            int wd = ::inotify_add_watch(inotify.get(), dir.bytes().c_str(), mask);
            if (wd < 0) {
                int code = errno;
                // Out of watches: nothing further can be watched; the rest is left to rescans.
                if (code == ENOSPC || code == ENOMEM) {
                    if (out != nullptr) out->store(true, std::memory_order_relaxed);
                    return os_error(code);
                }
                // Below the top a folder that went away or is closed to us is passed over (the scan
                // reports folders it cannot read).
                if (is_root) return os_error(code);
                continue;
            }
            added.emplace_back(wd, dir);
            DIR* d = ::opendir(dir.bytes().c_str());
            if (d == nullptr) continue;
            while (dirent* e = ::readdir(d)) {
                std::string_view name = e->d_name;
                if (name == "." || name == "..") continue;
                bool is_dir = e->d_type == DT_DIR;
                if (e->d_type == DT_UNKNOWN) {
                    struct stat st;
                    is_dir = ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISDIR(st.st_mode);
                }
                if (is_dir) (is_root && inside != nullptr ? *inside : todo).push_back(dir / name);
            }
            ::closedir(d);
        }
        return std::nullopt;
    }

    bool left_out(const Path& dir) const {
        return !unwatched.empty() && dir.has_parent() && dir.parent().bytes() == root.bytes() &&
               std::ranges::find(unwatched, dir.file_name()) != unwatched.end();
    }

    // Stops watching `top` and every folder below it.
    void drop_tree(const Path& top) {
        for (auto it = folders.begin(); it != folders.end();) {
            if (it->second.starts_with(top) && it->first != root_wd) {
                ::inotify_rm_watch(inotify.get(), it->first);
                it = folders.erase(it);
            } else {
                ++it;
            }
        }
    }

    void run() {
        alignas(inotify_event) char buf[64 * 1024];
        pollfd fds[2] = {{inotify.get(), POLLIN, 0}, {stop.get(), POLLIN, 0}};
        for (;;) {
            int n = ::poll(fds, 2, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                sink(std::unexpected(os_error(errno)));
                return;
            }
            if (fds[1].revents != 0) return;
            ssize_t got = ::read(inotify.get(), buf, sizeof buf);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                sink(std::unexpected(os_error(errno)));
                return;
            }
            handle(buf, static_cast<std::size_t>(got));
        }
    }

    void handle(const char* buf, std::size_t size) {
        Event changed;
        bool lost = false;
        std::optional<errors::Error> failure;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= size;) {
            inotify_event ev;
            std::memcpy(&ev, buf + at, sizeof ev);
            const char* name_at = buf + at + sizeof(inotify_event);
            at += sizeof(inotify_event) + ev.len;
            if (ev.mask & IN_Q_OVERFLOW) {
                lost = true;
                continue;
            }
            auto it = folders.find(ev.wd);
            if (it == folders.end()) continue;  // a folder dropped meanwhile
            if (ev.mask & IN_IGNORED) {
                if (ev.wd == root_wd) lost = true;
                folders.erase(it);
                continue;
            }
            if (ev.mask & IN_UNMOUNT) {
                lost = true;
                continue;
            }
            if (ev.len == 0) {
                // An event of a watched folder itself. Only the watched folder's own going away is
                // reported (as the folder, which the taker reads as lost track); a sub-folder's going is
                // reported by its parent under its name.
                if ((ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && ev.wd == root_wd)
                    changed.paths.push_back(root);
                continue;
            }
            Path p = it->second / std::string_view(name_at, ::strnlen(name_at, ev.len));
            if (ev.mask & IN_ISDIR) {
                if (ev.mask & IN_MOVED_FROM) drop_tree(p);
                if (ev.mask & (IN_CREATE | IN_MOVED_TO)) {
                    if (auto f = add_tree(p); f && !failure) {
                        failure = std::move(f);
                    }
                }
            }
            // A file written in many pieces reports each piece: keep one.
            if (changed.paths.empty() || changed.paths.back().bytes() != p.bytes())
                changed.paths.push_back(std::move(p));
        }
        if (failure) sink(std::unexpected(std::move(*failure)));
        if (lost) sink(Event{false, true, {}});
        if (!changed.paths.empty()) sink(changed);
    }
};

Reader::Reader(std::unique_ptr<State> state) : state_(std::move(state)) {}

errors::Result<std::unique_ptr<Reader>> Reader::start(const Path& folder, Sink sink,
                                                      std::vector<std::string> unwatched) {
    auto state = std::make_unique<State>();
    state->inotify = Fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (state->inotify.get() < 0) return std::unexpected(os_error(errno));
    state->stop = Fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (state->stop.get() < 0) return std::unexpected(os_error(errno));
    state->root = folder;
    state->sink = std::move(sink);
    state->unwatched = std::move(unwatched);
    struct stat st;
    if (::stat(folder.bytes().c_str(), &st) != 0) return std::unexpected(os_error(errno));
    if (!S_ISDIR(st.st_mode)) return std::unexpected(os_error(ENOTDIR));
    if (auto failure = state->add_tree(folder, true)) return std::unexpected(std::move(*failure));
    for (const auto& [wd, p] : state->folders) {
        if (p.bytes() == folder.bytes()) state->root_wd = wd;
    }
    State* s = state.get();
    try {
        state->thread = std::thread([s] { s->run(); });
    } catch (const std::system_error& e) {
        return std::unexpected(os_error(e.code().value()));  // no thread to be had (a process limit)
    }
    return std::unique_ptr<Reader>(new Reader(std::move(state)));
}

Reader::~Reader() {
    // In a forked child the reading thread does not exist: there is nothing to stop or join, and the state
    // it would have used is left as it is.
    if (::getpid() != state_->owner) {
        (void)state_.release();
        return;
    }
    std::uint64_t one = 1;
    // The eventfd cannot be full after one write; a failed write would leave the thread blocked, so it
    // is retried on an interruption.
    while (::write(state_->stop.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    state_->thread.join();
}

}  // namespace ostrel_core::watch
