// Fuzz entry point for agent-allowed.json: whatever reads as the file's map writes back into bytes that read
// as the same map (read, write, read is stable); nothing crashes on deep, broken or huge JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ostrel_agent/allow/allowed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace allow = ostrel_agent::allow;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto map = allow::parsed(bytes);
    if (!map) {
        if (!map.error().text().starts_with("agent-allowed.json could not be read (")) std::abort();
        return 0;
    }
    const std::string once = allow::written(*map);
    auto again = allow::parsed(once);
    if (!again || *again != *map || allow::written(*again) != once) std::abort();
    return 0;
}
