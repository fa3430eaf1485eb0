// The texts of the failure notices among a list of effects, in order: what a command told the user; and the
// text of one effect, for tests that check a single notice.
#pragma once

#include <string>
#include <vector>

#include "ostrel_core/effects/effect.hpp"

namespace ostrel_test {

inline std::vector<std::string> failures(const ostrel_core::effects::Effects& effects) {
    std::vector<std::string> out;
    for (const ostrel_core::effects::Effect& e : effects) {
        if (const auto* f = e.as<ostrel_core::effects::Failed>()) out.push_back(f->text);
    }
    return out;
}

// The message of a failure or a notice, or the title of a report; empty for an effect of any other kind.
inline std::string text_of(const ostrel_core::effects::Effect& e) {
    if (const auto* f = e.as<ostrel_core::effects::Failed>()) return f->text;
    if (const auto* n = e.as<ostrel_core::effects::Notice>()) return n->text;
    if (const auto* r = e.as<ostrel_core::effects::Report>()) return r->title;
    return {};
}

}  // namespace ostrel_test
