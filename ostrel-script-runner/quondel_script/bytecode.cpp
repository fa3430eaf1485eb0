#include "quondel_script/bytecode.hpp"

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "quondel_script/policy.hpp"
#include "quondel_script/py_ref.hpp"

namespace quondel_script::policy::bytecode {
namespace {

// A compiled file's header (magic number, flags, and the source's time and size or its hash) comes before
// the marshalled code.
constexpr Py_ssize_t kHeader = 16;

// The compiled files read and not yet unmarshalled: the machinery unmarshals each right after it read it,
// a few more allow for an import that starts in between.
std::array<PyObject*, 4> remembered = {};
std::size_t next_slot = 0;

bool compiled_standard_file(PyObject* path) {
    if (!PyUnicode_Check(path)) return false;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(path, &size);
    if (utf8 == nullptr) {
        PyErr_Clear();
        return false;
    }
    const std::string_view text(utf8, static_cast<std::size_t>(size));
    // The standard library's folder is a read-only view of the installed files, which no script can add to.
    return text.ends_with(".pyc") && in_standard_library(std::string(text));
}

// FileLoader.get_data(self, path), the original as `self`.
PyObject* read_watched(PyObject* original, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    PyObject* data = PyObject_Vectorcall(original, args, static_cast<std::size_t>(count), names);
    if (data != nullptr && PyBytes_CheckExact(data) && PyBytes_GET_SIZE(data) >= kHeader && count == 2 &&
        names == nullptr && compiled_standard_file(args[1])) {
        Py_XSETREF(remembered[next_slot], Py_NewRef(data));
        next_slot = (next_slot + 1) % remembered.size();
    }
    return data;
}
PyMethodDef read_watched_def = {"get_data",
                                reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&read_watched)),
                                METH_FASTCALL | METH_KEYWORDS, nullptr};

}  // namespace

bool watch_reads() {
    Ref external(PyImport_ImportModule("_frozen_importlib_external"));
    Ref loader(external ? PyObject_GetAttrString(external.get(), "FileLoader") : nullptr);
    Ref original(loader ? PyObject_GetAttrString(loader.get(), "get_data") : nullptr);
    Ref wrapped(original ? PyCFunction_New(&read_watched_def, original.get()) : nullptr);
    // Bound to the loader as the Python function was.
    Ref method(wrapped ? PyInstanceMethod_New(wrapped.get()) : nullptr);
    return method && PyObject_SetAttrString(loader.get(), "get_data", method.get()) == 0;
}

bool from_standard_library(PyObject* data) {
    if (data == nullptr || !PyBytes_Check(data)) return false;
    for (PyObject*& file : remembered) {
        if (file != nullptr && PyBytes_GET_SIZE(file) - kHeader == PyBytes_GET_SIZE(data) &&
            std::memcmp(PyBytes_AS_STRING(file) + kHeader, PyBytes_AS_STRING(data),
                        static_cast<std::size_t>(PyBytes_GET_SIZE(data))) == 0) {
            Py_CLEAR(file);
            return true;
        }
    }
    return false;
}

}  // namespace quondel_script::policy::bytecode
