// Functions of the interpreter's modules (and classes) replaced by the runner's layer with a function of its
// own around the original. The wrapper's `self` is a capsule of the original and the name shown, which no
// script reads (a tuple of them would hand the original back through the wrapper's __self__).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>

namespace quondel_script::policy {

struct Wrapped {
    PyObject* original;  // owned
    std::string shown;
};

// What the wrapper `def` was made around: its `self`.
const Wrapped& wrapped_of(PyObject* self);

// Replaces `owner.attribute` with `def` around the original, shown as `shown`. False with the interpreter's
// error set.
[[nodiscard]] bool wrap(PyObject* owner, const char* attribute, PyMethodDef* def, const char* shown);

// Calls the original with the wrapper's arguments.
PyObject* call_original(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names);

}  // namespace quondel_script::policy
