// The embedded CPython interpreter: started once inside the sandbox, then given the script's source.
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace quondel_script {

// Starts the interpreter isolated from the environment and the user's site: no site import, no signal
// handlers of its own, no bytecode written, UTF-8 mode, the standard library folders as the only search
// path. The error is the interpreter's own description.
[[nodiscard]] std::expected<void, std::string> start_interpreter();

// Compiles `source` under the name `path` and runs it as the module __main__. Nothing when it completes;
// otherwise the display text of the exception that ended it (a syntax error included).
std::optional<std::string> run_script(const std::string& source, const std::string& path);

}  // namespace quondel_script
