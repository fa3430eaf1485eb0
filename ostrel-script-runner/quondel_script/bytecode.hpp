// Where code objects come from once the script may run: compiled source, and the standard library's own
// compiled files as the import machinery reads them. Bytecode of any other making (marshal's data, a code
// object built field by field) reaches past the interpreter's checks into native memory, so the policy's
// hook refuses it; this file tells the one kind of unmarshalled data that may pass.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace quondel_script::policy::bytecode {

// Wraps the import machinery's file reader, so that each compiled file of the standard library it reads is
// remembered until it is unmarshalled. False with the interpreter's error set.
[[nodiscard]] bool watch_reads();

// Whether `data` (the bytes of a marshal.loads event) is the code of a compiled file of the standard library
// that the import machinery read; a match is forgotten, so the same read passes once.
bool from_standard_library(PyObject* data);

}  // namespace quondel_script::policy::bytecode
