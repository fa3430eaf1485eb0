// The texts of the failure notices among a list of effects, in order: what a command told the user.
#pragma once

#include <string>
#include <vector>

#include "ostrel_core/effects/effect.hpp"

namespace ostrel_test {

inline std::vector<std::string> failures(const ostrel_core::effects::Effects& effects) {
    std::vector<std::string> out;
    for (const ostrel_core::effects::Effect& e : effects) {
        if (e.kind == ostrel_core::effects::Effect::Failed) out.push_back(e.text);
    }
    return out;
}

}  // namespace ostrel_test
