#include "quondel_script/script_module.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <fcntl.h>
#include <frameobject.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_script/proto/proto.hpp"
#include "ostrel_script/vault_module.hpp"
#include "quondel_script/memory.hpp"
#include "quondel_script/policy.hpp"
#include "quondel_script/py_ref.hpp"
#include "quondel_script/raise.hpp"
#include "quondel_script/time_limit.hpp"
#include "quondel_script/values.hpp"

namespace quondel_script {
namespace {

namespace proto = ostrel_script::proto;

Wire* attached_wire = nullptr;

// --- the vault module: one C function for every row, its name as `self` ---

// The `call` line's arguments, written after `line`'s start; on failure the TypeError's text.
std::optional<std::string> gather(std::string_view name, PyObject* args, PyObject* kwargs,
                                  std::string& line) {
    const auto failed = [&](const std::string& why) { return std::string(name) + "(): " + why; };
    line += ",\"args\":[";
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) {
        if (i != 0) line += ',';
        if (auto error = append_json(PyTuple_GET_ITEM(args, i), line)) return failed(*error);
    }
    line += "],\"kwargs\":{";
    // Written in the keys' byte order; a failure is looked for again in the order the call gave them.
    std::vector<std::pair<std::string_view, PyObject*>> pairs;
    std::deque<std::string> scratch;
    bool keys_are_str = true;
    Py_ssize_t at = 0;
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    while (kwargs != nullptr && PyDict_Next(kwargs, &at, &key, &value)) {
        if (!PyUnicode_CheckExact(key)) {
            keys_are_str = false;
            break;
        }
        scratch.emplace_back();
        pairs.emplace_back(utf8_view(key, scratch.back()), value);
    }
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    bool ok = keys_are_str;
    for (std::size_t i = 0; ok && i < pairs.size(); ++i) {
        if (i != 0) line += ',';
        proto::write_value(nlohmann::json(std::string(pairs[i].first)), line);
        line += ':';
        ok = !append_json(pairs[i].second, line);
    }
    if (ok) {
        line += "}}}\n";
        return std::nullopt;
    }
    at = 0;
    while (PyDict_Next(kwargs, &at, &key, &value)) {
        std::string ignored;
        if (auto error = append_json(value, ignored)) return failed(*error);
        if (!PyUnicode_CheckExact(key)) return std::string(name) + "(): keywords must be strings";
    }
    return failed("an argument that cannot be handed to the app");
}

// The interpreter's instructions around a call (3.11): a call's own, the cache units after it, and the
// instruction that awaits what it gives.
static_assert(PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000);
constexpr unsigned char kPrecall = 166;
constexpr unsigned char kCall = 171;
constexpr unsigned char kCallFunctionEx = 142;
constexpr unsigned char kGetAwaitable = 131;
constexpr Py_ssize_t kPrecallCaches = 1;
constexpr Py_ssize_t kCallCaches = 4;

// Whether the script awaits the result of the call it makes now: the instruction after the call in the
// calling frame awaits.
bool awaited_call() {
    PyFrameObject* frame = PyEval_GetFrame();  // borrowed
    if (frame == nullptr) return false;
    Ref code(reinterpret_cast<PyObject*>(PyFrame_GetCode(frame)));
    Ref bytes(PyCode_GetCode(reinterpret_cast<PyCodeObject*>(code.get())));
    if (!bytes || !PyBytes_Check(bytes.get())) {
        PyErr_Clear();
        return false;
    }
    const auto* units = reinterpret_cast<const unsigned char*>(PyBytes_AS_STRING(bytes.get()));
    const Py_ssize_t size = PyBytes_GET_SIZE(bytes.get());
    Py_ssize_t at = PyFrame_GetLasti(frame);
    if (at < 0 || at % 2 != 0 || at >= size) return false;
    if (units[at] == kPrecall) at += 2 * (1 + kPrecallCaches);
    if (at < size && units[at] == kCall) {
        at += 2 * (1 + kCallCaches);
    } else if (at < size && units[at] == kCallFunctionEx) {
        at += 2;
    } else {
        return false;
    }
    return at < size && units[at] == kGetAwaitable;
}

PyObject* vault_call(PyObject* self, PyObject* args, PyObject* kwargs) {
    // Nothing is sent for a call whose result the script would wait for.
    if (awaited_call()) {
        PyErr_SetString(PyExc_RuntimeError, kNotAwaited);
        return nullptr;
    }
    std::string name_scratch;
    const std::string_view name = utf8_view(self, name_scratch);
    std::string line = "{\"call\":{\"name\":";
    proto::write_value(nlohmann::json(std::string(name)), line);
    if (auto error = gather(name, args, kwargs, line)) {
        PyErr_SetString(PyExc_TypeError, error->c_str());
        return nullptr;
    }
    attached_wire->flush_printed();
    attached_wire->send_line(line);
    line = {};
    const std::optional<std::string> answer = [] {
        const time_limit::Paused waiting;
        return attached_wire->read_line();
    }();
    if (!answer) ::_exit(1);  // the app is gone: no `done`
    const std::optional<proto::ToWorker> message = proto::read_to_worker(*answer);
    if (message) {
        if (const auto* returned = std::get_if<proto::ToWorker::Return>(&message->msg))
            return from_json(returned->value);
        if (const auto* raised = std::get_if<proto::ToWorker::Raise>(&message->msg)) {
            raise_answer(raised->kind, raised->msg);
            return nullptr;
        }
    }
    PyErr_SetString(PyExc_RuntimeError, "the app gave no answer");
    return nullptr;
}

std::vector<PyMethodDef>& vault_defs() {
    static std::vector<PyMethodDef> defs = [] {
        std::vector<PyMethodDef> made;
        for (const auto& row : ostrel_script::vault_module::rows()) {
            // The table's names are literals, so their bytes end in NUL.
            made.push_back(PyMethodDef{
                row.name.data(), reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&vault_call)),
                METH_VARARGS | METH_KEYWORDS, row.help.data()});
        }
        return made;
    }();
    return defs;
}

PyModuleDef vault_module_def = {
    PyModuleDef_HEAD_INIT, "vault", nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

PyObject* make_vault_module() {
    Ref module(PyModule_Create(&vault_module_def));
    if (!module) return nullptr;
    Ref module_name(PyUnicode_FromString("vault"));
    for (PyMethodDef& def : vault_defs()) {
        Ref self(PyUnicode_FromString(def.ml_name));
        Ref function(self ? PyCFunction_NewEx(&def, self.get(), module_name.get()) : nullptr);
        if (!function || PyModule_AddObjectRef(module.get(), def.ml_name, function.get()) != 0)
            return nullptr;
    }
    return module.release();
}

// --- the standard streams ---

// sys.stdout and sys.stderr alike: text written goes to the app, or, while a display text is made, into
// `collect`.
struct Printer {
    PyObject_HEAD std::string* collect;
};

PyObject* printer_write(PyObject* self, PyObject* text) {
    if (!PyUnicode_Check(text)) {
        PyErr_Format(PyExc_TypeError, "write() argument must be str, not %.100s", Py_TYPE(text)->tp_name);
        return nullptr;
    }
    std::string scratch;
    const std::string_view bytes = utf8_view(text, scratch);
    if (std::string* collect = reinterpret_cast<Printer*>(self)->collect) {
        collect->append(bytes);
    } else {
        attached_wire->print(bytes);
    }
    return PyLong_FromSsize_t(PyUnicode_GET_LENGTH(text));
}

PyObject* answer_none(PyObject*, PyObject*) {
    Py_RETURN_NONE;
}
PyObject* answer_false(PyObject*, PyObject*) {
    Py_RETURN_FALSE;
}
PyObject* answer_true(PyObject*, PyObject*) {
    Py_RETURN_TRUE;
}
PyObject* printer_encoding(PyObject*, void*) {
    return PyUnicode_FromString("utf-8");
}
PyObject* printer_errors(PyObject*, void*) {
    return PyUnicode_FromString("strict");
}
PyObject* printer_closed(PyObject*, void*) {
    Py_RETURN_FALSE;
}

PyMethodDef printer_methods[] = {{"write", printer_write, METH_O, nullptr},
                                 {"flush", answer_none, METH_NOARGS, nullptr},
                                 {"isatty", answer_false, METH_NOARGS, nullptr},
                                 {"writable", answer_true, METH_NOARGS, nullptr},
                                 {"readable", answer_false, METH_NOARGS, nullptr},
                                 {"seekable", answer_false, METH_NOARGS, nullptr},
                                 {nullptr, nullptr, 0, nullptr}};
PyGetSetDef printer_getset[] = {{"encoding", printer_encoding, nullptr, nullptr, nullptr},
                                {"errors", printer_errors, nullptr, nullptr, nullptr},
                                {"closed", printer_closed, nullptr, nullptr, nullptr},
                                {nullptr, nullptr, nullptr, nullptr, nullptr}};
PyType_Slot printer_slots[] = {
    {Py_tp_methods, printer_methods}, {Py_tp_getset, printer_getset}, {0, nullptr}};
PyType_Spec printer_spec = {"quondel_script.Printer", sizeof(Printer), 0, Py_TPFLAGS_DEFAULT, printer_slots};

// sys.stdin: a script reads nothing, so input() never reaches the wire.
PyObject* stdin_refuses(PyObject*, PyObject*) {
    PyErr_SetString(PyExc_RuntimeError, "'stdin' is not supported in this environment");
    return nullptr;
}
PyMethodDef stdin_methods[] = {{"read", stdin_refuses, METH_VARARGS, nullptr},
                               {"readline", stdin_refuses, METH_VARARGS, nullptr},
                               {"readlines", stdin_refuses, METH_VARARGS, nullptr},
                               {"fileno", stdin_refuses, METH_VARARGS, nullptr},
                               {"isatty", answer_false, METH_NOARGS, nullptr},
                               {"readable", answer_false, METH_NOARGS, nullptr},
                               {nullptr, nullptr, 0, nullptr}};
PyType_Slot stdin_slots[] = {{Py_tp_methods, stdin_methods}, {0, nullptr}};
PyType_Spec stdin_spec = {"quondel_script.Stdin", sizeof(PyObject), 0, Py_TPFLAGS_DEFAULT, stdin_slots};

PyObject* printer_type = nullptr;

PyObject* new_printer(std::string* collect) {
    auto* made = PyObject_New(Printer, reinterpret_cast<PyTypeObject*>(printer_type));
    if (made != nullptr) made->collect = collect;
    return reinterpret_cast<PyObject*>(made);
}

// io.open while a display text is made: the script's own file is read from the copy of its source, and a
// file of the standard library as the runner's own work (the policy keeps both from the script). Anything
// else, and whatever the script's own code opens meanwhile, goes to the interpreter's open under the policy.
struct SourceOpen {
    std::string path;
    int fd = -1;
    PyObject* open = nullptr;  // the interpreter's own
};
SourceOpen* source_open = nullptr;

PyObject* open_script_copy(PyObject*, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    // The display's own call: io.open(name, "rb"), with no code of the script running.
    std::string scratch;
    std::string mode_scratch;
    if (count == 2 && names == nullptr && PyUnicode_Check(args[0]) && PyUnicode_Check(args[1]) &&
        utf8_view(args[1], mode_scratch) == "rb" && PyEval_GetFrame() == nullptr) {
        const std::string name(utf8_view(args[0], scratch));
        int fd = -1;
        if (name == source_open->path && source_open->fd >= 0) {
            fd = ::fcntl(source_open->fd, F_DUPFD_CLOEXEC, 3);
        } else if (policy::in_standard_library(name)) {
            fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        } else {
            return PyObject_Vectorcall(source_open->open, args, static_cast<std::size_t>(count), names);
        }
        if (fd < 0) return PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, args[0]);
        const time_limit::Paused reading;
        const policy::OwnDescriptor own(fd);
        return PyObject_CallFunction(source_open->open, "is", fd, "rb");
    }
    return PyObject_Vectorcall(source_open->open, args, static_cast<std::size_t>(count), names);
}
PyMethodDef open_script_copy_def = {
    "open", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&open_script_copy)),
    METH_FASTCALL | METH_KEYWORDS, nullptr};

}  // namespace

void add_vault_module() {
    PyImport_AppendInittab("vault", make_vault_module);
}

bool attach_streams(Wire& wire) {
    attached_wire = &wire;
    printer_type = PyType_FromSpec(&printer_spec);
    Ref stdin_type(printer_type != nullptr ? PyType_FromSpec(&stdin_spec) : nullptr);
    Ref printer(stdin_type ? new_printer(nullptr) : nullptr);
    Ref reader(printer ? PyObject_CallNoArgs(stdin_type.get()) : nullptr);
    if (!reader) return false;
    for (const char* name : {"stdout", "stderr", "__stdout__", "__stderr__"}) {
        if (PySys_SetObject(name, printer.get()) != 0) return false;
    }
    for (const char* name : {"stdin", "__stdin__"}) {
        if (PySys_SetObject(name, reader.get()) != 0) return false;
    }
    return true;
}

std::string display_text(const std::string& path, int source_fd) {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref owned_type(type);
    Ref owned_value(value);
    Ref owned_traceback(traceback);
    if (type == nullptr) return "SystemError: an error without an exception";
    if (traceback != nullptr && value != nullptr) PyException_SetTraceback(value, traceback);

    // Made in the memory headroom (after a MemoryError there is no other). The script's code that it runs
    // (an exception's __str__, a property of its type) runs as any of the script's code does: under the
    // policy and on the script's clock, which stops once the display is made. When the time limit passes
    // meanwhile, the run ends with the TimeoutError.
    const memory::Headroom room;
    const bool spent_before = time_limit::spent();
    std::string text;
    Ref collector(new_printer(&text));
    Ref io(collector ? PyImport_ImportModule("io") : nullptr);
    Ref open(io ? PyObject_GetAttrString(io.get(), "open") : nullptr);
    PyObject* shown_stderr = PySys_GetObject("stderr");  // borrowed
    Ref script_stderr(Py_XNewRef(shown_stderr));
    SourceOpen source{path, source_fd, open.get()};
    Ref patched(open ? PyCFunction_New(&open_script_copy_def, nullptr) : nullptr);
    if (patched && PySys_SetObject("stderr", collector.get()) == 0 &&
        PyObject_SetAttrString(io.get(), "open", patched.get()) == 0) {
        source_open = &source;
        PyErr_Display(type, value, traceback);
        source_open = nullptr;
        (void)PyObject_SetAttrString(io.get(), "open", open.get());
    }
    if (script_stderr) (void)PySys_SetObject("stderr", script_stderr.get());
    PyErr_Clear();
    time_limit::stop_clock();
    if (!spent_before && time_limit::spent()) return time_limit::timeout_display();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty()) return text;
    // No display could be made (the interpreter is out of memory, say): the type's name alone.
    return reinterpret_cast<PyTypeObject*>(type)->tp_name;
}

}  // namespace quondel_script
