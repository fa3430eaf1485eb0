// The runner's process as a run starts and ends it: its pipes and its start, and the names of the threads
// that wait on it.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "ostrel_script/run/run.hpp"

namespace ostrel_script::run {

// OS thread names hold 15 bytes; the full name stays in diagnostics.
void name_thread(std::string_view name);

std::string errno_text(int err);

struct Spawn {
    Child child;
    Fd in, out, err;
};

// The runner on three pipes, with default signal dispositions, no blocked signal and no descriptor of
// ours but its pipes. The error number when it cannot be started.
std::variant<Spawn, int> spawn_runner(const Path& runner);

}  // namespace ostrel_script::run
