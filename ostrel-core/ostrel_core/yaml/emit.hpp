// Writing a value of the document model as YAML text, always in one layout: block style, indentation
// step 2, list items compact ("- " then the item's first line), "{}" and "[]" for empty collections, "~"
// for null, strings plain unless something in them needs double quotes. Reading the text back
// (`yaml/documents.hpp`) gives the same value. Writing cannot fail.
#pragma once

#include <string>
#include <string_view>

#include "ostrel_core/yaml/node.hpp"

namespace ostrel_core::yaml {

// The document: a "---" line, then the value; a scalar or an empty collection follows on the "---" line
// after a blank. The text does not end with a line break.
std::string emit(const Node& doc);

// The lines `emit` writes after its "---" line for a non-empty collection, with a final line break; the
// empty text for anything else.
std::string emit_lines(const Node& collection);

// Whether a string must be written between double quotes.
bool needs_quotes(std::string_view s);

// The string as written: plain, or between double quotes with its escapes.
void append_string(std::string& out, std::string_view s);

}  // namespace ostrel_core::yaml
