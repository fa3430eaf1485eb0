// The one result shape of an effectful call of the vault or the core that also gives a value back: the
// value and the effects the call produced. Calls that give nothing but effects return `Effects`.
#pragma once

#include "ostrel_core/effects/effect.hpp"

namespace ostrel_core::effects {

// A call's value and its effects, in the order they happened; `auto [ok, effects] = call(...)` takes it
// apart.
template <class T>
struct Done {
    T value;
    Effects effects;

    friend bool operator==(const Done&, const Done&) = default;
};

}  // namespace ostrel_core::effects
