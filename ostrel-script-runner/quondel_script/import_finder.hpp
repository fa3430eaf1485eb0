// The script's imports: one finder in sys.meta_path gives `vault` as the runner's module, the standard
// library from its own folders, and anything else from the vault (the script's folder for a top-level name,
// the package's folders for a submodule; "<name>/__init__.py" before "<name>.py"; source only, never
// compiled files). What reaches other processes, the network or native code is found by nobody, and no
// loader makes it (import_steps.hpp).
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

// The part of the module name `full` that is never made after the start, by any import or loader: what no
// finder finds and the machinery under the runner's layer (the whole name or its top), if any.
std::optional<std::string> never_made(std::string_view full);

// The module that `file` (absolute, every link followed) is a file of, when it lies in the standard library
// and is never made: its source, compiled file or extension module, or a file of its package. Else none.
std::optional<std::string> never_made_from(std::string_view file);

// Whether `file`, a code object's file name, is one of the interpreter's own code (its frozen modules, the
// finder's), which no code of a script's making may bear: the layer tells the machinery's calls by it.
bool machinery_file(std::string_view file);

// Sets the ModuleNotFoundError that an import of `name` raises when no finder finds it; null.
PyObject* module_not_found(const std::string& name);

// Puts the finder in place (the only one) and empties sys.path; `layer` is the module of the runner's
// helpers it calls, `script_folder` where top-level names are looked for. Also makes os.environ refuse
// script code. False with the interpreter's error set.
[[nodiscard]] bool install_finder(PyObject* layer, const std::string& script_folder);

}  // namespace quondel_script::policy
