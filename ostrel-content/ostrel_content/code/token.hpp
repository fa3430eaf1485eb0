// Highlight tokens for the reading page of a JSON, XML, HTML or YAML file: coloured byte ranges found by a
// lexical scan that never fails and never validates, and the same ranges regrouped line by line for
// drawing. Bytes outside every range are drawn plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel_content::code {

// The kind of a coloured range (one byte).
enum class Token : std::uint8_t { Keyword = 0, Str = 1, Number = 2, Comment = 3, Key = 4, Meta = 5 };

// Bytes [start, end) coloured as `token`.
struct Span {
    std::size_t start;
    std::size_t end;
    Token token;

    friend bool operator==(const Span&, const Span&) = default;
};

// The tokens of a text of the given content kind, sorted by start and never overlapping: none for plain
// text (0), CSV (5) and TSV (6); JSON for 1, YAML for 3, XML for every other kind (2, HTML 4 and beyond).
std::vector<Span> spans(std::uint8_t kind, std::string_view text);

// The tokens of a text (sorted by start) cut at every LF: one entry per line, the text after the last LF
// included, with positions from the start of that line. A token that spans lines is in each of them.
std::vector<std::vector<Span>> by_line(std::string_view text, const std::vector<Span>& tokens);

}  // namespace ostrel_content::code
