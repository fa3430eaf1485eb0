/*
 * Decides which modules a script can import and finds them, in two layers that share one set of
 * name lists. The Python text in kFinderSource does the finding; install_finder runs it in a
 * module of its own, with `_layer` and `_script_folder` already in its globals, then wraps its
 * find_spec in checked_find, which asks never_made first. The other functions here are pure tests
 * on names and paths, which import_steps.cpp applies again where modules are really made. A
 * refusal travels as the refused top-level name, which module_not_found turns into the usual
 * Python error.
 */
#include "quondel_script/import_finder.hpp"

#include <algorithm>
#include <span>

#include "quondel_script/py_ref.hpp"
#include "quondel_script/wrapped.hpp"

namespace quondel_script::policy {
namespace {

// No slash at the end: never_made_from tests the character after it. The same path stands in
// kFinderSource and in the search paths of interpreter.cpp, so all of them must change together.
constexpr std::string_view kStdlibFolder = "/usr/lib/python3.11";

// Found by no finder: other processes, the network, threads, native code, signals.
constexpr std::string_view kNotFound[] = {"socket",
                                          "_socket",
                                          "select",
                                          "selectors",
                                          "subprocess",
                                          "_posixsubprocess",
                                          "multiprocessing",
                                          "_multiprocessing",
                                          "_posixshmem",
                                          "threading",
                                          "_thread",
                                          "ctypes",
                                          "_ctypes",
                                          "mmap",
                                          "resource",
                                          "fcntl",
                                          "pty",
                                          "signal",
                                          "_signal",
                                          "asyncio",
                                          "_asyncio",
                                          "syslog"};
// Besides those, kept from script code (they sit in sys.modules from the start, where no finder is asked):
// the machinery under the runner's own layer, which nothing makes again after the start, ...
constexpr std::string_view kMachinery[] = {
    "posix",     "_imp",         "_frozen_importlib", "_frozen_importlib_external",
    "zipimport", "faulthandler", "_quondel_policy"};
// ... and importlib, which the standard library imports (inspect, for dataclasses): what it holds is the
// machinery's, whose every native step refuses what no finder gives (import_steps.hpp).
constexpr std::string_view kImportlib = "importlib";

// Compares whole names, so "socket" does not cover "_socket": a module and its native twin each
// need their own entry.
bool listed(std::string_view name, std::span<const std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// "os.path" gives "os"; without a dot find returns npos and the whole name comes back.
std::string_view top_of(std::string_view full) {
    return full.substr(0, full.find('.'));
}

// Standard library names are settled before the vault is looked at, and a miss there returns None,
// so a json.py in the script's folder cannot shadow json. For "pkg.util" the tail is "util",
// looked for in the folders of pkg. VaultLoader serves the text that find_spec already read, so
// nothing is read twice; it has no path_stats, so SourceLoader looks for no bytecode. has_location
// makes the import system set __file__. `import os` runs while the interpreter's own finders and
// sys.path still stand; the last three statements then replace them.
constexpr std::string_view kFinderSource = R"(
import sys, _frozen_importlib as _bootstrap, _frozen_importlib_external as _external

_stdlib = ['/usr/lib/python3.11', '/usr/lib/python3.11/lib-dynload']
_stdlib_names = sys.stdlib_module_names


class VaultLoader(_external.SourceLoader):
    def __init__(self, name, path, source):
        self.name = name
        self.path = path
        self._source = source

    def get_filename(self, fullname):
        return self.path

    def get_data(self, path):
        if path != self.path:
            raise OSError(path)
        return self._source


class Finder:
    # Behind the runner's own check of the name (find_spec below).
    @staticmethod
    def find_spec(name, path=None, target=None):
        if name == 'vault':
            return _bootstrap.BuiltinImporter.find_spec(name)
        top = name.partition('.')[0]
        # The build's own configuration, which sysconfig imports by a name of the platform.
        if top in _stdlib_names or top.startswith('_sysconfigdata_'):
            spec = _bootstrap.BuiltinImporter.find_spec(name, path)
            if spec is None:
                spec = _bootstrap.FrozenImporter.find_spec(name, path)
            if spec is None:
                spec = _external.PathFinder.find_spec(name, _stdlib if path is None else path)
            return spec
        tail = name.rpartition('.')[2]
        for folder in [_script_folder] if path is None else list(path):
            if not isinstance(folder, str):
                continue
            folder = folder.rstrip('/')
            for file, package in ((folder + '/' + tail + '/__init__.py', True), (folder + '/' + tail + '.py', False)):
                source = _layer.read_module(file)
                if source is None:
                    continue
                spec = _bootstrap.ModuleSpec(name, VaultLoader(name, file, source), origin=file, is_package=package)
                if package:
                    spec.submodule_search_locations = [folder + '/' + tail]
                spec.has_location = True
                return spec
        return None

    @staticmethod
    def invalidate_caches():
        pass


def _refusing(base, name):
    def method(self, *args, **kwargs):
        _layer.environ_used()
        return getattr(base, name)(self, *args, **kwargs)
    method.__name__ = name
    return method


def _environ_refusing(environ):
    base = type(environ)
    members = {name: _refusing(base, name) for name in
               ('__getitem__', '__setitem__', '__delitem__', '__iter__', '__len__', '__repr__', 'copy',
                'setdefault')}
    environ.__class__ = type('_Environ', (base,), members)


import os
_environ_refusing(os.environ)
_environ_refusing(os.environb)
sys.meta_path[:] = [Finder]
sys.path[:] = []
sys.path_importer_cache.clear()
)";

// Finder.find_spec: the names that are never made are found by nobody, whatever the finder's code holds
// (a script reaches its globals through the vault modules' loaders).
PyObject* checked_find(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    if (count >= 1 && PyUnicode_Check(args[0])) {
        Py_ssize_t size = 0;
        // Taken with its length, so a NUL inside the name reaches never_made, which does its own
        // cut. A name with lone surrogates has no UTF-8 form and fails here with the error set.
        const char* utf8 = PyUnicode_AsUTF8AndSize(args[0], &size);
        if (utf8 == nullptr) return nullptr;
        // None is a finder's answer for "not mine"; with no other finder left to ask, the import
        // ends in ModuleNotFoundError.
        if (never_made(std::string_view(utf8, static_cast<std::size_t>(size)))) Py_RETURN_NONE;
    }
    return call_original(self, args, count, names);
}
PyMethodDef checked_find_def = {"find_spec",
                                reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&checked_find)),
                                METH_FASTCALL | METH_KEYWORDS, nullptr};

}  // namespace

// importlib is refused here and not in never_made, because the standard library's own imports of
// it must still succeed.
std::optional<std::string> denied_to_scripts(std::string_view full) {
    const std::string_view top = top_of(full);
    if (top == kImportlib) return std::string(top);
    return never_made(full);
}

std::optional<std::string> never_made(std::string_view full) {
    // Some of the interpreter's C code reads a name only up to its first NUL.
    const std::string_view top = top_of(full.substr(0, full.find('\0')));
    // The answer is the top name, so "asyncio.events" is reported as "asyncio"; an empty result
    // means that the lists do not hold it.
    if (listed(top, kNotFound) || listed(top, kMachinery)) return std::string(top);
    return std::nullopt;
}

std::optional<std::string> never_made_from(std::string_view file) {
    file = file.substr(0, file.find('\0'));  // as the loader's C code opens it
    // The size test comes first so that the index after it stays in range; the slash test keeps
    // out a sibling such as "/usr/lib/python3.110/x.py".
    if (!file.starts_with(kStdlibFolder) || file.size() <= kStdlibFolder.size() ||
        file[kStdlibFolder.size()] != '/') {
        return std::nullopt;
    }
    std::string_view rest = file.substr(kStdlibFolder.size() + 1);
    // A compiled file, an extension module: its module's name is the name of the file itself.
    for (const std::string_view folder :
         {std::string_view("__pycache__/"), std::string_view("lib-dynload/")}) {
        // Without this, "lib-dynload/_ctypes.cpython-311.so" would be judged by its folder's name.
        if (rest.starts_with(folder)) rest.remove_prefix(folder.size());
    }
    // Cut at the first slash or dot: "multiprocessing/pool.py" gives "multiprocessing", and
    // "_ctypes.cpython-311.so" gives "_ctypes".
    return never_made(rest.substr(0, rest.find_first_of("/.")));
}

bool machinery_file(std::string_view file) {
    // Frozen code bears names such as "<frozen importlib._bootstrap>"; the finder's code gets
    // kFinderFile when install_finder compiles it.
    return file.starts_with("<frozen ") || file == kFinderFile;
}

PyObject* module_not_found(const std::string& name) {
    Ref shown(PyUnicode_FromString(name.c_str()));
    Ref message(PyUnicode_FromFormat("No module named '%s'", name.c_str()));
    if (shown && message)
        PyErr_SetImportErrorSubclass(PyExc_ModuleNotFoundError, message.get(), shown.get(), nullptr);
    // Null in every case, so that a caller can return this call's result directly as its own
    // failure.
    return nullptr;
}

bool install_finder(PyObject* layer, const std::string& script_folder) {
    Ref module(PyModule_New("_quondel_imports"));
    if (!module) return false;
    // The module object goes at the end of this function, but the finder's functions hold this
    // dictionary as their __globals__, so it lives on with them.
    PyObject* globals = PyModule_GetDict(module.get());  // borrowed
    Ref folder(
        PyUnicode_DecodeUTF8(script_folder.data(), static_cast<Py_ssize_t>(script_folder.size()), "replace"));
    // These must be set before the code runs: its methods look up `_layer` and `_script_folder` as
    // globals when they are called.
    if (!folder || PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) != 0 ||
        PyDict_SetItemString(globals, "_layer", layer) != 0 ||
        PyDict_SetItemString(globals, "_script_folder", folder.get()) != 0) {
        return false;
    }
    // The copies give the C call the terminated strings it needs, which a string_view does not
    // promise; they last until the call returns.
    Ref code(Py_CompileString(std::string(kFinderSource).c_str(), std::string(kFinderFile).c_str(),
                              Py_file_input));
    Ref ran(code ? PyEval_EvalCode(code.get(), globals, globals) : nullptr);
    PyObject* finder = ran ? PyDict_GetItemString(globals, "Finder") : nullptr;  // borrowed
    // Wrapped last, since the class exists only once the code has run.
    return finder != nullptr && wrap(finder, "find_spec", &checked_find_def, "find_spec");
}

}  // namespace quondel_script::policy
