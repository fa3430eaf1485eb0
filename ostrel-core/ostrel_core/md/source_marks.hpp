// The style marks the editor draws over a note's Markdown source: front matter and fenced code, headings,
// wiki links and embeds, tags, inline code. Runs on every frame that draws the editor, so it keeps no state
// and positions are characters (Unicode scalar values) within the line, not bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel_core::md {

// The style of a stretch of source text.
struct Mark {
    enum class Kind : std::uint8_t { Heading, Link, Code, Tag };
    Kind kind;
    std::uint8_t level = 0;  // 1 to 6 for a heading, else 0

    bool operator==(const Mark&) const = default;
};

// One mark on one line: characters [start, end) of line `line`.
struct SourceMark {
    std::size_t line;
    std::size_t start;
    std::size_t end;
    Mark mark;

    bool operator==(const SourceMark&) const = default;
};

// The marks of lines [first, end) of `text`, in line order and, within a line, in position order. The
// lines before `first` are walked for the front matter and fence state only.
std::vector<SourceMark> source_marks(std::string_view text, std::size_t first, std::size_t end);
// The same into `out` (cleared first), so that a caller drawing every frame can keep one buffer.
void source_marks_into(std::string_view text, std::size_t first, std::size_t end,
                       std::vector<SourceMark>& out);

}  // namespace ostrel_core::md
