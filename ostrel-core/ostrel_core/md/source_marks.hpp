// The style marks the editor draws over a note's Markdown source: front matter and fenced code, headings,
// wiki links and embeds, tags, inline code. Runs on every frame that draws the editor, so it keeps no state
// and positions are characters (Unicode scalar values) within the line, not bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ostrel_core/md/fence.hpp"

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

// What the marks of a line depend on from the lines above it: whether the text opens with front matter,
// whether it is still open, and the fenced-code state. An editor keeps it for lines it has walked, so that
// marking the lines on screen need not walk the text from its start.
struct MarkState {
    bool front_matter = false;  // the text's first line is "---"
    bool in_front = false;
    Fence fence;

    // The state at the start of a text whose first line is `line0`.
    static MarkState start(std::string_view line0);
    // Steps over line `index` (no line end); true when the whole line is code (front matter or fenced).
    bool take(std::string_view line, std::size_t index);
};

// The inline marks (wiki links and embeds, tags, inline code) of `line`, line `index` of its text and
// neither code nor a heading, from byte `from` on, appended to `out`. `from` is a place the scan from the
// line's start reaches (the end of a mark, or the start of a character outside every mark; 0 is one),
// `chars` characters into the line: the marks from there on are those of the whole line's scan. Gives the
// byte of the first link or code opener from `from` on that the line does not close (npos when none):
// before it, the marks found and the places between them depend on no byte past a mark's end or the next
// three bytes, so an editor may scan a long line again only from shortly before a change.
std::size_t inline_marks_from(std::string_view line, std::size_t index, std::size_t from, std::size_t chars,
                              std::vector<SourceMark>& out);

// The marks of the lines of `lines` (joined by "\n"), the first of which is line `first` of a text whose
// state at that line is `state`; line numbers in the marks count from the text's start.
void source_marks_from(std::string_view lines, std::size_t first, MarkState state,
                       std::vector<SourceMark>& out);

// The marks of lines [first, end) of `text`, in line order and, within a line, in position order. The
// lines before `first` are walked for the front matter and fence state only.
std::vector<SourceMark> source_marks(std::string_view text, std::size_t first, std::size_t end);
// The same into `out` (cleared first), so that a caller drawing every frame can keep one buffer.
void source_marks_into(std::string_view text, std::size_t first, std::size_t end,
                       std::vector<SourceMark>& out);

}  // namespace ostrel_core::md
