// Fuzz entry point for the reader of opencode's settings: cleaning the comments and trailing commas only
// ever drops bytes, leaves a text without "/" and "," as it is, and the JSON reader's error never quotes
// the text it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "ostrel_agent/opencode/opencode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace oc = ostrel_agent::opencode;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string plain = oc::jsonc(text);
    if (plain.size() > text.size()) std::abort();
    if (text.find_first_of("/,") == std::string_view::npos && plain != text) std::abort();
    auto read = oc::settings(text);
    if (!read && read.error().find("last read") != std::string::npos) std::abort();
    if (read) (void)oc::parse_all(*read, text);
    return 0;
}
