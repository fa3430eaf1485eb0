// When a scan reads the notes it must: at once, or later, their places holding only their paths and names
// until then (a start that draws its first frame before it reads every note).
#pragma once

#include <cstdint>

namespace ostrel_core::note {

enum class Reads : std::uint8_t { Now, Later };

}  // namespace ostrel_core::note
