/*
 * Swaps an attribute of a Python object for a C function whose self is a capsule holding the
 * original callable. wrap() builds the capsule and installs the function; call_original() finds
 * the original again through wrapped_of().
 */
#include "quondel_script/wrapped.hpp"

#include "quondel_script/py_ref.hpp"

namespace quondel_script::policy {
namespace {

constexpr const char* kWrapped = "quondel.wrapped";

}  // namespace

const Wrapped& wrapped_of(PyObject* self) {
    return *static_cast<const Wrapped*>(PyCapsule_GetPointer(self, kWrapped));
}

bool wrap(PyObject* owner, const char* attribute, PyMethodDef* def, const char* shown) {
    PyObject* original = PyObject_GetAttrString(owner, attribute);
    if (original == nullptr) return false;
    auto* held = new Wrapped{original, shown};
    Ref self(PyCapsule_New(held, kWrapped, [](PyObject* capsule) {
        auto* gone = static_cast<Wrapped*>(PyCapsule_GetPointer(capsule, kWrapped));
        Py_DECREF(gone->original);
        delete gone;
    }));
    // Without a capsule no destructor will run, so both are released here; once it exists, the
    // capsule owns them and later failures need no clean-up.
    if (!self) {
        Py_DECREF(original);
        delete held;
        return false;
    }
    Ref wrapped(PyCFunction_New(def, self.get()));
    return wrapped && PyObject_SetAttrString(owner, attribute, wrapped.get()) == 0;
}

PyObject* call_original(PyObject* self, PyObject* const* args, Py_ssize_t count, PyObject* names) {
    return PyObject_Vectorcall(wrapped_of(self).original, args, static_cast<std::size_t>(count), names);
}

}  // namespace quondel_script::policy
