// The system call filter, loaded last before the script runs: a list of the calls the runner and the
// interpreter make from then on, every other call failing with EPERM (other processes, the network, new
// programs, mounts, namespaces, long-lived kernel objects, ...); no memory made executable; the listed
// calls' arguments held to the process itself and to the wire's rules. A call through another ABI of the
// machine ends the whole process. It holds alone, also against native code that a script got to run.
#pragma once

#include <expected>
#include <string>

namespace quondel_script {

// The wire's output as the filter keeps it: written only from `buffer` (every line goes out through it),
// never copied to another descriptor, so that a script's own writes to it (os.write on a guessed number)
// are refused. No output to keep when `out` is negative.
struct KeptOutput {
    int out = -1;
    const void* buffer = nullptr;
};

// Loads the filter into every thread of the process. Fails, naming the rule or step, when any rule cannot
// be added or the filter cannot be loaded; the process then has no filter and must not run a script.
[[nodiscard]] std::expected<void, std::string> load_filter(KeptOutput kept = {});

}  // namespace quondel_script
