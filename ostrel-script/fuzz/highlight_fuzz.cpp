// Fuzz entry point for Python highlighting: any bytes give tokens and spans inside the text, in its order
// and not overlapping; marks sorted, each inside its line's characters; and the cache gives what reading
// the text anew gives.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_script/highlight/highlight.hpp"
#include "ostrel_script/highlight/tokens.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace hl = ostrel_script::highlight;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::size_t at = 0;
    for (const hl::Token& t : hl::tokenize(text)) {
        if (t.start < at || t.end < t.start || t.end > text.size()) __builtin_trap();
        at = t.end;
    }
    at = 0;
    const std::vector<hl::Span> spans = hl::spans(text);
    for (const hl::Span& s : spans) {
        if (s.start < at || s.end <= s.start || s.end > text.size()) __builtin_trap();
        at = s.end;
    }

    std::vector<std::size_t> line_chars;
    std::size_t from = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', from);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        line_chars.push_back(ostrel_core::text::char_count(text.substr(from, end - from)));
        if (nl == std::string_view::npos) break;
        from = nl + 1;
    }
    const std::vector<hl::Mark> marks = hl::marks(text, 0, line_chars.size() + 1);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const hl::Mark& m = marks[i];
        if (m.line >= line_chars.size() || m.start > m.end || m.end > line_chars[m.line]) __builtin_trap();
        if (i > 0 &&
            (marks[i - 1].line > m.line || (marks[i - 1].line == m.line && marks[i - 1].end > m.start))) {
            __builtin_trap();
        }
    }
    hl::Cache cache;
    const std::size_t first = line_chars.size() / 3, end = first + 1 + line_chars.size() / 2;
    if (cache.marks(1, text, first, end) != hl::marks(text, first, end)) __builtin_trap();
    return 0;
}
