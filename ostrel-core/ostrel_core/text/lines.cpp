/*
 * Cuts a text at its line feeds in one forward pass, copying none of it.
 */
#include "ostrel_core/text/lines.hpp"

namespace ostrel_core::text {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    for (std::size_t nl; (nl = text.find('\n', from)) != std::string_view::npos; from = nl + 1) {
        lines.push_back(text.substr(from, nl - from));
    }
    // For "a\n", from is 2 here, the text's size, which substr still accepts.
    lines.push_back(text.substr(from));
    return lines;
}

}  // namespace ostrel_core::text
