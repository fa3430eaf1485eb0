/*
 * Turns interpreter values into JSON text and JSON values into interpreter values, both with an
 * explicit stack in place of recursion. Writing goes first in key order, straight into the
 * caller's buffer; if that fails, a second walk in the value's own order finds the error text.
 * Containers on the way out are held by reference until they are closed or the walk is destroyed.
 * On the way in, a container is linked into its parent while still empty and filled afterwards, so
 * one reference to the root owns the whole tree.
 */
#include "quondel_script/values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ostrel_script/proto/proto.hpp"
#include "quondel_script/py_ref.hpp"
#include "utf8kit/utf8.hpp"

namespace quondel_script {
namespace {

constexpr std::string_view kCannot =
    " cannot be handed to the app (str, int, float, bool, None, list and dict can)";

std::string refused_type(PyObject* value) {
    // The type's own name, as type(value).__name__ gives it.
    const char* name = Py_TYPE(value)->tp_name;
    // A type built in C may carry its module here: datetime.date is reported as date.
    if (const char* dot = std::strrchr(name, '.')) name = dot + 1;
    return "a " + std::string(name) + std::string(kCannot);
}

void append_text(std::string_view text, std::string& out) {
    ostrel_script::proto::write_value(nlohmann::json(std::string(text)), out);
}

// A list, tuple or dict being written: the members still to come (a dict's are in the walk's `members_`,
// from `first` on).
struct Open {
    PyObject* container = nullptr;  // held
    bool dict = false;
    std::size_t next = 0;
    // The size of `members_` when the container was opened; a list or tuple makes no use of it.
    std::size_t first = 0;
};

// A dict's member as it is written: key and value (held), and the key's UTF-8.
struct Member {
    PyObject* key;
    PyObject* value;
    // Points into the key's own cached UTF-8, which lasts while the key is held, or into the
    // walk's `scratch_`. Stays empty for a key that is no str.
    std::string_view text;
};

// One walk over the value. With `sorted`, a dict's members are written in their keys' byte order and a
// failure says only that there was one; else they come in the dict's order, so the failure found is the first
// in the value's own order.
class Walk {
  public:
    Walk(std::string& out, bool sorted) : out_(out), sorted_(sorted) {}
    // A failed run returns with containers still open; their references are dropped here.
    ~Walk() {
        while (!stack_.empty()) pop();
    }
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Takes one member of the innermost container per round. {"b": [1], "a": 2} in sorted order
    // writes "a" and 2, then "b", opens the list above the dict, writes 1, closes the list and
    // comes back to find the dict used up: {"a":2,"b":[1]}.
    std::optional<std::string> run(PyObject* root) {
        if (auto failed = visit(root)) return failed;
        while (!stack_.empty()) {
            Open& top = stack_.back();
            PyObject* member = nullptr;
            if (top.dict) {
                // The innermost dict's members are the tail of `members_`, since a nested dict
                // cuts its own off when it closes; reaching the end of the vector therefore means
                // this dict is done.
                if (top.first + top.next == members_.size()) {
                    close('}');
                    continue;
                }
                if (top.next != 0) out_ += ',';
                const Member& at = members_[top.first + top.next++];
                // Reached in the unsorted walk, as the sorted one refuses such a key on opening
                // the dict. For {"a": inf, 1: 2} the float is thus reported, not the key.
                if (!PyUnicode_CheckExact(at.key)) return "a dict with a key that is no str";
                append_text(at.text, out_);
                out_ += ':';
                member = at.value;
            } else {
                const bool list = PyList_Check(top.container);
                const Py_ssize_t size =
                    list ? PyList_GET_SIZE(top.container) : PyTuple_GET_SIZE(top.container);
                if (static_cast<Py_ssize_t>(top.next) >= size) {
                    close(']');
                    continue;
                }
                if (top.next != 0) out_ += ',';
                const auto at = static_cast<Py_ssize_t>(top.next++);
                member = list ? PyList_GET_ITEM(top.container, at) : PyTuple_GET_ITEM(top.container, at);
            }
            // May push onto `stack_` and move its elements, so `top` must not be used after this.
            if (auto failed = visit(member)) return failed;
        }
        return std::nullopt;
    }

  private:
    void pop() {
        const Open& top = stack_.back();
        if (top.dict) {
            for (std::size_t i = top.first; i < members_.size(); ++i) {
                Py_DECREF(members_[i].key);
                Py_DECREF(members_[i].value);
            }
            members_.resize(top.first);
        }
        // Forgetting the container here lets the same list stand twice side by side, as in [x, x];
        // only one inside itself is refused.
        open_.erase(top.container);
        Py_DECREF(top.container);
        stack_.pop_back();
    }

    void close(char end) {
        out_ += end;
        pop();
    }

    // Writes a scalar whole but merely opens a container, whose members `run` then visits. Types
    // are compared exactly, so a subclass of int or dict is refused.
    std::optional<std::string> visit(PyObject* value) {
        PyTypeObject* type = Py_TYPE(value);
        if (value == Py_None) {
            out_ += "null";
        } else if (type == &PyBool_Type) {
            out_ += value == Py_True ? "true" : "false";
        } else if (type == &PyLong_Type) {
            int overflow = 0;
            const long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
            // 2**63 - 1 and -2**63 still pass, 2**63 does not. The longest result has 20
            // characters, so `digits` has room.
            if (overflow != 0) return "an int too large";
            char digits[24];
            out_.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
        } else if (type == &PyFloat_Type) {
            const double d = PyFloat_AS_DOUBLE(value);
            if (!std::isfinite(d)) return "a float that is no number";
            ostrel_script::proto::write_value(nlohmann::json(d), out_);
        } else if (type == &PyUnicode_Type) {
            std::string scratch;
            append_text(utf8_view(value, scratch), out_);
        } else if (type == &PyList_Type || type == &PyTuple_Type || type == &PyDict_Type) {
            if (!open_.insert(value).second) return refused_type(value);
            Py_INCREF(value);
            // Pushed before the members are collected, so that a failure in `open_dict` still
            // leaves them to the destructor to release.
            stack_.push_back(Open{value, type == &PyDict_Type, 0, members_.size()});
            if (type == &PyDict_Type) return open_dict(value);
            out_ += '[';
        } else {
            return refused_type(value);
        }
        return std::nullopt;
    }

    std::optional<std::string> open_dict(PyObject* dict) {
        out_ += '{';
        const std::size_t first = members_.size();
        Py_ssize_t at = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(dict, &at, &key, &value)) {
            Py_INCREF(key);
            Py_INCREF(value);
            members_.push_back(Member{key, value, {}});
            if (!PyUnicode_CheckExact(key)) {
                if (sorted_) return "a dict with a key that is no str";
                continue;
            }
            // Only a key with a lone surrogate needs room of its own.
            members_.back().text = utf8_view(key, scratch_.emplace_back());
        }
        if (sorted_) {
            // Sorts this dict's part alone and leaves the outer dicts' members in place. Bytes
            // compare as unsigned, so "Z" comes before "a" and "a" before "é"; keys with equal
            // text keep the dict's order.
            std::stable_sort(members_.begin() + static_cast<std::ptrdiff_t>(first), members_.end(),
                             [](const Member& a, const Member& b) { return a.text < b.text; });
        }
        return std::nullopt;
    }

    std::string& out_;
    bool sorted_;
    std::vector<Open> stack_;
    std::vector<Member> members_;
    // A deque because adding to its end moves no string already there, which would break the views
    // in `members_`.
    std::deque<std::string> scratch_;
    std::unordered_set<PyObject*> open_;  // the containers being written, to find one that holds itself
};

}  // namespace

// The view lasts only as long as both `text` and an unchanged `scratch`.
std::string_view utf8_view(PyObject* text, std::string& scratch) {
    Py_ssize_t size = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size))
        return {utf8, static_cast<std::size_t>(size)};
    PyErr_Clear();  // a lone surrogate: written as U+FFFD
    scratch.clear();
    const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    const int kind = PyUnicode_KIND(text);
    const void* data = PyUnicode_DATA(text);
    for (Py_ssize_t i = 0; i < length; ++i) {
        Py_UCS4 c = PyUnicode_READ(kind, data, i);
        utf8kit::append(scratch, static_cast<char32_t>(c));  // a lone surrogate as U+FFFD
    }
    return scratch;
}

std::optional<std::string> append_json(PyObject* value, std::string& out) {
    const std::size_t mark = out.size();
    if (!Walk(out, true).run(value)) return std::nullopt;
    // Written in key order, a failure is found in another order than the value's own: walk it again in
    // that order, which fails too, for the failure the script is told of.
    out.resize(mark);
    std::string scratch;
    std::optional<std::string> failed = Walk(scratch, false).run(value);
    // A refusal stays a refusal even if the second walk finds nothing.
    return failed ? failed : std::optional<std::string>(refused_type(value));
}

namespace {

// Gives a new reference, or null with an exception set. A container comes back unfilled, an array
// as a list of full length with null slots.
PyObject* made_of(const nlohmann::json& value) {
    using Kind = nlohmann::json::value_t;
    switch (value.type()) {
        case Kind::boolean:
            return PyBool_FromLong(value.get<bool>() ? 1 : 0);
        case Kind::number_integer:
            return PyLong_FromLongLong(value.get<std::int64_t>());
        case Kind::number_unsigned: {
            const auto n = value.get<std::uint64_t>();
            // 2**63 becomes the float 9223372036854775808.0; larger numbers may be rounded.
            if (n > static_cast<std::uint64_t>(INT64_MAX)) return PyFloat_FromDouble(static_cast<double>(n));
            return PyLong_FromLongLong(static_cast<long long>(n));
        }
        case Kind::number_float:
            return PyFloat_FromDouble(value.get<double>());
        case Kind::string: {
            const auto& text = value.get_ref<const std::string&>();
            return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
        }
        case Kind::array:
            return PyList_New(static_cast<Py_ssize_t>(value.size()));
        case Kind::object:
            return PyDict_New();
        default:
            Py_RETURN_NONE;
    }
}

}  // namespace

PyObject* from_json(const nlohmann::json& value) {
    Ref root(made_of(value));
    if (!root || !value.is_structured()) return root.release();
    // The containers being filled (each owned by the one it is in, the first by `root`).
    struct Filling {
        const nlohmann::json* node;
        PyObject* made;
        nlohmann::json::const_iterator next;
        Py_ssize_t at = 0;
    };
    std::vector<Filling> stack{{&value, root.get(), value.cbegin()}};
    while (!stack.empty()) {
        Filling& top = stack.back();
        if (top.next == top.node->cend()) {
            stack.pop_back();
            continue;
        }
        const nlohmann::json& member = *top.next;
        PyObject* made = made_of(member);
        if (made == nullptr) return nullptr;
        if (top.node->is_array()) {
            // Takes over the reference to `made`, while PyDict_SetItem below adds its own, hence
            // the release there.
            PyList_SET_ITEM(top.made, top.at++, made);
        } else {
            const std::string& key = top.next.key();
            Ref text(PyUnicode_DecodeUTF8(key.data(), static_cast<Py_ssize_t>(key.size()), "replace"));
            const int set = text ? PyDict_SetItem(top.made, text.get(), made) : -1;
            Py_DECREF(made);
            if (set != 0) return nullptr;
        }
        // Must come before the push, which may move the stack and leave `top` dangling.
        ++top.next;
        if (member.is_structured()) stack.push_back({&member, made, member.cbegin()});
    }
    return root.release();
}

}  // namespace quondel_script
