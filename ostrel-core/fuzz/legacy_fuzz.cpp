// Fuzz entry point for the older settings file: any bytes are read as RON; a map that reads becomes settings
// whose text reads back cleanly (but for a font size beyond a float's range, written as null) and writes the
// same text again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ostrel_core/settings/ron.hpp"
#include "ostrel_core/settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto map = ostrel_core::settings::read_ron_map(text);
    if (!map) return 0;
    const std::string written = ostrel_core::settings::Settings::from_legacy(*map).to_json();
    auto again = ostrel_core::settings::read_text(written);
    if (!again) std::abort();
    if (!again->problems.empty()) {
        if (again->problems.size() != 1 || again->problems[0] != "font_size") std::abort();
        return 0;
    }
    if (again->settings.to_json() != written) std::abort();
    return 0;
}
