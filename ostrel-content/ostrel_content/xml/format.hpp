// XML and HTML for the reading page: the text cut into nodes (tags, text, CDATA, comments, declarations)
// that cover it without gaps, its pretty form, and its highlight tokens. Lexical and forgiving: any text,
// however broken, gets nodes, a form and tokens; nothing here expands entities or reads a DTD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/code/token.hpp"

namespace ostrel_content::xml {

// The kind of an XML node (one byte).
enum class Node : std::uint8_t {
    Start = 0,    // a start tag
    End = 1,      // an end tag, "</...>"
    Empty = 2,    // an empty-element tag, "<.../>"
    Text = 3,     // a run of character data
    Cdata = 4,    // a CDATA section
    Comment = 5,  // "<!-- ... -->"
    Decl = 6,     // a processing instruction, or a declaration such as a DOCTYPE with its internal subset
};

// One node: bytes [start, end) of the text.
struct Piece {
    std::size_t start;
    std::size_t end;
    Node node;

    friend bool operator==(const Piece&, const Piece&) = default;
};

// The nodes of a text, in order and without gaps. A stray "<" stays inside the text around it; a tag,
// comment or section without its end runs to the end of the text.
std::vector<Piece> nodes(std::string_view text);

// The re-indented text: one tag a line, two blanks of indent a level, an element with a one-line text on
// one line, text lines trimmed; tags are copied as they stand. Always ends with a LF. As the JSON form, a
// form that would pass 16 times the text's size and 1 MiB gives the text unchanged instead.
std::string format(std::string_view text);

// The highlight tokens of an XML or HTML text: element names, attribute names and values, CDATA,
// comments, declarations, and entity and character references in text.
std::vector<code::Span> spans(std::string_view text);

}  // namespace ostrel_content::xml
