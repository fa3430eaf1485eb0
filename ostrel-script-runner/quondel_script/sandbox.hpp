// The operating-system sandbox around the interpreter: the process's descriptors and environment, a user and
// mount namespace whose root shows only the standard library, the time zones and the vault (read-only, at
// /vault), then the process's own powers taken away. Each step either succeeds or names what failed; the
// runner then ends the run without running anything (there is no unsandboxed way).
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quondel_script {

// The wire's two descriptors, moved above 99 by `isolate_descriptors`.
struct WireFds {
    int in = 0;
    int out = 1;
};

// The wire's pipes on descriptors of 100 and above (the old ones stay open until `close_the_rest`).
[[nodiscard]] std::expected<WireFds, std::string> move_wire(WireFds wire);

// Points 0 and 1 at /dev/null and closes every descriptor but 2 and the moved wire: nothing inherited, such
// as a lock or a vault file, stays open.
[[nodiscard]] std::expected<void, std::string> close_the_rest(WireFds wire);

// Whether a TZ value (without a leading ":") is a time-zone rule in the POSIX form, as the app's clock
// tells them: a name of three letters or more, or one within <>, followed by an offset ("XYZ-14",
// "IST-5:30", "<+0545>-5:45", "EST5EDT,M3.2.0,M11.1.0").
bool tz_rule(std::string_view tz);

// The value of TZ that gives a script the user's clock, for the environment the runner keeps: the zone that
// `tz` (the app's TZ, which the runner inherits; null when unset) names as the app reads it (a name, ":name"
// or a path under a zoneinfo folder; empty means UTC), when the view holds its file; a rule (`tz_rule`)
// that names no zone file as it is, which the C library reads in the script as in the app. None otherwise:
// the zone of /etc/localtime, which the view holds too, as the app then takes it.
std::optional<std::string> user_zone(const char* tz);

// Enters new user, mount, IPC, UTS and pid namespaces (the caller's own user id and group id mapped to
// themselves; the pid namespace is for the next child, see `restrict_process`) and makes the root the
// sandbox's view, with `vault` (a host folder) at /vault and the working folder there. The process must
// still be single-threaded. The error is the description of the failure: "cannot open <vault>: ..." or
// "<vault> is no folder" for the vault, else "no sandbox could be made ...".
[[nodiscard]] std::expected<void, std::string> enter_view(const std::string& vault);

// Takes away what the process may still do. The process that called it stays behind as a keeper that
// holds nothing, waits and ends as the runner ends (exit code or signal) and dies with `parent` (the process
// that started it; fails when that has ended already); only its child returns, the first process of the pid
// namespace, which sees no other process of the machine and dies with the keeper. On x86-64 the two share
// their memory (nothing is copied), so the C library's record of the main thread's id is the keeper's: signal
// a thread of the runner by the id the kernel gives it. The child then has no capability, no new privileges,
// no core dumps, no tracer, no new files and at most 64 descriptors.
[[nodiscard]] std::expected<void, std::string> restrict_process(pid_t parent);

// Loads the extension modules the view shows, so that none needs memory made executable once the filter
// refuses it (a script's import then finds them loaded).
[[nodiscard]] std::expected<void, std::string> load_modules();

// No further process or thread may start (called once the runner's own threads are running).
[[nodiscard]] std::expected<void, std::string> forbid_processes();

// The description of a failed sandbox step: what failed and the system's text for `error`.
std::string sandbox_failure(std::string_view what, int error);

}  // namespace quondel_script
