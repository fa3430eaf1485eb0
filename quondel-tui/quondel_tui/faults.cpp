#include "quondel_tui/faults.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "ostrel_core/fs/calls.hpp"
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
            } else if (fault == "writes") {
                fail_writes();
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
