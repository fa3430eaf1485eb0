// What a script may do of the operating system, as the interpreter's own layer tells it: the vault read-only
// at /vault and nothing outside it, no environment, no other programs or processes, imports of the standard
// library, of `vault` and of modules in the vault only. Each refusal is the exception a script can read;
// the sandbox beneath (sandbox.hpp, filter.hpp) is what holds when this layer is got round.
#pragma once

#include <optional>
#include <string>

namespace quondel_script::policy {

// Adds the audit hook for files, processes and the environment (before the interpreter starts, so that no
// script can remove it). It lets everything pass until `enforce`.
void add_audit_hook();

// Puts the rest in place (after the interpreter started): the import finder and `__import__`, the wrapped
// os functions, os.environ and sys.addaudithook; then enforces the hook for good (its switch is made
// read-only). `script_folder` is where the script's own imports look ("/vault" or a folder below it).
// False with the interpreter's error set.
[[nodiscard]] bool enforce(const std::string& script_folder);

// The script's folder as its imports see it: "/vault/" and `path`'s folder, or "/vault".
std::string script_folder(const std::string& path);

// Whether `path` leads into the standard library, whose sources a display text shows.
bool in_standard_library(const std::string& path);

// Where `path` leads (absolute, every link followed) when that lies in the standard library; else none.
std::optional<std::string> standard_library_file(const std::string& path);

// The rest of the file open at `fd`, which it closes; none with errno set when a read failed.
std::optional<std::string> read_and_close(int fd);

// While alive, the interpreter may open `fd`, a descriptor the runner opened itself for a display text
// (scripts are refused every descriptor). Script code never runs under it.
class OwnDescriptor {
  public:
    explicit OwnDescriptor(int fd);
    ~OwnDescriptor();
    OwnDescriptor(const OwnDescriptor&) = delete;
    OwnDescriptor& operator=(const OwnDescriptor&) = delete;

  private:
    int was_;
};

}  // namespace quondel_script::policy
