#include "quondel_script/main.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <variant>

#include "quondel_script/faults.hpp"
#include "quondel_script/filter.hpp"
#include "quondel_script/interpreter.hpp"
#include "quondel_script/sandbox.hpp"
#include "quondel_script/time_limit.hpp"
#include "quondel_script/wire.hpp"

namespace quondel_script {
namespace {

namespace proto = ostrel_script::proto;

constexpr std::string_view kNoVault = "the vault folder could not be opened for the script: ";

// A copy of the script's source on a descriptor above 99, from which a display text shows the script's
// lines (the file in the vault may hold other text, or be none); -1 when none could be made, and the display
// then shows no lines of the script.
int source_copy(const std::string& source) {
    const int made = ::memfd_create("script", MFD_CLOEXEC);
    if (made < 0) return -1;
    const int fd = ::fcntl(made, F_DUPFD_CLOEXEC, 100);
    ::close(made);
    if (fd >= 0 && !ostrel_script::proto::write_all(fd, source)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Every step from the start line to the script, in an order that matters: single-threaded until the
// namespaces exist, the interpreter started inside the view, the filter last. The first failure ends the
// run before any script code runs.
std::optional<std::string> sandboxed_run(Wire& wire, const proto::ToWorker::Start& start, pid_t parent) {
    auto fds = move_wire(wire.fds());
    if (!fds) return std::string(kNoVault) + fds.error();
    wire.moved_to(*fds);
    if (auto closed = close_the_rest(*fds); !closed) return std::string(kNoVault) + closed.error();
    // Before the file size limit, which holds for it too.
    const int source_fd = source_copy(start.source);
    // The script's clock is the user's: of the environment only the zone stays, read before it goes.
    const std::optional<std::string> zone = user_zone(std::getenv("TZ"));
    ::clearenv();
    if (zone) ::setenv("TZ", zone->c_str(), 1);
    if (auto entered = enter_view(start.vault); !entered) return std::string(kNoVault) + entered.error();
    if (auto restricted = restrict_process(parent); !restricted)
        return std::string(kNoVault) + restricted.error();
    if (auto started = start_interpreter(); !started) {
        return "the script's interpreter could not be started: " + started.error();
    }
    // Its thread before the process limit, which would refuse it, and before the filter, which it gets too.
    if (auto watching = time_limit::start_watchdog(start.limits.seconds, wire); !watching) {
        return "the script's interpreter could not be started: " + watching.error();
    }
    if (auto loaded = load_modules(); !loaded) return std::string(kNoVault) + loaded.error();
    if (auto forbidden = forbid_processes(); !forbidden) return std::string(kNoVault) + forbidden.error();
    if (auto filtered = load_filter({wire.fds().out, Wire::out_buffer()}); !filtered) {
        return std::string(kNoVault) + filtered.error();
    }
    const std::optional<std::string> error = run_script(wire, start, source_fd);
    wire.flush_printed();
    return error;
}

}  // namespace

int main() {
    const pid_t parent = ::getppid();
    // A write to a closed pipe fails with EPIPE (exit code 1) instead of killing the process.
    ::signal(SIGPIPE, SIG_IGN);
    // Likewise a write past the file size limit (zero: standard error may be a file) fails with EFBIG.
    ::signal(SIGXFSZ, SIG_IGN);
    arm_faults();
    Wire wire(WireFds{0, 1});
    const std::optional<std::string> line = wire.read_line();
    if (!line) return 1;
    const std::optional<proto::ToWorker> message = proto::read_to_worker(*line);
    const auto* start = message ? std::get_if<proto::ToWorker::Start>(&message->msg) : nullptr;
    if (start == nullptr) {
        (void)!::write(2, kNotByHand.data(), kNotByHand.size());
        return 1;
    }
    wire.send(proto::FromWorker{proto::FromWorker::Done{sandboxed_run(wire, *start, parent)}});
    return 0;
}

}  // namespace quondel_script
