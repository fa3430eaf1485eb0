#include "quondel_tui/faults.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_git/repo/hooks.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/term/session.hpp"

namespace quondel_tui {
namespace {

namespace fs = ostrel_core::fs;

int refuse_open(const char* path, int flags, mode_t mode) {
    if ((flags & (O_CREAT | O_WRONLY | O_RDWR)) != 0) {
        errno = ENOSPC;
        return -1;
    }
    return fs::real_calls().open(path, flags, mode);
}
ssize_t refuse_write(int, const void*, size_t) {
    errno = ENOSPC;
    return -1;
}
int refuse_rename(const char*, const char*) {
    errno = ENOSPC;
    return -1;
}
int refuse_mkdir(const char*, mode_t) {
    errno = ENOSPC;
    return -1;
}

// The vault folder that `read_only_vault` guards (with a slash at its end).
std::string& guarded_folder() {
    static std::string folder;
    return folder;
}
// The same, its real path.
std::string& guarded_real() {
    static std::string folder;
    return folder;
}
// The vault stages its saves in a folder it holds open, named through that handle: the path it stands for,
// with that folder's real path in place of the handle (a path named otherwise as it is; empty when the
// handle's folder cannot be told).
std::string held_path(const char* path) {
    const std::string_view p(path);
    constexpr std::string_view held = "/proc/self/fd/";
    if (!p.starts_with(held)) return std::string(p);
    const std::size_t end = p.find('/', held.size());
    const std::string link(p.substr(0, end));
    char real[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), real, sizeof real - 1);
    if (n <= 0) return std::string();
    std::string full(real, static_cast<std::size_t>(n));
    if (end != std::string_view::npos) full += p.substr(end);
    return full;
}
bool in_vault(const char* path) {
    const std::string_view p(path);
    if (p.starts_with(guarded_folder())) return true;
    // The folder held counts as the path it stands for.
    if (!p.starts_with("/proc/self/fd/")) return false;
    const std::string full = held_path(path);
    return !full.empty() && (full + "/").starts_with(guarded_real());
}
int vault_open(const char* path, int flags, mode_t mode) {
    if ((flags & (O_CREAT | O_WRONLY | O_RDWR)) != 0 && in_vault(path)) {
        errno = EROFS;
        return -1;
    }
    return fs::real_calls().open(path, flags, mode);
}
int vault_rename(const char* from, const char* to) {
    if (in_vault(from) || in_vault(to)) {
        errno = EROFS;
        return -1;
    }
    return fs::real_calls().rename(from, to);
}
int vault_rename_noreplace(const char* from, const char* to) {
    if (in_vault(from) || in_vault(to)) {
        errno = EROFS;
        return -1;
    }
    return fs::real_calls().rename_noreplace(from, to);
}
int vault_link(const char* from, const char* to) {
    if (in_vault(to)) {
        errno = EROFS;
        return -1;
    }
    return fs::real_calls().link(from, to);
}
int vault_mkdir(const char* path, mode_t mode) {
    if (in_vault(path)) {
        errno = EROFS;
        return -1;
    }
    return fs::real_calls().mkdir(path, mode);
}

// As on a folder made read-only: nothing inside the vault (or inside its folder `sub`, when one is named)
// can be created, written or renamed, while the program's home (its snapshots) stays writable.
void read_only_vault(const ostrel_tui::app::App& app, std::string_view sub) {
    const ostrel_core::paths::Path* folder = app.core.vault.folder();
    if (folder == nullptr) return;
    const std::string below = sub.empty() ? std::string() : std::string(sub) + "/";
    guarded_folder() = folder->bytes() + "/" + below;
    guarded_real() = ostrel_core::paths::canonical(*folder).value_or(*folder).bytes() + "/" + below;
    fs::Calls table = fs::real_calls();
    table.open = vault_open;
    table.rename = vault_rename;
    table.rename_noreplace = vault_rename_noreplace;
    table.link = vault_link;
    table.mkdir = vault_mkdir;
    static std::optional<fs::CallsScope> scope;
    scope.emplace(table);
}

// The vault folder whose note `swap_after_save` waits for (its real path), and whether it was swapped.
struct SwapAfterSave {
    std::string folder;
    bool empty = false;             // the new folder holds nothing
    std::atomic<bool> done{false};  // a save may run on a thread of its own
};
SwapAfterSave& swap_after_save() {
    static SwapAfterSave state;
    return state;
}
// Another program's swap the moment the program's own save put a note of the folder in place: the folder
// goes aside to "<folder>old" (its name with "old" after it, in the same place), a new real folder takes its
// name, and the saved note's name in it holds another text. Made once, inside the save's last rename, so
// that it always falls within the first moments after a save, however slow the machine is.
void swap_if_saved(const char* to) {
    SwapAfterSave& state = swap_after_save();
    if (state.done) return;
    std::string real = held_path(to);
    const std::size_t slash = real.rfind('/');
    if (slash == std::string::npos || real.substr(0, slash) != state.folder || !real.ends_with(".md")) return;
    if (state.done.exchange(true)) return;
    // The new folder is made aside and exchanged with the old one in one step, as a sync tool would: no
    // scan ever finds the name empty.
    const std::string fresh = state.folder + "new";
    if (::mkdir(fresh.c_str(), 0777) != 0) return;
    if (!state.empty) {
        const std::string note = fresh + real.substr(slash);
        const int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return;
        constexpr std::string_view theirs = "# Theirs\n\nanother program's text\n";
        (void)!::write(fd, theirs.data(), theirs.size());
        ::close(fd);
    }
    if (fs::real_calls().rename_exchange(fresh.c_str(), state.folder.c_str()) != 0) return;
    (void)::rename(fresh.c_str(), (state.folder + "old").c_str());
}
int swapping_rename(const char* from, const char* to) {
    const int r = fs::real_calls().rename(from, to);
    if (r == 0) swap_if_saved(to);
    return r;
}
int swapping_rename_noreplace(const char* from, const char* to) {
    const int r = fs::real_calls().rename_noreplace(from, to);
    if (r == 0) swap_if_saved(to);
    return r;
}
int swapping_rename_exchange(const char* a, const char* b) {
    const int r = fs::real_calls().rename_exchange(a, b);
    if (r == 0) swap_if_saved(b);
    return r;
}

// Arms `swap_if_saved` for the vault's folder `sub`; with `empty` the new folder holds nothing.
void swap_folder_after_save(const ostrel_tui::app::App& app, std::string_view sub, bool empty) {
    const ostrel_core::paths::Path* folder = app.core.vault.folder();
    if (folder == nullptr || sub.empty()) return;
    swap_after_save().empty = empty;
    swap_after_save().folder =
        ostrel_core::paths::canonical(*folder).value_or(*folder).bytes() + "/" + std::string(sub);
    fs::Calls table = fs::real_calls();
    table.rename = swapping_rename;
    table.rename_noreplace = swapping_rename_noreplace;
    table.rename_exchange = swapping_rename_exchange;
    static std::optional<fs::CallsScope> scope;
    scope.emplace(table);
}

// The agent's sessions folder of the program's data folder (its "agent-sessions" folder and what is in it).
bool in_sessions(const char* path) {
    const std::string_view p(path);
    constexpr std::string_view folder = "/agent-sessions";
    const std::size_t at = p.find(folder);
    return at != std::string_view::npos && (at + folder.size() == p.size() || p[at + folder.size()] == '/');
}
int sessions_open(const char* path, int flags, mode_t mode) {
    if ((flags & (O_CREAT | O_WRONLY | O_RDWR)) != 0 && in_sessions(path)) {
        errno = ENOSPC;
        return -1;
    }
    return fs::real_calls().open(path, flags, mode);
}
int sessions_rename(const char* from, const char* to) {
    if (in_sessions(from) || in_sessions(to)) {
        errno = ENOSPC;
        return -1;
    }
    return fs::real_calls().rename(from, to);
}
int sessions_rename_noreplace(const char* from, const char* to) {
    if (in_sessions(from) || in_sessions(to)) {
        errno = ENOSPC;
        return -1;
    }
    return fs::real_calls().rename_noreplace(from, to);
}
int sessions_link(const char* from, const char* to) {
    if (in_sessions(to)) {
        errno = ENOSPC;
        return -1;
    }
    return fs::real_calls().link(from, to);
}
int sessions_mkdir(const char* path, mode_t mode) {
    if (in_sessions(path)) {
        errno = ENOSPC;
        return -1;
    }
    return fs::real_calls().mkdir(path, mode);
}

// As on a full disk for the agent's sessions alone: the notes and the settings are written as usual.
void fail_sessions() {
    fs::Calls table = fs::real_calls();
    table.open = sessions_open;
    table.rename = sessions_rename;
    table.rename_noreplace = sessions_rename_noreplace;
    table.link = sessions_link;
    table.mkdir = sessions_mkdir;
    static std::optional<fs::CallsScope> scope;
    scope.emplace(table);
}

void fail_writes() {
    fs::Calls table = fs::real_calls();
    table.open = refuse_open;
    table.write = refuse_write;
    table.rename = refuse_rename;
    table.rename_noreplace = refuse_rename;
    table.link = refuse_rename;
    table.mkdir = refuse_mkdir;
    // For the rest of the run.
    static std::optional<fs::CallsScope> scope;
    scope.emplace(table);
}

// The keys' clock stands still but when the test types F35 (a key no keyboard has; CSI 57398 u), which moves
// it on by a second: keys sent in one write are one run, and F35 between two writes makes them two runs
// however slow the machine is that reads them.
void hold_key_clock(ostrel_tui::app::App& app) {
    app.key_clock.held = ostrel_core::clock::source().instant();
    app.key_clock.steps = [&app](const termkit::KeyEvent& key) {
        if (key.code != termkit::KeyCode::F || key.fn != 35) return false;
        if (key.kind == termkit::KeyKind::Press) *app.key_clock.held += std::chrono::seconds(1);
        return true;
    };
}

}  // namespace

void arm_faults() {
    const char* named = std::getenv("QUONDEL_FAULTS");
    if (named == nullptr) return;
    const std::string list = named;
    ostrel_tui::term::set_after_start([list](ostrel_tui::app::App& app) {
        std::size_t at = 0;
        while (at <= list.size()) {
            const std::size_t comma = std::min(list.find(',', at), list.size());
            const std::string_view fault = std::string_view(list).substr(at, comma - at);
            at = comma + 1;
            if (fault == "edit" || fault.starts_with("edit=")) {
                const std::string_view note = fault == "edit" ? "a.md" : fault.substr(5);
                app.core.vault.set_text(ostrel_core::paths::Path(std::string(note)), "edited\n");
            } else if (fault == "keyclock") {
                hold_key_clock(app);
            } else if (fault.starts_with("swapfolder=")) {
                swap_folder_after_save(app, fault.substr(11), false);
            } else if (fault.starts_with("emptyfolder=")) {
                swap_folder_after_save(app, fault.substr(12), true);
            } else if (fault == "writes") {
                fail_writes();
            } else if (fault == "sessions") {
                fail_sessions();
            } else if (fault == "readonly" || fault.starts_with("readonly=")) {
                read_only_vault(app, fault == "readonly" ? std::string_view() : fault.substr(9));
            } else if (fault == "slowcheckout") {
#ifdef QUONDEL_GIT_HOOKS
                using ostrel_git::repo::hooks::At;
                ostrel_git::repo::hooks::hook() = [](At point) {
                    if (point == At::WroteFile) std::this_thread::sleep_for(std::chrono::milliseconds(500));
                };
#endif
            } else if (fault == "term") {
                // A terminating signal while the start is still going on: it must end the process.
                ::raise(SIGTERM);
                while (true) ::pause();
            } else if (fault == "abort") {
                std::fputs("quondel-tui: a test fault: abort\n", stderr);
                std::abort();
            } else if (fault == "segv") {
                ::raise(SIGSEGV);
            } else if (fault == "throw") {
                throw std::runtime_error("a test fault: an exception nobody catches");
            }
        }
    });
}

}  // namespace quondel_tui
