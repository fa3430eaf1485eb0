// What a script may do of the operating system, as the interpreter's own layer tells it: the vault read-only
// at /vault and nothing outside it, no environment, no other programs or processes, imports of the standard
// library, of `vault` and of modules in the vault only. Each refusal is the exception a script can read;
// the sandbox beneath (sandbox.hpp, filter.hpp) is what holds when this layer is got round.
#pragma once

#include <string>

namespace quondel_script::policy {

// Adds the audit hook for files, processes and the environment (before the interpreter starts, so that no
// script can remove it). It lets everything pass until `enforce`.
void add_audit_hook();

// Puts the rest in place (after the interpreter started): the import finder and `__import__`, the wrapped
// os functions, os.environ and sys.addaudithook; then enforces the hook. `script_folder` is where the
// script's own imports look ("/vault" or a folder below it). False with the interpreter's error set.
[[nodiscard]] bool enforce(const std::string& script_folder);

// The script's folder as its imports see it: "/vault/" and `path`'s folder, or "/vault".
std::string script_folder(const std::string& path);

// Whether `path` leads into the standard library, whose sources a display text shows.
bool in_standard_library(const std::string& path);

// While alive, the runner's own work (a display text reading a source file) passes the hook. Script code
// never runs under it.
class RunnerWork {
  public:
    RunnerWork();
    ~RunnerWork();
    RunnerWork(const RunnerWork&) = delete;
    RunnerWork& operator=(const RunnerWork&) = delete;

  private:
    bool was_;
};

}  // namespace quondel_script::policy
