// What a script reaches of the runner: its `vault` module, whose every function is a call the app answers,
// and its standard streams, which print to the app and read nothing.
#pragma once

#include <string>

#include "quondel_script/wire.hpp"

namespace quondel_script {

// The RuntimeError's text where the script waits for what nothing serves: the runner hands out no futures,
// so a vault function's result awaited, or anything else awaited at the top that yields, ends so.
inline constexpr const char* kNotAwaited = "the functions of the vault module are not awaited";

// Makes `import vault` give the module (before the interpreter starts).
void add_vault_module();

// Points the vault functions and printed text at `wire`, and the script's sys.stdout, sys.stderr and their
// __std*__ pair at it; sys.stdin and sys.__stdin__ refuse to be read. The error is the interpreter's.
[[nodiscard]] bool attach_streams(Wire& wire);

// The display text of the raised exception, as the interpreter shows one that ends a program (traceback,
// causes and contexts, a syntax error's caret), without its last line end. Lines of `path` come from
// `source_fd` (a readable, seekable copy of the script's source; -1 for none), not from the vault. Clears
// the error.
std::string display_text(const std::string& path, int source_fd);

}  // namespace quondel_script
