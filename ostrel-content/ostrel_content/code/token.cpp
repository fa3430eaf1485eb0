/*
 * Picks the scanner for a content kind and cuts its token ranges at line feeds in one forward
 * pass, which relies on the tokens being sorted by start and not overlapping.
 */
#include "ostrel_content/code/token.hpp"

#include <algorithm>

#include "ostrel_content/json/spans.hpp"
#include "ostrel_content/xml/format.hpp"
#include "ostrel_content/yaml/spans.hpp"

namespace ostrel_content::code {

std::vector<Span> spans(std::uint8_t kind, std::string_view text) {
    switch (kind) {
        case 0:
        case 5:
        case 6:
            return {};
        case 1:
            return json::spans(text);
        case 3:
            return yaml::spans(text);
        default:
            return xml::spans(text);
    }
}

ByLine by_line(std::string_view text, const std::vector<Span>& tokens) {
    ByLine out;
    out.spans_.reserve(tokens.size());
    std::size_t cursor = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t lf = text.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        while (cursor < tokens.size() && tokens[cursor].end <= start) ++cursor;
        // `k` runs ahead while `cursor` stays, since a token that passes this line's end is needed
        // again for the next line.
        for (std::size_t k = cursor; k < tokens.size() && tokens[k].start < end; ++k) {
            // For "ab\ncd" the token [1, 4) gives [1, 2) on the first line and [0, 1) on the
            // second.
            const std::size_t s = std::max(tokens[k].start, start);
            const std::size_t e = std::min(tokens[k].end, end);
            // An empty line inside a longer token makes `s` equal to `e` and gets no range.
            if (s < e) out.spans_.push_back({s - start, e - start, tokens[k].token});
        }
        out.first_.push_back(out.spans_.size());
        if (lf == std::string_view::npos) break;
        start = lf + 1;
    }
    return out;
}

}  // namespace ostrel_content::code
