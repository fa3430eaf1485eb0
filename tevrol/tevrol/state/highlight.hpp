// A styled range of an editor's text, set by the application from its syntax marks before each frame.
#pragma once

#include <cstdint>
#include <optional>

#include "tevrol/position.hpp"

namespace tevrol::state::highlight {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The look of a highlight: what it sets is patched over the base style.
struct HighlightStyle {
    std::optional<Rgb> fg;
    std::optional<Rgb> bg;
    bool bold = false;
    bool italic = false;
    bool underlined = false;
    bool dim = false;
    friend bool operator==(const HighlightStyle&, const HighlightStyle&) = default;
};

struct Highlight {
    Position start;
    // Inclusive: the last character of the range.
    Position end;
    HighlightStyle style;
};

}  // namespace tevrol::state::highlight

namespace tevrol::state {
using highlight::Highlight;
}
