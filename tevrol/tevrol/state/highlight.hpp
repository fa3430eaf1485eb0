// A styled range of an editor's text, set by the application from its syntax marks before each frame.
#pragma once

#include "termkit/style.hpp"
#include "tevrol/position.hpp"

namespace tevrol::state::highlight {

struct Highlight {
    Position start;
    // Inclusive: the last character of the range.
    Position end;
    termkit::Style style;
};

}  // namespace tevrol::state::highlight

namespace tevrol::state {
using highlight::Highlight;
}
