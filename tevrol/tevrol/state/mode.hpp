// The vim mode of an editor.
#pragma once

#include <cstdint>
#include <string>

namespace tevrol::state::mode {

enum class EditorMode : std::uint8_t { Normal = 0, Insert = 1, Visual = 2, Search = 3 };

// "Normal", "Insert", "Visual" or "Search".
std::string name(EditorMode mode);

}  // namespace tevrol::state::mode

namespace tevrol::state {
using mode::EditorMode;
}
