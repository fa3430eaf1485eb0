#include "quondel_script/bytecode.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "quondel_script/import_finder.hpp"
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

// The compiled file of the standard library that `path` names, read whole by the runner itself: what the
// loader's own reader opens depends on what the script may change (builtins.str, a str subclass), and what
// is remembered must be the file. None, without an error, for any other path.
std::optional<Ref> read_compiled_file(PyObject* path) {
    if (!PyUnicode_CheckExact(path)) return std::nullopt;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(path, &size);
    if (utf8 == nullptr) {
        PyErr_Clear();
        return std::nullopt;
    }
    const std::string text(utf8, static_cast<std::size_t>(size));
    if (!text.ends_with(".pyc") || text.find('\0') != std::string::npos) return std::nullopt;
    // The standard library's folder is a read-only view of the installed files, which no script adds to.
    const std::optional<std::string> file = standard_library_file(text);
    // A module's that is never made: refused as the loader's own read of it is.
    if (!file || never_made_from(*file)) return std::nullopt;
    const int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return Ref(PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path));
    const std::optional<std::string> bytes = read_and_close(fd);
    if (!bytes) return Ref(PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path));
    return Ref(PyBytes_FromStringAndSize(bytes->data(), static_cast<Py_ssize_t>(bytes->size())));
}

// FileLoader.get_data(self, path), the original as `self`.
PyObject* read_watched(PyObject* original, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    std::optional<Ref> read = count == 2 && names == nullptr ? read_compiled_file(args[1]) : std::nullopt;
    if (!read) return PyObject_Vectorcall(original, args, static_cast<std::size_t>(count), names);
    if (*read && PyBytes_GET_SIZE(read->get()) >= kHeader) {
        Py_XSETREF(remembered[next_slot], Py_NewRef(read->get()));
        next_slot = (next_slot + 1) % remembered.size();
    }
    return read->release();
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
