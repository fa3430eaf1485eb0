// Highlight tokens for the reading page of a JSON, XML, HTML or YAML file: coloured byte ranges found by a
// lexical scan that never fails and never validates, and the same ranges regrouped line by line for
// drawing. Bytes outside every range are drawn plain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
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

// Tokens regrouped by line: entry j holds the ranges of line j, positions from the start of that line.
// One list for all lines, so a page of half a million lines costs no half a million allocations.
class ByLine {
  public:
    std::size_t size() const { return first_.size() - 1; }
    std::span<const Span> operator[](std::size_t line) const {
        return std::span<const Span>(spans_).subspan(first_[line], first_[line + 1] - first_[line]);
    }

  private:
    friend ByLine by_line(std::string_view text, const std::vector<Span>& tokens);
    std::vector<Span> spans_;
    std::vector<std::size_t> first_{0};  // where each line's ranges start in `spans_`, and the end
};

// The tokens of a text (sorted by start) cut at every LF: one entry per line, the text after the last LF
// included. A token that spans lines is in each of them, clipped to the line.
ByLine by_line(std::string_view text, const std::vector<Span>& tokens);

}  // namespace ostrel_content::code
