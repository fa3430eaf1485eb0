// What a Word document's styles and numbering parts say about its paragraphs: which styles are headings or
// quotes, and which list levels are numbered. Both are read before the document part, in one pass each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace ostrel_content::docx {

// A paragraph style that changes the Markdown: a heading of level 1 to 6, or a quote.
struct Style {
    enum Kind : std::uint8_t { Heading, Quote };
    Kind kind = Heading;
    std::uint8_t level = 0;  // Heading only

    bool operator==(const Style&) const = default;
};

using Styles = std::unordered_map<std::string, Style>;
// A list level: numbered (or bullets), and the number its first item has.
struct ListLevel {
    bool ordered = true;
    std::uint32_t start = 1;

    ListLevel(bool numbered, std::uint32_t first = 1) : ordered(numbered), start(first) {}  // NOLINT
    bool operator==(const ListLevel&) const = default;
};

// (numbering id, level) to its list level.
using Numbering = std::map<std::pair<std::string, std::uint8_t>, ListLevel>;

// From the text of "word/styles.xml": by the style's name (Title, Subtitle, Quote, Intense Quote, Heading N)
// or else its outline level. Style inheritance is not followed. A parse error ends the reading; what was read
// stays.
Styles styles(std::string_view xml);

// The numbering map holds at most this many (numbering id, level) pairs.
inline constexpr std::size_t kMaxNumbering = 65536;

// From the text of "word/numbering.xml": each numbering id's levels through its abstract numbering; a level
// is ordered unless its format is exactly "bullet", and starts at its "w:start" (1 when missing or not a
// number below a billion). Level overrides are not read. A parse error ends the
// reading. The map is capped at kMaxNumbering pairs.
Numbering numbering(std::string_view xml);

}  // namespace ostrel_content::docx
