#include "quondel_script/raise.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <string>

#include "quondel_script/py_ref.hpp"

namespace quondel_script {
namespace {

// Where a kind's type is found: a built-in, or a module's attribute under the interpreter's own name (some
// names of the list are kept under older ones by this interpreter).
struct Kind {
    std::string_view name;
    PyObject** builtin = nullptr;
    const char* module = nullptr;
    const char* attribute = nullptr;
};

const std::array<Kind, 57>& kinds() {
    static const std::array<Kind, 57> table = {{
        {"BaseException", &PyExc_BaseException},
        {"Exception", &PyExc_Exception},
        {"SystemExit", &PyExc_SystemExit},
        {"KeyboardInterrupt", &PyExc_KeyboardInterrupt},
        {"ArithmeticError", &PyExc_ArithmeticError},
        {"OverflowError", &PyExc_OverflowError},
        {"ZeroDivisionError", &PyExc_ZeroDivisionError},
        {"LookupError", &PyExc_LookupError},
        {"IndexError", &PyExc_IndexError},
        {"KeyError", &PyExc_KeyError},
        {"RuntimeError", &PyExc_RuntimeError},
        {"NotImplementedError", &PyExc_NotImplementedError},
        {"RecursionError", &PyExc_RecursionError},
        {"AttributeError", &PyExc_AttributeError},
        {"FrozenInstanceError", nullptr, "dataclasses", "FrozenInstanceError"},
        {"NameError", &PyExc_NameError},
        {"UnboundLocalError", &PyExc_UnboundLocalError},
        {"ValueError", &PyExc_ValueError},
        {"UnicodeDecodeError", &PyExc_UnicodeDecodeError},
        {"UnicodeEncodeError", &PyExc_UnicodeEncodeError},
        {"json.JSONDecodeError", nullptr, "json", "JSONDecodeError"},
        {"tomllib.TOMLDecodeError", nullptr, "tomllib", "TOMLDecodeError"},
        {"ImportError", &PyExc_ImportError},
        {"ModuleNotFoundError", &PyExc_ModuleNotFoundError},
        {"OSError", &PyExc_OSError},
        {"FileNotFoundError", &PyExc_FileNotFoundError},
        {"FileExistsError", &PyExc_FileExistsError},
        {"IsADirectoryError", &PyExc_IsADirectoryError},
        {"NotADirectoryError", &PyExc_NotADirectoryError},
        {"PermissionError", &PyExc_PermissionError},
        {"io.UnsupportedOperation", nullptr, "io", "UnsupportedOperation"},
        {"TimeoutError", &PyExc_TimeoutError},
        {"AssertionError", &PyExc_AssertionError},
        {"MemoryError", &PyExc_MemoryError},
        {"StopIteration", &PyExc_StopIteration},
        {"SyntaxError", &PyExc_SyntaxError},
        {"TypeError", &PyExc_TypeError},
        {"re.PatternError", nullptr, "re", "error"},
        {"binascii.Error", nullptr, "binascii", "Error"},
        {"binascii.Incomplete", nullptr, "binascii", "Incomplete"},
        {"statistics.StatisticsError", nullptr, "statistics", "StatisticsError"},
        {"_csv.Error", nullptr, "_csv", "Error"},
        {"decimal.DecimalException", nullptr, "decimal", "DecimalException"},
        {"decimal.Clamped", nullptr, "decimal", "Clamped"},
        {"decimal.InvalidOperation", nullptr, "decimal", "InvalidOperation"},
        {"decimal.ConversionSyntax", nullptr, "decimal", "ConversionSyntax"},
        {"decimal.DivisionByZero", nullptr, "decimal", "DivisionByZero"},
        {"decimal.DivisionImpossible", nullptr, "decimal", "DivisionImpossible"},
        {"decimal.DivisionUndefined", nullptr, "decimal", "DivisionUndefined"},
        {"decimal.Inexact", nullptr, "decimal", "Inexact"},
        {"decimal.InvalidContext", nullptr, "decimal", "InvalidContext"},
        {"decimal.Rounded", nullptr, "decimal", "Rounded"},
        {"decimal.Subnormal", nullptr, "decimal", "Subnormal"},
        {"decimal.Overflow", nullptr, "decimal", "Overflow"},
        {"decimal.Underflow", nullptr, "decimal", "Underflow"},
        {"decimal.FloatOperation", nullptr, "decimal", "FloatOperation"},
        {"asyncio.exceptions.InvalidStateError", nullptr, "asyncio.exceptions", "InvalidStateError"},
    }};
    return table;
}

// asyncio.exceptions from its own file: the package itself imports sockets, which a script may not have.
PyObject* asyncio_exceptions() {
    const char* const file = "/usr/lib/python3.11/asyncio/exceptions.py";
    std::ifstream in(file, std::ios::binary);
    const std::string source{std::istreambuf_iterator<char>(in), {}};
    if (source.empty()) {
        PyErr_SetString(PyExc_ImportError, "asyncio.exceptions could not be read");
        return nullptr;
    }
    Ref code(Py_CompileString(source.c_str(), file, Py_file_input));
    Ref module(code ? PyModule_New("asyncio.exceptions") : nullptr);
    if (!module) return nullptr;
    PyObject* globals = PyModule_GetDict(module.get());
    if (PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins()) != 0) return nullptr;
    Ref ran(PyEval_EvalCode(code.get(), globals, globals));
    return ran ? module.release() : nullptr;
}

// The type of a kind, looked up at its first use and kept; null with the error set when it cannot be had.
PyObject* type_of(const Kind& kind) {
    static std::array<PyObject*, 57> found{};
    const auto at = static_cast<std::size_t>(&kind - kinds().data());
    if (kind.builtin != nullptr) return *kind.builtin;
    if (found[at] != nullptr) return found[at];
    const std::string_view module_name = kind.module;
    Ref module(module_name == "asyncio.exceptions" ? asyncio_exceptions()
                                                   : PyImport_ImportModule(kind.module));
    if (!module) return nullptr;
    found[at] = PyObject_GetAttrString(module.get(), kind.attribute);
    return found[at];
}

// UnicodeDecodeError and UnicodeEncodeError make their text of a codec's fields, never of a message alone:
// one from the app is of a type of the same name beneath them whose text is its one argument, `msg`. Its
// fields hold what a codec's would: the encoding, no bytes or text, and `msg` as the reason.
PyObject* unicode_error(PyObject* type, PyObject* msg) {
    static PyObject* decode = nullptr;
    static PyObject* encode = nullptr;
    const bool decoding = type == PyExc_UnicodeDecodeError;
    PyObject*& made_type = decoding ? decode : encode;
    if (made_type == nullptr) {
        Ref str(PyObject_GetAttrString(PyExc_BaseException, "__str__"));
        Ref dict(str ? Py_BuildValue("{sO}", "__str__", str.get()) : nullptr);
        made_type = dict ? PyErr_NewException(
                               decoding ? "builtins.UnicodeDecodeError" : "builtins.UnicodeEncodeError", type,
                               dict.get())
                         : nullptr;
        if (made_type == nullptr) return nullptr;
    }
    Ref object(decoding ? PyBytes_FromStringAndSize(nullptr, 0) : PyUnicode_New(0, 0));
    Ref made(object ? PyObject_CallFunction(made_type, "sOnnO", "utf-8", object.get(), Py_ssize_t{0},
                                            Py_ssize_t{0}, msg)
                    : nullptr);
    Ref args(made ? PyTuple_Pack(1, msg) : nullptr);
    if (!args || PyObject_SetAttrString(made.get(), "args", args.get()) != 0) return nullptr;
    return made.release();
}

}  // namespace

std::span<const std::string_view> raise_kinds() {
    static const auto names = [] {
        std::array<std::string_view, 57> all{};
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = kinds()[i].name;
        return all;
    }();
    return names;
}

void raise_answer(std::string_view kind, std::string_view msg) {
    Ref text(PyUnicode_DecodeUTF8(msg.data(), static_cast<Py_ssize_t>(msg.size()), "replace"));
    if (!text) return;
    PyObject* type = PyExc_RuntimeError;
    for (const Kind& known : kinds()) {
        if (known.name != kind) continue;
        type = type_of(known);
        if (type == nullptr) return;  // its module failed to load: that error is raised instead
        break;
    }
    if (type == PyExc_UnicodeDecodeError || type == PyExc_UnicodeEncodeError) {
        Ref made(unicode_error(type, text.get()));
        if (made) PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(made.get())), made.get());
        return;
    }
    // It takes more arguments than a message: made without running its constructor, the message as its
    // one argument.
    if (kind == "json.JSONDecodeError" && type != PyExc_RuntimeError) {
        Ref made(reinterpret_cast<PyTypeObject*>(type)->tp_new(reinterpret_cast<PyTypeObject*>(type),
                                                               Ref(PyTuple_New(0)).get(), nullptr));
        Ref args(made ? PyTuple_Pack(1, text.get()) : nullptr);
        if (!args || PyObject_SetAttrString(made.get(), "args", args.get()) != 0) return;
        PyErr_SetObject(type, made.get());
        return;
    }
    PyErr_SetObject(type, text.get());
}

}  // namespace quondel_script
