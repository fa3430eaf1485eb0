/*
 * Puts a check in front of the functions of _imp that make, run or rename modules and code.
 * guard_import_steps swaps each for a wrapper from the tables below; a wrapper copies the name or
 * path out of its argument, asks the rules of import_finder.cpp, and calls the original with a
 * plain object rebuilt from that copy. A str subclass or a spec with computed attributes therefore
 * cannot show the check one value and the original another. Refusals of a module raise the same
 * ModuleNotFoundError as a failed import.
 */
#include "quondel_script/import_steps.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quondel_script/import_finder.hpp"
#include "quondel_script/policy.hpp"
#include "quondel_script/py_ref.hpp"
#include "quondel_script/wrapped.hpp"

namespace quondel_script::policy {
namespace {

// types.SimpleNamespace, whose attributes no script code computes: the module spec a step is handed on.
PyObject* namespace_type = nullptr;

// The text of `object`, a str; none with the interpreter's error set.
std::optional<std::string> text_of(PyObject* object, const char* what) {
    // Null stands for a call that failed before this one, whose error is already set.
    if (object == nullptr) return std::nullopt;
    if (!PyUnicode_Check(object)) {
        PyErr_Format(PyExc_TypeError, "%s must be string, not %.200s", what, Py_TYPE(object)->tp_name);
        return std::nullopt;
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (utf8 == nullptr) return std::nullopt;
    // A copy, since the UTF-8 buffer belongs to the str object, which spec_text lets go of on
    // return.
    return std::string(utf8, static_cast<std::size_t>(size));
}

// The attribute `name` of the module spec as text, read once.
std::optional<std::string> spec_text(PyObject* spec, const char* name) {
    // The lookup may run script code (a property, __getattr__) and answer differently the next
    // time, so callers work on from this one result.
    Ref value(PyObject_GetAttrString(spec, name));
    return value ? text_of(value.get(), name) : std::nullopt;
}

// Makes a plain str, whatever subclass the text came from; null with the error set on failure.
Ref exact(const std::string& text) {
    return Ref(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
}

// Calls the original with `first` in place of the first argument.
PyObject* call_with(PyObject* self, PyObject* first, PyObject* const* args, Py_ssize_t count,
                    PyObject* names) {
    // In this calling convention the keyword values follow the positional ones in `args`, and
    // `names` holds only their names: one positional and one keyword argument make two pointers to
    // copy. The pointers stay borrowed from the caller. Needs a count of at least 1, which the
    // callers check.
    std::vector<PyObject*> handed(args, args + count + (names != nullptr ? PyTuple_GET_SIZE(names) : 0));
    handed[0] = first;
    return call_original(self, handed.data(), count, names);
}

// _imp.create_builtin(spec), _imp.create_dynamic(spec, file=None): the module spec's name (and the extension
// module's file, which must be one of the standard library's) checked, then handed on as checked.
PyObject* make(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names, bool from_file) {
    // Nothing to check; the original reports the missing argument itself.
    if (count < 1) return call_original(self, args, count, names);
    const std::optional<std::string> name = spec_text(args[0], "name");
    if (!name) return nullptr;
    if (const std::optional<std::string> refused = never_made(*name)) return module_not_found(*refused);
    Ref checked_name = exact(*name);
    Ref fields(checked_name ? PyDict_New() : nullptr);
    if (!fields || PyDict_SetItemString(fields.get(), "name", checked_name.get()) != 0) return nullptr;
    if (from_file) {
        const std::optional<std::string> origin = spec_text(args[0], "origin");
        if (!origin) return nullptr;
        const std::optional<std::string> file = standard_library_file(*origin);
        if (!file) return module_not_found(*name);
        // The name alone proves nothing about the file: a spec named "foo" whose origin is
        // _ctypes's extension module passes the check above and is stopped here.
        if (const std::optional<std::string> refused = never_made_from(*file))
            return module_not_found(*refused);
        // The path handed on is the one standard_library_file returned, not the text of the
        // asker's spec.
        Ref checked_origin = exact(*file);
        if (!checked_origin || PyDict_SetItemString(fields.get(), "origin", checked_origin.get()) != 0)
            return nullptr;
    }
    Ref empty(PyTuple_New(0));
    // The new spec has just the fields set above, so the original sees nothing else of the asker's
    // object.
    Ref spec(empty ? PyObject_Call(namespace_type, empty.get(), fields.get()) : nullptr);
    return spec ? call_with(self, spec.get(), args, count, names) : nullptr;
}

PyObject* make_built_in(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    return make(self, args, count, names, false);
}
PyObject* make_from_file(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    return make(self, args, count, names, true);
}

// _imp.exec_builtin(module), _imp.exec_dynamic(module): the module's own definition names it.
PyObject* run(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    if (count >= 1 && PyModule_Check(args[0])) {
        // The definition is the C module's own static data, unlike __name__, which a script can
        // assign. A module made by Python code has none and goes straight to the original.
        const PyModuleDef* def = PyModule_GetDef(args[0]);
        if (def != nullptr && def->m_name != nullptr) {
            if (const std::optional<std::string> refused = never_made(def->m_name))
                return module_not_found(*refused);
        }
    }
    return call_original(self, args, count, names);
}

// _imp.get_frozen_object(name, data=None), _imp.init_frozen(name).
PyObject* frozen(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    if (count < 1) return call_original(self, args, count, names);
    const std::optional<std::string> name = text_of(args[0], "name");
    if (!name) return nullptr;
    // zipimport, for one, is a frozen module that the list holds, so its code is refused here too.
    if (const std::optional<std::string> refused = never_made(*name)) return module_not_found(*refused);
    Ref checked = exact(*name);
    return checked ? call_with(self, checked.get(), args, count, names) : nullptr;
}

// _imp._fix_co_filename(code, path): names the code (and the code within it) as a file; never as the
// machinery's own.
PyObject* rename(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    if (count < 2) return call_original(self, args, count, names);
    const std::optional<std::string> file = text_of(args[1], "path");
    if (!file) return nullptr;
    // Tested before the original runs, so the code object keeps its old name when this refuses. A
    // script's code named "<frozen os>" would otherwise pass for the interpreter's own.
    if (machinery_file(*file)) {
        PyErr_Format(PyExc_RuntimeError, "'_fix_co_filename' to %R is not supported in this environment",
                     args[1]);
        return nullptr;
    }
    Ref checked = exact(*file);
    if (!checked) return nullptr;
    std::vector<PyObject*> handed(args, args + count + (names != nullptr ? PyTuple_GET_SIZE(names) : 0));
    // The path is the second argument, so call_with, which replaces the first, does not serve
    // here.
    handed[1] = checked.get();
    return call_original(self, handed.data(), count, names);
}

PyCFunction fast(PyObject* (*function)(PyObject*, PyObject* const*, Py_ssize_t, PyObject*)) {
    // The flags in the tables below tell the interpreter the real signature; a function passed
    // here must go with METH_FASTCALL | METH_KEYWORDS or it is called with the wrong arguments.
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

// The name in each entry is also the attribute of _imp that guard_import_steps replaces, so it
// must match the interpreter's spelling.
PyMethodDef make_built_in_def = {"create_builtin", fast(make_built_in), METH_FASTCALL | METH_KEYWORDS,
                                 nullptr};
PyMethodDef make_from_file_def = {"create_dynamic", fast(make_from_file), METH_FASTCALL | METH_KEYWORDS,
                                  nullptr};
PyMethodDef run_built_in_def = {"exec_builtin", fast(run), METH_FASTCALL | METH_KEYWORDS, nullptr};
PyMethodDef run_from_file_def = {"exec_dynamic", fast(run), METH_FASTCALL | METH_KEYWORDS, nullptr};
PyMethodDef frozen_code_def = {"get_frozen_object", fast(frozen), METH_FASTCALL | METH_KEYWORDS, nullptr};
PyMethodDef rename_def = {"_fix_co_filename", fast(rename), METH_FASTCALL | METH_KEYWORDS, nullptr};
PyMethodDef frozen_module_def = {"init_frozen", fast(frozen), METH_FASTCALL | METH_KEYWORDS, nullptr};

}  // namespace

bool guard_import_steps() {
    Ref imp(PyImport_ImportModule("_imp"));
    Ref sys(imp ? PyImport_ImportModule("sys") : nullptr);
    Ref implementation(sys ? PyObject_GetAttrString(sys.get(), "implementation") : nullptr);
    // Each step above is skipped once one has failed, so this one test covers all three.
    if (!implementation) return false;
    // sys.implementation is a SimpleNamespace, so its type is at hand without importing types. It
    // must be set before the loop, as make() calls it, and the reference is kept for the life of
    // the process.
    namespace_type = Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(implementation.get())));
    for (PyMethodDef* def : {&make_built_in_def, &make_from_file_def, &run_built_in_def, &run_from_file_def,
                             &frozen_code_def, &frozen_module_def, &rename_def}) {
        // A failure midway leaves the earlier steps wrapped and the later ones not, so after false
        // no script may run.
        if (!wrap(imp.get(), def->ml_name, def, def->ml_name)) return false;
    }
    return true;
}

}  // namespace quondel_script::policy
