// Editor behaviour as data: a text with the cursor marked, the keys typed, and the text, cursor and
// mode expected after them.
#pragma once

#include <cstdint>

#include "support/marked.hpp"

namespace tevrol::testing {

struct KeyCase {
    const char* text;
    const char* keys;
    const char* want;
    state::EditorMode mode = state::EditorMode::Normal;
};

// Types the case's keys into an editor over its text and checks the outcome (with SCOPED_TRACE).
void check(const KeyCase& c);
// The same with the view set up first: wrapping width (0 for none), height, top row and its sub-row.
void check(const KeyCase& c, std::uint16_t width, std::uint16_t height, std::size_t top = 0,
           std::size_t sub = 0);

}  // namespace tevrol::testing
