// The native steps of the interpreter's import machinery, which every loader's work comes down to: a
// built-in or extension module made and run, a frozen module's code. Script text reaches the loaders
// (sys.modules, a module's __loader__ and __spec__, object.__subclasses__(), finders of its own in
// sys.meta_path or sys.path_hooks, ...): each step refuses a module that is never made (import_finder.hpp)
// as its import is refused, whoever asks, and works on what it checked, not on what the asker hands on.
#pragma once

namespace quondel_script::policy {

// Puts the checks in place, in _imp itself (where the machinery looks its steps up at each call). False with
// the interpreter's error set.
[[nodiscard]] bool guard_import_steps();

}  // namespace quondel_script::policy
