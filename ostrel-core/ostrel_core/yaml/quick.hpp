// A fast reader for the block YAML that base files are written in: block maps and lists, one-line plain and
// quoted scalars, one-line flow lists of scalars and empty "{}"/"[]". It builds the document straight from
// the text, with no event stream in between. Whatever else a text holds (comments, anchors, aliases, tags,
// block scalars, scalars over several lines, several documents, tabs, faults of any kind) makes it give up,
// and the full reader (`yaml/documents.hpp`) reads the text instead: what it gives is what that reader gives.
#pragma once

#include <optional>
#include <string_view>

#include "ostrel_core/yaml/node.hpp"

namespace ostrel_core::yaml {

// The one document of `text` when the text keeps to the form above; none otherwise.
std::optional<Node> quick_document(std::string_view text);

}  // namespace ostrel_core::yaml
