// Python highlighting for the reading page of a script (its whole text) and the script editor (the lines on
// screen): the pieces of a text by class, as byte spans, and those spans cut into per-line marks with
// character columns. The views choose a colour per class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_script::highlight {

enum class Kind : std::uint8_t {
    Keyword,  // a keyword, or a soft keyword where it acts as one
    String,   // a string literal, or a part of an f-string or t-string
    Number,   // an integer, float or complex literal
    Comment,
    Defined,    // the name right after `def` or `class`
    Decorator,  // the at sign, names and dots of a decorator
};

// Bytes [start, end) of the whole text.
struct Span {
    std::size_t start;
    std::size_t end;
    Kind kind;

    friend bool operator==(const Span&, const Span&) = default;
};

// Characters [start, end) of line `line` (lines split at line feeds, counted from 0; a carriage return
// stays in its line).
struct Mark {
    std::size_t line;
    std::size_t start;
    std::size_t end;
    Kind kind;

    friend bool operator==(const Mark&, const Mark&) = default;
};

// The classed pieces of the text, in its order.
std::vector<Span> spans(std::string_view text);

// The marks of lines [first, end), ordered by line and start column; none when `end` is not above `first`.
// The whole text is read, whatever lines are asked for.
std::vector<Mark> marks(std::string_view text, std::size_t first, std::size_t end);

// `marks` of a text that carries a revision (an open script's), its spans kept for the last revision asked,
// so that drawing a frame does not read the text again. Gives what `marks` gives.
class Cache {
  public:
    std::vector<Mark> marks(std::uint64_t rev, std::string_view text, std::size_t first, std::size_t end);

  private:
    bool filled_ = false;
    std::uint64_t rev_ = 0;
    std::vector<Span> spans_;
    std::vector<std::size_t> line_starts_;  // the byte where each line starts
};

}  // namespace ostrel_script::highlight
