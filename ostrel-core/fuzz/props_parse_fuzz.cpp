// Fuzz entry point: front matter reading must neither crash nor hang, every line it keeps must be a line
// of the note, and the quick reading must give exactly what the full reading gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ostrel_core/props/read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto lines = ostrel_core::props::split_lines(text);
    auto reading = ostrel_core::props::entries(lines);
    auto full = ostrel_core::props::entries(lines, ostrel_core::props::Way::Full);
    if (reading.has_value() != full.has_value()) {
        std::abort();
    }
    if (!reading) {
        return 0;
    }
    if (reading->body != full->body || reading->entries != full->entries) {
        std::abort();
    }
    std::size_t last = 0;
    for (const auto& e : reading->entries) {
        if (e.start < last || e.end <= e.start || e.end >= reading->body) {
            std::abort();
        }
        last = e.end;
    }
    auto parsed = ostrel_core::props::parse(text);
    if (!parsed || parsed->props.size() != reading->entries.size()) {
        std::abort();
    }
    return 0;
}
