// Footnote numbers and block ids for the reading view. Footnotes are numbered by first reference in the
// note's text, inline footnotes ("^[text]") counting as "^1", "^2", ... in their own order.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ostrel_core::md {

// The 1-based number of the footnote `label` (an inline footnote is asked for as "^" and its
// `inline_note_index`); 0 when the label is never referenced. Definition lines do not count.
std::size_t footnote_num(std::span<const std::string_view> lines, std::string_view label);

// The 1-based position of the inline footnote whose text is `text` among the note's inline footnotes;
// 0 when there is none.
std::size_t inline_note_index(std::span<const std::string_view> lines, std::string_view text);

// `footnote_num` and `inline_note_index` for every label and text of a note at once: one pass over the
// lines, for a reader that asks for many (a page of a long note with footnotes all through it).
class FootnoteNums {
  public:
    explicit FootnoteNums(std::span<const std::string_view> lines);
    // As `footnote_num(lines, label)`.
    std::size_t num(std::string_view label) const;
    // As `inline_note_index(lines, text)`.
    std::size_t inline_index(std::string_view text) const;

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> nums_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> inline_;
};

// The line without a trailing block id (" ^" and ASCII letters, digits or "-"), trimmed at its end; the
// line unchanged when it has none.
std::string_view strip_block_id(std::string_view line);

}  // namespace ostrel_core::md
