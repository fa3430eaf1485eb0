#include "quondel_script/policy.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <fcntl.h>
#include <frameobject.h>
#include <pythread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "quondel_script/bytecode.hpp"
#include "quondel_script/faults.hpp"
#include "quondel_script/import_finder.hpp"
#include "quondel_script/import_steps.hpp"
#include "quondel_script/py_ref.hpp"
#include "quondel_script/time_limit.hpp"
#include "quondel_script/wrapped.hpp"

namespace quondel_script::policy {
namespace {

constexpr std::string_view kVault = "/vault";
constexpr std::string_view kStdlib = "/usr/lib/python3.11";
constexpr std::string_view kZoneinfo = "/usr/share/zoneinfo";
constexpr std::string_view kLocaltime = "/etc/localtime";

// The largest page size of the machine's kernels (arm64 ones run with 4, 16 or 64 KiB pages).
#if defined(__aarch64__)
constexpr std::size_t kLargestPage = 65536;
#else
constexpr std::size_t kLargestPage = 4096;
#endif

// What the layer was set to, on a page of its own that is made read-only before the script runs: not even a
// write into the runner's memory (by a script that found one) switches the layer off.
struct alignas(kLargestPage) Settled {
    bool enforcing = false;
    unsigned long script_thread = 0;  // the interpreter's ident of the one thread scripts run on
    PyObject* original_import = nullptr;
};
Settled settled;

// A descriptor the runner opened itself for a display text, which the interpreter may open while it is
// made (any other descriptor is refused as a path outside). No script code runs meanwhile.
int own_descriptor = -1;

bool under(std::string_view path, std::string_view folder) {
    return path == folder ||
           (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

// --- who is calling ---

std::string_view text_of(PyObject* object) {
    if (object == nullptr || !PyUnicode_Check(object)) return {};
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
    if (utf8 == nullptr) {
        PyErr_Clear();
        return {};
    }
    return {utf8, static_cast<std::size_t>(size)};
}

// Code of the script: its __main__, or a module read from the vault.
bool script_globals(PyObject* globals) {
    if (globals == nullptr || !PyDict_Check(globals)) return false;
    if (text_of(PyDict_GetItemString(globals, "__name__")) == "__main__") return true;
    return under(text_of(PyDict_GetItemString(globals, "__file__")), kVault);
}

std::string code_file(PyFrameObject* frame) {
    Ref code(reinterpret_cast<PyObject*>(PyFrame_GetCode(frame)));
    return std::string(text_of(reinterpret_cast<PyCodeObject*>(code.get())->co_filename));
}

// Whether the nearest frame that is not mapping machinery (this layer's own code, the abstract collections
// whose methods call the mapping's) runs script code.
bool script_is_calling() {
    PyFrameObject* frame = PyEval_GetFrame();  // borrowed
    Py_XINCREF(frame);
    Ref held(reinterpret_cast<PyObject*>(frame));
    while (frame != nullptr) {
        const std::string file = code_file(frame);
        if (file != kFinderFile && file != "<frozen _collections_abc>") {
            Ref globals(PyFrame_GetGlobals(frame));
            return script_globals(globals.get());
        }
        frame = PyFrame_GetBack(frame);
        held = Ref(reinterpret_cast<PyObject*>(frame));
    }
    return false;
}

// The interpreter's own import machinery reading the standard library.
bool importlib_is_calling() {
    PyFrameObject* frame = PyEval_GetFrame();  // borrowed
    return frame != nullptr && code_file(frame).starts_with("<frozen importlib._bootstrap");
}

// --- paths ---

// The path as text, or none for a descriptor (and for what is no path, which the call itself refuses).
std::optional<std::string> path_text(PyObject* path) {
    if (path == nullptr || path == Py_None) return ".";
    if (PyLong_Check(path)) return std::nullopt;
    Ref fs(PyOS_FSPath(path));
    if (!fs) {
        PyErr_Clear();
        return std::nullopt;
    }
    if (PyBytes_Check(fs.get())) return std::string(PyBytes_AS_STRING(fs.get()), PyBytes_GET_SIZE(fs.get()));
    return std::string(text_of(fs.get()));
}

// Where the path leads inside the sandbox: absolute, with every link followed (a missing part ends the
// following, the rest taken as written), so that a link of the vault that points out is seen as outside.
std::string resolved(const std::string& path) {
    std::deque<std::string> parts;
    auto push_parts = [&parts](std::string_view text, bool front) {
        std::deque<std::string> found;
        std::size_t at = 0;
        while (at <= text.size()) {
            std::size_t slash = text.find('/', at);
            if (slash == std::string_view::npos) slash = text.size();
            if (slash > at) found.emplace_back(text.substr(at, slash - at));
            at = slash + 1;
        }
        if (front) {
            parts.insert(parts.begin(), found.begin(), found.end());
        } else {
            parts.insert(parts.end(), found.begin(), found.end());
        }
    };
    if (!path.starts_with('/')) {
        char cwd[PATH_MAX];
        push_parts(::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/vault", false);
    }
    push_parts(path, false);
    std::string result;
    int links = 0;
    bool missing = false;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            result.resize(result.rfind('/') == std::string::npos ? 0 : result.rfind('/'));
            continue;
        }
        const std::string candidate = result + "/" + part;
        struct stat status {};
        missing = missing || ::lstat(candidate.c_str(), &status) != 0;
        if (missing || !S_ISLNK(status.st_mode) || ++links > 40) {
            result = candidate;
            continue;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(candidate.c_str(), target, sizeof target - 1);
        if (length < 0) {
            result = candidate;
            continue;
        }
        const std::string_view to(target, static_cast<std::size_t>(length));
        if (to.starts_with('/')) result.clear();
        push_parts(to, true);
    }
    return result.empty() ? "/" : result;
}

PyObject* refuse_outside(PyObject* path) {
    Ref shown(PyObject_Repr(path));
    if (shown) PyErr_Format(PyExc_PermissionError, "Permission denied: %U", shown.get());
    return nullptr;
}

int refused_outside(PyObject* path) {
    refuse_outside(path);
    return -1;
}

int refused_read_only(PyObject* path) {
    Ref made(PyObject_CallFunction(PyExc_PermissionError, "isO", EROFS, "Read-only file system", path));
    if (made) PyErr_SetObject(PyExc_PermissionError, made.get());
    return -1;
}

int refused_as_unsupported(std::string_view what) {
    PyErr_Format(PyExc_RuntimeError, "'%s' is not supported in this environment", std::string(what).c_str());
    return -1;
}

// What may be read outside the vault: the time zones always, the standard library by the import machinery
// (but no file of a module that is never made, whatever loader was made to read it).
bool readable_outside(const std::string& where) {
    return under(where, kZoneinfo) || where == kLocaltime ||
           (under(where, kStdlib) && importlib_is_calling() && !never_made_from(where));
}

int check_read(PyObject* path) {
    const std::optional<std::string> text = path_text(path);
    if (!text) return refused_outside(path);
    const std::string where = resolved(*text);
    if (under(where, kVault) || readable_outside(where)) return 0;
    return refused_outside(path);
}

int check_change(PyObject* path) {
    const std::optional<std::string> text = path_text(path);
    if (!text) return refused_outside(path);
    if (under(resolved(*text), kVault)) return refused_read_only(path);
    return refused_outside(path);
}

int check_open(PyObject* path, PyObject* flags_object) {
    const long flags =
        flags_object != nullptr && PyLong_Check(flags_object) ? PyLong_AsLong(flags_object) : 0;
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0) return check_change(path);
    return check_read(path);
}

PyObject* argument(PyObject* args, Py_ssize_t at) {
    return PyTuple_Check(args) && PyTuple_GET_SIZE(args) > at ? PyTuple_GET_ITEM(args, at) : nullptr;
}

// Events of calls that change files, and the argument that names what they change.
struct Change {
    std::string_view event;
    Py_ssize_t path_at;
};
constexpr Change kChanges[] = {
    {"os.mkdir", 0},  {"os.remove", 0},   {"os.rename", 0},   {"os.rmdir", 0},
    {"os.chmod", 0},  {"os.chown", 0},    {"os.utime", 0},    {"os.symlink", 1},
    {"os.link", 1},   {"os.truncate", 0}, {"os.chflags", 0},  {"os.lchflags", 0},
    {"os.lchmod", 0}, {"os.lchown", 0},   {"os.setxattr", 0}, {"os.removexattr", 0}};
constexpr std::string_view kReads[] = {"os.listdir", "os.scandir",  "os.chdir",
                                       "os.fwalk",   "os.getxattr", "os.listxattr"};
// Other programs and processes: refused whoever asks.
constexpr std::string_view kProcesses[] = {"os.system",        "os.exec",    "os.posix_spawn", "os.spawn",
                                           "os.fork",          "os.forkpty", "os.kill",        "os.killpg",
                                           "subprocess.Popen", "pty.spawn",  "ctypes.dlopen"};

// signal.pthread_kill hands its number to the C library as the address of a thread's record: any number
// but the script's own thread reads memory at random, with every signal blocked (so a crash there ends the
// runner unseen). No other thread of the runner is the script's to signal.
int check_thread(PyObject* thread) {
    // The event carries the number as the call hands it on (an int out of range already cut to its bits).
    const unsigned long ident = thread != nullptr && PyLong_Check(thread) ? PyLong_AsUnsignedLong(thread) : 0;
    if (ident == static_cast<unsigned long>(-1) && PyErr_Occurred()) PyErr_Clear();
    if (ident != 0 && ident == settled.script_thread) return 0;
    errno = ESRCH;
    PyErr_SetFromErrno(PyExc_OSError);
    return -1;
}

int audit(const char* event_name, PyObject* args, void*) {
    if (!settled.enforcing) return 0;
    const std::string_view event = event_name;
    if (event == "open") {
        PyObject* path = argument(args, 0);
        if (own_descriptor >= 0 && path != nullptr && PyLong_Check(path) &&
            PyLong_AsLong(path) == own_descriptor) {
            return 0;
        }
        return check_open(path, argument(args, 2));
    }
    for (const Change& change : kChanges) {
        if (event == change.event) return check_change(argument(args, change.path_at));
    }
    for (const std::string_view read : kReads) {
        if (event == read) return check_read(argument(args, 0));
    }
    for (const std::string_view process : kProcesses) {
        if (event == process) return refused_as_unsupported(event);
    }
    // New bytecode (code objects built or replaced, a function's code swapped) reaches past the interpreter's
    // checks into native memory; nothing the runner or the allowed modules do after start-up needs it.
    if (event == "code.__new__") return refused_as_unsupported(event);
    if (event == "object.__setattr__" && text_of(argument(args, 1)) == "__code__")
        return refused_as_unsupported("function.__code__");
    // Marshalled code (also what _imp.get_frozen_object is handed): only the standard library's own compiled
    // files, as the import machinery reads them.
    if (event == "marshal.loads" && !bytecode::from_standard_library(argument(args, 0)))
        return refused_as_unsupported(event);
    if (event == "marshal.load") return refused_as_unsupported(event);
    // The collector's lists reach objects still being built (the compiler's tables among them), whose
    // changes make bytecode that reads past its own constants.
    if (event == "gc.get_objects" || event == "gc.get_referrers" || event == "gc.get_referents")
        return refused_as_unsupported(event);
    // Code compiled under a name of the machinery's own would pass for it (importlib_is_calling).
    if (event == "compile" && machinery_file(text_of(argument(args, 1)))) {
        PyErr_Format(PyExc_RuntimeError, "'compile' of %R is not supported in this environment",
                     argument(args, 1));
        return -1;
    }
    if (event == "signal.pthread_kill") return check_thread(argument(args, 0));
    if ((event == "os.putenv" || event == "os.unsetenv") && script_is_calling()) {
        return refused_as_unsupported(event);
    }
    return 0;
}

// --- wrapped functions (wrapped.hpp) ---

// The metadata calls, which have no event: a path outside the vault is refused as a read is, whoever asks
// (os.path.isdir and its kin ask from the standard library).
PyObject* path_guarded(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    PyObject* original = wrapped_of(self).original;
    if (settled.enforcing && count >= 1) {
        const std::optional<std::string> text = path_text(args[0]);
        if (text) {
            const std::string where = resolved(*text);
            if (!under(where, kVault) && !readable_outside(where)) return refuse_outside(args[0]);
        }
    }
    return PyObject_Vectorcall(original, args, static_cast<std::size_t>(count), names);
}
PyMethodDef path_guarded_def = {"path_guarded",
                                reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&path_guarded)),
                                METH_FASTCALL | METH_KEYWORDS, nullptr};

// Refused to script code; others get the original.
PyObject* script_refused(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    if (settled.enforcing && script_is_calling()) {
        refused_as_unsupported(wrapped_of(self).shown);
        return nullptr;
    }
    return PyObject_Vectorcall(wrapped_of(self).original, args, static_cast<std::size_t>(count), names);
}
PyMethodDef script_refused_def = {
    "script_refused", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&script_refused)),
    METH_FASTCALL | METH_KEYWORDS, nullptr};

// --- what the finder and the environment mapping ask of this layer ---

// A module file of the vault, read off the script's clock: its bytes, or None for a candidate passed over
// (missing, a folder, under something that is no folder, refused, or outside the vault).
PyObject* read_module(PyObject*, PyObject* path) {
    const std::string_view text = text_of(path);
    if (text.empty() || !under(resolved(std::string(text)), kVault)) Py_RETURN_NONE;
    const time_limit::Paused reading;
    const int fd = ::open(std::string(text).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == EISDIR || errno == ENOTDIR || errno == EACCES || errno == EPERM) {
            Py_RETURN_NONE;
        }
        return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        Py_RETURN_NONE;
    }
    const std::optional<std::string> bytes = read_and_close(fd);
    if (!bytes) return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, path);
    return PyBytes_FromStringAndSize(bytes->data(), static_cast<Py_ssize_t>(bytes->size()));
}

PyObject* environ_used(PyObject*, PyObject*) {
    if (settled.enforcing && script_is_calling()) {
        refused_as_unsupported("os.environ");
        return nullptr;
    }
    Py_RETURN_NONE;
}

// builtins.__import__: script code may not import what reaches other processes, the network, native code
// or the machinery under this layer, even where it sits in sys.modules already (which no finder sees).
bool trusted_globals(PyObject* globals) {
    if (globals == nullptr || !PyDict_Check(globals) || script_globals(globals)) return false;
    PyObject* name = PyDict_GetItemString(globals, "__name__");  // borrowed
    PyObject* modules = PySys_GetObject("modules");              // borrowed
    PyObject* module =
        name != nullptr && modules != nullptr ? PyDict_GetItemWithError(modules, name) : nullptr;
    if (module == nullptr) {
        PyErr_Clear();
        return false;
    }
    return PyModule_Check(module) && PyModule_GetDict(module) == globals;
}

PyObject* guarded_import(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* keywords[] = {"name", "globals", "locals", "fromlist", "level", nullptr};
    PyObject* name = nullptr;
    PyObject* globals = nullptr;
    PyObject* locals = nullptr;
    PyObject* fromlist = nullptr;
    int level = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "U|OOOi:__import__", const_cast<char**>(keywords), &name,
                                     &globals, &locals, &fromlist, &level)) {
        return nullptr;
    }
    if (settled.enforcing && !trusted_globals(globals)) {
        std::string full(text_of(name));
        if (level > 0 && globals != nullptr && PyDict_Check(globals)) {
            std::string package(text_of(PyDict_GetItemString(globals, "__package__")));
            for (int up = 1; up < level && !package.empty(); ++up) {
                const std::size_t dot = package.rfind('.');
                package.resize(dot == std::string::npos ? 0 : dot);
            }
            full = full.empty() ? package : package + "." + full;
        }
        if (const std::optional<std::string> denied = denied_to_scripts(full))
            return module_not_found(*denied);
    }
    return PyObject_Call(settled.original_import, args, kwargs);
}
PyMethodDef guarded_import_def = {
    "__import__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&guarded_import)),
    METH_VARARGS | METH_KEYWORDS, nullptr};

PyMethodDef layer_methods[] = {{"read_module", read_module, METH_O, nullptr},
                               {"environ_used", environ_used, METH_NOARGS, nullptr},
                               {nullptr, nullptr, 0, nullptr}};
PyModuleDef layer_def = {
    PyModuleDef_HEAD_INIT, "_quondel_policy", nullptr, -1, layer_methods, nullptr, nullptr, nullptr, nullptr};

// The test build's stand-in for a script that found a way to write into the runner's memory: it writes a 0
// over the switch, through the kernel (which, unlike a plain store, fails instead of faulting on a page
// that cannot be written).
void overwrite_fault() {
#ifdef QUONDEL_SCRIPT_FAULTS
    int pipe_ends[2];
    if (faulted("overwrite:enforcing") && ::pipe(pipe_ends) == 0) {
        const char zero = 0;
        if (::write(pipe_ends[1], &zero, 1) == 1) (void)!::read(pipe_ends[0], &settled.enforcing, 1);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
    }
#endif
}

}  // namespace

bool in_standard_library(const std::string& path) {
    return under(resolved(path), kStdlib);
}

std::optional<std::string> standard_library_file(const std::string& path) {
    std::string where = resolved(path);
    if (!under(where, kStdlib)) return std::nullopt;
    return where;
}

std::optional<std::string> read_and_close(int fd) {
    std::string bytes;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
    }
    const int error = errno;
    ::close(fd);
    if (got < 0) {
        errno = error;
        return std::nullopt;
    }
    return bytes;
}

std::string script_folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(kVault)
                                      : std::string(kVault) + "/" + path.substr(0, slash);
}

void add_audit_hook() {
    PySys_AddAuditHook(audit, nullptr);
}

bool enforce(const std::string& folder) {
    Ref layer(PyModule_Create(&layer_def));
    if (!layer || !install_finder(layer.get(), folder) || !guard_import_steps()) return false;
    Ref os(PyImport_ImportModule("os"));
    Ref posix(os ? PyImport_ImportModule("posix") : nullptr);
    Ref path(posix ? PyImport_ImportModule("os.path") : nullptr);
    Ref sys(path ? PyImport_ImportModule("sys") : nullptr);
    if (!sys) return false;
    for (PyObject* module : {os.get(), posix.get()}) {
        for (const char* name : {"stat", "lstat", "access", "readlink", "statvfs", "pathconf"}) {
            const std::string shown = std::string("os.") + name;
            if (!wrap(module, name, &path_guarded_def, shown.c_str())) return false;
        }
    }
    if (!wrap(path.get(), "exists", &path_guarded_def, "os.path.exists") ||
        !wrap(os.get(), "getenv", &script_refused_def, "os.getenv") ||
        !wrap(os.get(), "getenvb", &script_refused_def, "os.getenvb") ||
        !wrap(sys.get(), "addaudithook", &script_refused_def, "sys.addaudithook")) {
        return false;
    }
    Ref builtins(PyImport_ImportModule("builtins"));
    settled.original_import = builtins ? PyObject_GetAttrString(builtins.get(), "__import__") : nullptr;
    Ref guarded(settled.original_import != nullptr ? PyCFunction_New(&guarded_import_def, nullptr) : nullptr);
    if (!guarded || PyObject_SetAttrString(builtins.get(), "__import__", guarded.get()) != 0 ||
        !bytecode::watch_reads()) {
        return false;
    }
    settled.script_thread = PyThread_get_thread_ident();
    settled.enforcing = true;
    if (::mprotect(&settled, sizeof settled, PROT_READ) != 0) {
        PyErr_SetFromErrno(PyExc_OSError);
        return false;
    }
    overwrite_fault();
    return true;
}

OwnDescriptor::OwnDescriptor(int fd) : was_(own_descriptor) {
    own_descriptor = fd;
}

OwnDescriptor::~OwnDescriptor() {
    own_descriptor = was_;
}

}  // namespace quondel_script::policy
