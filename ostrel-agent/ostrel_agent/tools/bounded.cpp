/*
 * Cuts a text that outgrows the thread's limit and appends `CUT_NOTE`; a shorter one comes back
 * unchanged.
 */
#include "ostrel_agent/tools/bounded.hpp"

#include <cstdint>

#include "ostrel_core/content/limits.hpp"

namespace ostrel_agent::tools {

std::string bounded(std::string text) {
    const std::uint64_t limit = std::uint64_t{ostrel_core::content::limits().agent_kb} * 1024;
    if (limit == 0 || text.size() <= limit) return text;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    if (cut > 0) {
        // The search starts at `cut - 1`, so a line that ends right at the cut is kept whole.
        if (const std::size_t line_end = text.rfind('\n', cut - 1); line_end != std::string::npos)
            cut = line_end + 1;
    }
    text.resize(cut);
    text += CUT_NOTE;
    return text;
}

}  // namespace ostrel_agent::tools
