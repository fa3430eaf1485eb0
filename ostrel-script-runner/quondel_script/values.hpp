// Values between the interpreter and the wire: what a script hands to a `vault` function goes out as JSON
// written straight into the call's line, and what the app answers comes back as interpreter values.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quondel_script {

// Appends `value` to `out` as the wire writes JSON (keys of an object in ascending byte order), by the
// value's exact type: None, bool, int within 64 bits, finite float, str, list, tuple and dict with str keys.
// Otherwise the error text, the first failure in the value's own order, and `out` holds a part of the value.
// Nesting is walked with a stack of its own, so any depth goes; a list or dict that holds itself is refused
// under its type name. Runs no Python code.
std::optional<std::string> append_json(PyObject* value, std::string& out);

// The interpreter value of a JSON value (an array a list, an object a dict in its key order); a new
// reference, or null with MemoryError set.
PyObject* from_json(const nlohmann::json& value);

// The UTF-8 of a str; a lone surrogate becomes U+FFFD, so that the text can always be sent.
std::string_view utf8_view(PyObject* text, std::string& scratch);

}  // namespace quondel_script
