// Fuzz entry point for the reader of server-sent events: however the bytes are cut, the same events come
// out (the input is read whole, byte by byte and cut at a point the input's first byte chooses), and no
// event holds a line end it was not given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ostrel_agent/llm/sse.hpp"

namespace sse_fuzz {

using ostrel_agent::llm::SseEvent;
using ostrel_agent::llm::SseReader;

std::vector<SseEvent> read_cut(std::string_view text, std::size_t piece) {
    SseReader reader;
    std::vector<SseEvent> out;
    for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(text.substr(at, piece), out);
    return out;
}

}  // namespace sse_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sse_fuzz;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto whole = read_cut(text, text.size() + 1);
    if (read_cut(text, 1) != whole) std::abort();
    if (size > 0 && read_cut(text, 1 + data[0] % 7) != whole) std::abort();
    for (const SseEvent& e : whole) {
        if (e.event.find_first_of("\r\n") != std::string::npos ||
            e.id.find_first_of("\r\n") != std::string::npos || e.data.find('\r') != std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
