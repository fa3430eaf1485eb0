/*
 * Builds the answer to an unknown tool's name: the name as given, then `NAMES` in order, separated
 * by commas.
 */
#include "ostrel_agent/tools/names.hpp"

namespace ostrel_agent::tools {

std::string no_such_tool(std::string_view name) {
    std::string out = "There is no tool \u201c" + std::string(name) + "\u201d. The tools are: ";
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        if (i > 0) out += ", ";
        out += NAMES[i];
    }
    return out + ".";
}

}  // namespace ostrel_agent::tools
