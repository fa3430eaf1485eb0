// The script's imports: one finder in sys.meta_path gives `vault` as the runner's module, the standard
// library from its own folders, and anything else from the vault (the script's folder for a top-level name,
// the package's folders for a submodule; "<name>/__init__.py" before "<name>.py"; source only, never
// compiled files). What reaches other processes, the network or native code is found by nobody.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace quondel_script::policy {

// The file name of the finder's own code, whose frames stand for no caller.
inline constexpr std::string_view kFinderFile = "<quondel-script imports>";

// The part of the module name `full` that script code may not import (the whole name or its top), if any.
std::optional<std::string> denied_to_scripts(std::string_view full);

// Puts the finder in place (the only one) and empties sys.path; `layer` is the module of the runner's
// helpers it calls, `script_folder` where top-level names are looked for. Also makes os.environ refuse
// script code. False with the interpreter's error set.
[[nodiscard]] bool install_finder(PyObject* layer, const std::string& script_folder);

}  // namespace quondel_script::policy
