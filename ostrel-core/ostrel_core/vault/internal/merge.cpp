#include "ostrel_core/vault/internal/merge.hpp"

#include "ostrel_core/props/read.hpp"

namespace ostrel_core::vault::merge {

std::string_view body_of(std::string_view source_text) {
    std::string_view body = source_text;
    if (auto front = props::parse(source_text)) {
        // The body starts after as many line ends as the front matter has lines.
        std::size_t at = 0;
        for (std::size_t n = 0; n < front->body; ++n) {
            std::size_t end = body.find('\n', at);
            if (end == std::string_view::npos) {
                at = body.size();
                break;
            }
            at = end + 1;
        }
        body.remove_prefix(at);
    }
    while (!body.empty() && body.front() == '\n') body.remove_prefix(1);
    return body;
}

std::string joined(std::string_view target_text, std::string_view body) {
    std::string out(target_text);
    if (!out.empty() && out.back() != '\n') out.push_back('\n');
    out.push_back('\n');
    out.append(body);
    return out;
}

}  // namespace ostrel_core::vault::merge
