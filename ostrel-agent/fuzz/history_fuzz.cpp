// Fuzz entry point for the conversation history of session files: whatever is read is written back, and
// what was written reads again into the same text (read, write, read is stable); nothing crashes on deep or
// broken JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ostrel_agent/llm/message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ostrel_agent::llm;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto history = read_history(text);
    if (!history) return 0;
    std::string once = write_history(*history);
    auto again = read_history(once);
    if (!again || write_history(*again) != once) std::abort();
    for (const Message& m : *again) {
        for (const ToolCall& call : m.tool_calls()) {
            if (!call.arguments.is_object()) std::abort();
        }
    }
    return 0;
}
