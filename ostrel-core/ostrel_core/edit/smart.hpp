// Smart typography while a note is typed: straight quotes become curly ones, a double hyphen an em dash,
// and "(c)", "(r)", "(tm)", "->", "<-" and "..." their symbols. Called after each typed character; code
// (fenced or inline) and the front matter are left alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "ostrel_core/edit/positions.hpp"

namespace ostrel_core::edit {

// The switches of the settings word.
inline constexpr std::uint32_t kSmartQuotes = 0x1;
inline constexpr std::uint32_t kSmartDashes = 0x100;
inline constexpr std::uint32_t kTextReplace = 0x10000;

// Fixes the character just typed before character position `caret` by the switches in `settings`; gives
// whether the text changed, and the new caret.
std::pair<bool, CharPos> smart_fix(std::string& text, CharPos caret, std::uint32_t settings);

}  // namespace ostrel_core::edit
