#include "quondel_script/interpreter.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quondel_script/depth.hpp"
#include "quondel_script/faults.hpp"
#include "quondel_script/memory.hpp"
#include "quondel_script/policy.hpp"
#include "quondel_script/py_ref.hpp"
#include "quondel_script/script_module.hpp"
#include "quondel_script/time_limit.hpp"

namespace quondel_script {
namespace {

// While the script compiles, no file is opened: a syntax error then shows its line from the source, not
// from a file of the script's name in the vault (which may hold other text).
bool compiling = false;

int refuse_opens_while_compiling(const char* event, PyObject*, void*) {
    if (!compiling || std::string_view(event) != "open") return 0;
    PyErr_SetString(PyExc_OSError, "no file is read while the script compiles");
    return -1;
}

std::string status_text(const PyStatus& status) {
    std::string text = status.err_msg != nullptr ? status.err_msg : "failed";
    if (status.func != nullptr) text = std::string(status.func) + ": " + text;
    return text;
}

// Runs a module that awaits at its top to its end; its result, or null with the error set. Nothing serves a
// wait: each time it yields, the RuntimeError is raised where it waits, and the script goes on.
PyObject* run_to_end(PyObject* coroutine) {
    PyObject* yielded = nullptr;
    PySendResult sent = PyIter_Send(coroutine, Py_None, &yielded);
    while (sent == PYGEN_NEXT) {
        Py_DECREF(yielded);
        Ref error(PyObject_CallFunction(PyExc_RuntimeError, "s", kNotAwaited));
        if (!error) return nullptr;
        yielded = PyObject_CallMethod(coroutine, "throw", "O", error.get());
        if (yielded == nullptr) {
            if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return nullptr;
            PyErr_Clear();
            Py_RETURN_NONE;
        }
    }
    return sent == PYGEN_RETURN ? yielded : nullptr;
}

// Whether the error set is a SystemExit with no code or 0, by which the script completed (cleared then);
// any other error stays set.
bool completed_by_exit() {
    if (!PyErr_ExceptionMatches(PyExc_SystemExit)) return false;
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref exit_code(value != nullptr ? PyObject_GetAttrString(value, "code") : nullptr);
    const bool completed = exit_code && (exit_code.get() == Py_None || (PyLong_Check(exit_code.get()) &&
                                                                        PyLong_AsLong(exit_code.get()) == 0));
    if (completed) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        PyErr_Clear();
        return true;
    }
    PyErr_Restore(type, value, traceback);
    return false;
}

// The C modules built into the interpreter that it keeps: what it needs to start, what the runner uses, and
// what the standard modules that scripts use need (json, re, datetime, pathlib, csv, statistics, hashlib,
// decimal, xml, ...). The rest (array, _struct's kin _pickle and _elementtree, fcntl, select, _socket,
// _posixsubprocess, gc, ...) is not in the table at all, so no loader of any kind makes them: each is
// native code a script does not need, any memory fault of which would be a script's way past the
// interpreter's checks. Standard modules with a Python form of their own (pickle, xml.etree) use that.
constexpr std::string_view kBuiltIn[] = {
    // the start and the runner
    "builtins", "sys", "_imp", "_thread", "_warnings", "_weakref", "_io", "marshal", "posix", "_codecs",
    "_abc", "_signal", "time", "_stat", "errno", "_locale", "atexit", "vault",
    // the standard modules' own
    "_collections", "_functools", "_operator", "itertools", "_sre", "_string", "_ast", "_opcode", "_bisect",
    "_heapq", "_random", "_statistics", "_struct", "_datetime", "_csv", "math", "cmath", "binascii", "zlib",
    "unicodedata", "pyexpat", "_md5", "_sha1", "_sha256", "_sha3", "_sha512", "_blake2"};

// Points the interpreter's table of built-in modules at the kept ones (before it starts, which reads it).
void narrow_built_in_modules() {
    static std::vector<_inittab> kept;
    kept.clear();
    for (const _inittab* entry = PyImport_Inittab; entry->name != nullptr; ++entry) {
        if (faulted(std::string("builtin:") + entry->name)) continue;
        if (std::find(std::begin(kBuiltIn), std::end(kBuiltIn), std::string_view(entry->name)) !=
            std::end(kBuiltIn)) {
            kept.push_back(*entry);
        }
    }
    kept.push_back({nullptr, nullptr});
    PyImport_Inittab = kept.data();
}

}  // namespace

std::expected<void, std::string> start_interpreter() {
    memory::install_interpreter_allocators();
    PyPreConfig pre;
    PyPreConfig_InitIsolatedConfig(&pre);
    pre.utf8_mode = 1;
    PyStatus status = Py_PreInitialize(&pre);
    if (PyStatus_Exception(status)) return std::unexpected(status_text(status));

    PyConfig config;
    PyConfig_InitIsolatedConfig(&config);
    config.site_import = 0;
    config.install_signal_handlers = 0;
    config.write_bytecode = 0;
    config.pathconfig_warnings = 0;
    config.parse_argv = 0;
    status = PyConfig_SetString(&config, &config.home, L"/usr");
    if (!PyStatus_Exception(status))
        status = PyConfig_SetString(&config, &config.program_name, L"quondel-script");
    config.module_search_paths_set = 1;
    // The test build's fault: a search path without the standard library, which the start cannot do without.
    const bool fail = faulted("interpreter");
    for (const wchar_t* folder :
         {fail ? L"/quondel-no-stdlib" : L"/usr/lib/python3.11", L"/usr/lib/python3.11/lib-dynload"}) {
        if (!PyStatus_Exception(status))
            status = PyWideStringList_Append(&config.module_search_paths, folder);
    }
    add_vault_module();
    narrow_built_in_modules();
    policy::add_audit_hook();
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) return std::unexpected(status_text(status));
    return {};
}

namespace {

// The test build's stand-in for a bug of the interpreter's that a script found: a write to an address of no
// mapping, outside the stack.
__attribute__((no_sanitize("address"))) void address_fault() {
#ifdef QUONDEL_SCRIPT_FAULTS
    if (faulted("crash:address")) *reinterpret_cast<volatile int*>(std::uintptr_t{16}) = 1;
#endif
}

// The test build's stand-in for native code that a script reaches: a call through another ABI of the
// machine, made from the main thread while the time limit's thread runs, as the script would make it.
void other_abi_faults() {
#if defined(QUONDEL_SCRIPT_FAULTS) && defined(__x86_64__)
    if (faulted("abi:x32")) {
        constexpr long kX32Bit = 0x40000000;  // __X32_SYSCALL_BIT
        ::syscall(kX32Bit | SYS_getpid);
    }
    if (faulted("abi:i386")) {
        constexpr long kI386Getpid = 20;
        long result = kI386Getpid;
        asm volatile("int $0x80" : "+a"(result) : : "memory");
    }
#endif
}

}  // namespace

std::optional<std::string> run_script(Wire& wire, const ostrel_script::proto::ToWorker::Start& start,
                                      int source_fd) {
    const std::string& source = start.source;
    const std::string& path = start.path;
    if (!attach_streams(wire) || !depth::cap_recursion() || !time_limit::arm_interpreter() ||
        !depth::guard_stack(wire.fds().out)) {
        return display_text(path, source_fd);
    }
    // The test build's tests of the sandbox alone leave this layer out.
    if (!faulted("policy") && !policy::enforce(policy::script_folder(path)))
        return display_text(path, source_fd);
    // A display text shows at most the innermost 100 frames.
    Ref limit(PyLong_FromLong(100));
    if (!limit || PySys_SetObject("tracebacklimit", limit.get()) != 0) return display_text(path, source_fd);
    // Through compile(), which takes the text with its length: a NUL byte in it is an error, not an end.
    Ref text(PyUnicode_DecodeUTF8(source.data(), static_cast<Py_ssize_t>(source.size()), "replace"));
    Ref name(PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "replace"));
    if (!text || !name) return display_text(path, source_fd);
    // The parser recurses on the C stack for every level.
    if (source.size() > depth::kCheckedFrom && depth::too_deeply_nested(source)) {
        PyErr_SetString(PyExc_SyntaxError, "Source is too deeply nested");
        return display_text(path, source_fd);
    }
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    PyObject* compile = builtins != nullptr ? PyDict_GetItemString(builtins, "compile") : nullptr;
    if (compile == nullptr) return "SystemError: the interpreter has no compile()";
    if (PySys_AddAuditHook(refuse_opens_while_compiling, nullptr) != 0) return display_text(path, source_fd);
    // The interpreter's start is behind the limits, which count from here.
    memory::set_limits(start.limits.memory);
    time_limit::start_clock();
    compiling = true;
    // A top-level await compiles: the module then runs as a coroutine (below).
    Ref code(
        PyObject_CallFunction(compile, "OOsi", text.get(), name.get(), "exec", PyCF_ALLOW_TOP_LEVEL_AWAIT));
    compiling = false;
    if (!code) return display_text(path, source_fd);
    PyObject* main = PyImport_AddModule("__main__");  // borrowed
    if (main == nullptr) return display_text(path, source_fd);
    PyObject* globals = PyModule_GetDict(main);  // borrowed
    other_abi_faults();
    address_fault();
    Ref result(PyEval_EvalCode(code.get(), globals, globals));
    if (result && (reinterpret_cast<PyCodeObject*>(code.get())->co_flags & CO_COROUTINE) != 0 &&
        PyCoro_CheckExact(result.get())) {
        result = Ref(run_to_end(result.get()));
    }
    // The clock runs on through a display text, which may run the script's code.
    if (result || completed_by_exit()) {
        time_limit::stop_clock();
        return std::nullopt;
    }
    return display_text(path, source_fd);
}

}  // namespace quondel_script
