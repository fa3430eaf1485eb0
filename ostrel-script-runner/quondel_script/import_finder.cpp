#include "quondel_script/import_finder.hpp"

#include "quondel_script/py_ref.hpp"

namespace quondel_script::policy {
namespace {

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
// Besides those, kept from script code though the standard library needs them (they sit in sys.modules
// from the start, where no finder is asked): the machinery under the runner's own layer.
constexpr std::string_view kNotForScripts[] = {
    "posix",     "_imp",         "importlib",      "_frozen_importlib", "_frozen_importlib_external",
    "zipimport", "faulthandler", "_quondel_policy"};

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
    @staticmethod
    def find_spec(name, path=None, target=None):
        if name == 'vault':
            return _bootstrap.BuiltinImporter.find_spec(name)
        top = name.partition('.')[0]
        if top in _not_found:
            return None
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

}  // namespace

std::optional<std::string> denied_to_scripts(std::string_view full) {
    const std::string_view top = full.substr(0, full.find('.'));
    auto listed = [](std::string_view name) {
        for (const std::string_view denied : kNotFound) {
            if (name == denied) return true;
        }
        for (const std::string_view denied : kNotForScripts) {
            if (name == denied) return true;
        }
        return false;
    };
    if (listed(top)) return std::string(top);
    return std::nullopt;
}

bool install_finder(PyObject* layer, const std::string& script_folder) {
    Ref module(PyModule_New("_quondel_imports"));
    if (!module) return false;
    PyObject* globals = PyModule_GetDict(module.get());  // borrowed
    Ref not_found(PyFrozenSet_New(nullptr));
    if (!not_found) return false;
    for (const std::string_view name : kNotFound) {
        Ref text(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
        if (!text || PySet_Add(not_found.get(), text.get()) != 0) return false;
    }
    Ref folder(
        PyUnicode_DecodeUTF8(script_folder.data(), static_cast<Py_ssize_t>(script_folder.size()), "replace"));
    if (!folder || PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) != 0 ||
        PyDict_SetItemString(globals, "_layer", layer) != 0 ||
        PyDict_SetItemString(globals, "_not_found", not_found.get()) != 0 ||
        PyDict_SetItemString(globals, "_script_folder", folder.get()) != 0) {
        return false;
    }
    Ref code(Py_CompileString(std::string(kFinderSource).c_str(), std::string(kFinderFile).c_str(),
                              Py_file_input));
    Ref ran(code ? PyEval_EvalCode(code.get(), globals, globals) : nullptr);
    return static_cast<bool>(ran);
}

}  // namespace quondel_script::policy
