// Fuzz entry point: front matter reading must neither crash nor hang, and every line it keeps must be a
// line of the note.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ostrel_core/props/read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto lines = ostrel_core::props::split_lines(text);
    auto reading = ostrel_core::props::entries(lines);
    if (!reading) {
        return 0;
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
