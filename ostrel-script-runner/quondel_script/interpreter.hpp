// The embedded CPython interpreter: started once inside the sandbox, then given the script's source.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "quondel_script/wire.hpp"

namespace quondel_script {

// Starts the interpreter isolated from the environment and the user's site: no site import, no signal
// handlers of its own, no bytecode written, UTF-8 mode, the standard library folders as the only search
// path. The error is the interpreter's own description.
[[nodiscard]] std::expected<void, std::string> start_interpreter();

// Compiles the start's source under the name `path` and runs it as the module __main__ within the start's
// limits, its printed text and its vault calls over `wire`. Nothing when it completes (SystemExit with the
// code None or 0 included); otherwise the display text of the exception that ended it (a syntax error and
// a limit included). `source_fd` is a copy of the source for the display's lines (-1 for none).
std::optional<std::string> run_script(Wire& wire, const ostrel_script::proto::ToWorker::Start& start,
                                      int source_fd);

}  // namespace quondel_script
