#include "quondel_script/interpreter.hpp"

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <utility>

#include "quondel_script/faults.hpp"

namespace quondel_script {
namespace {

// A strong reference, released when it goes.
class Ref {
  public:
    explicit Ref(PyObject* object = nullptr) : object_(object) {}
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() { Py_XDECREF(object_); }
    PyObject* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    PyObject* object_;
};

// The text of a str as UTF-8; a lone surrogate becomes U+FFFD, so that the text can always be sent.
std::string utf8_of(PyObject* text) {
    if (text == nullptr || !PyUnicode_Check(text)) return {};
    Ref bytes(PyUnicode_AsEncodedString(text, "utf-8", "replace"));
    if (!bytes) {
        PyErr_Clear();
        return {};
    }
    return std::string(PyBytes_AS_STRING(bytes.get()),
                       static_cast<std::size_t>(PyBytes_GET_SIZE(bytes.get())));
}

// The raised exception as "<type>: <message>", the type named as Python names it (module in front unless it
// is a built-in). Clears the error.
std::string raised_text() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    Ref owned_type(type);
    Ref owned_value(value);
    Ref owned_traceback(traceback);
    if (type == nullptr) return "SystemError: an error without an exception";
    Ref qualname(PyObject_GetAttrString(type, "__qualname__"));
    Ref module(PyObject_GetAttrString(type, "__module__"));
    PyErr_Clear();
    std::string text = utf8_of(qualname.get());
    const std::string module_name = utf8_of(module.get());
    if (!module_name.empty() && module_name != "builtins" && module_name != "__main__") {
        text = module_name + "." + text;
    }
    Ref message(value != nullptr ? PyObject_Str(value) : nullptr);
    PyErr_Clear();
    const std::string said = utf8_of(message.get());
    if (!said.empty()) text += ": " + said;
    return text;
}

std::string status_text(const PyStatus& status) {
    std::string text = status.err_msg != nullptr ? status.err_msg : "failed";
    if (status.func != nullptr) text = std::string(status.func) + ": " + text;
    return text;
}

}  // namespace

std::expected<void, std::string> start_interpreter() {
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
    if (!PyStatus_Exception(status)) status = Py_InitializeFromConfig(&config);
    PyConfig_Clear(&config);
    if (PyStatus_Exception(status)) return std::unexpected(status_text(status));
    return {};
}

std::optional<std::string> run_script(const std::string& source, const std::string& path) {
    // Through compile(), which takes the text with its length: a NUL byte in it is an error, not an end.
    Ref text(PyUnicode_DecodeUTF8(source.data(), static_cast<Py_ssize_t>(source.size()), "replace"));
    Ref name(PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "replace"));
    if (!text || !name) return raised_text();
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    PyObject* compile = builtins != nullptr ? PyDict_GetItemString(builtins, "compile") : nullptr;
    if (compile == nullptr) return "SystemError: the interpreter has no compile()";
    Ref code(PyObject_CallFunction(compile, "OOs", text.get(), name.get(), "exec"));
    if (!code) return raised_text();
    PyObject* main = PyImport_AddModule("__main__");  // borrowed
    if (main == nullptr) return raised_text();
    PyObject* globals = PyModule_GetDict(main);  // borrowed
    Ref result(PyEval_EvalCode(code.get(), globals, globals));
    if (!result) return raised_text();
    return std::nullopt;
}

}  // namespace quondel_script
