// Fuzz entry point for settings.json: any bytes are read as settings; whatever reads must write a text that
// reads back with no problems and writes the same text again. The one exception is a font size beyond a
// float's range: it is written as null, which the next reading reports. The text is also the one
// nlohmann-json's own pretty form gives for it. A store that saw the default settings file and reads only the
// members that differ from it (or from the file's own settings form) finds the same text, or leaves the file
// to be read whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "ostrel_core/settings/seen.hpp"
#include "ostrel_core/settings/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto read = ostrel_core::settings::read_text(text);
    ostrel_core::settings::SeenFile seen;
    const std::string defaults = ostrel_core::settings::Settings{}.to_json();
    seen.read(defaults, defaults);
    if (auto form = seen.form_of(text)) {
        if (!read || !read->problems.empty() || *form != read->settings.to_json()) std::abort();
    }
    if (!read) return 0;
    const std::string written = read->settings.to_json();
    if (read->problems.empty()) {
        // Seen as it reads: its members in the settings form are taken as they stand.
        seen.read(written, written);
        if (auto form = seen.form_of(text); form && *form != written) std::abort();
    }
    auto again = ostrel_core::settings::read_text(written);
    if (!again) std::abort();
    if (nlohmann::json::parse(written).dump(2) + "\n" != written) std::abort();
    if (!again->problems.empty()) {
        if (again->problems.size() != 1 || again->problems[0] != "font_size") std::abort();
        return 0;
    }
    if (again->settings.to_json() != written) std::abort();
    return 0;
}
