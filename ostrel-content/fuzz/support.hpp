// Checks shared by the fuzz entry points of this package: a failed property aborts with its name, so the
// fuzzer reports it as a crash.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ostrel_content/code/token.hpp"
#include "ostrel_content/text/chars.hpp"

namespace fuzz_support {

inline void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

// Whether each byte of a text starts a character (as the package's decoder steps through it).
inline std::vector<bool> boundaries(std::string_view text) {
    std::vector<bool> at(text.size() + 1, false);
    for (std::size_t i = 0; i < text.size(); i += ostrel_content::text::char_at(text, i).len) at[i] = true;
    at[text.size()] = true;
    return at;
}

// Tokens sorted, not overlapping, not empty, inside the text and on character boundaries.
inline void check_spans(std::string_view text, const std::vector<ostrel_content::code::Span>& spans) {
    const std::vector<bool> at = boundaries(text);
    std::size_t last_end = 0;
    for (const auto& s : spans) {
        require(s.start < s.end, "token not empty");
        require(s.end <= text.size(), "token inside the text");
        require(s.start >= last_end, "tokens sorted and not overlapping");
        require(at[s.start] && at[s.end], "token on character boundaries");
        last_end = s.end;
    }
}

// `by_line`: one entry per LF plus one, each range inside its line and in order.
inline void check_lines(std::string_view text, const ostrel_content::code::ByLine& lines) {
    std::size_t count = 1;
    for (char c : text) count += c == '\n' ? 1 : 0;
    require(lines.size() == count, "one entry per line");
    std::size_t start = 0;
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const auto line = lines[j];
        const std::size_t lf = text.find('\n', start);
        const std::size_t len = (lf == std::string_view::npos ? text.size() : lf) - start;
        std::size_t last_end = 0;
        for (const auto& s : line) {
            require(s.start < s.end && s.end <= len, "range inside its line");
            require(s.start >= last_end, "ranges of a line in order");
            last_end = s.end;
        }
        start = lf == std::string_view::npos ? text.size() : lf + 1;
    }
}

}  // namespace fuzz_support
