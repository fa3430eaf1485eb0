// The highlight tokens of a YAML text: a line-by-line lexical scan of our own (not the YAML reader, which
// stops at the first fault): keys, scalars by their look, quoted strings, block scalars, comments,
// document markers, directives, anchors, aliases and tags. Any text gets tokens.
#pragma once

#include <string_view>
#include <vector>

#include "ostrel_content/code/token.hpp"

namespace ostrel_content::yaml {

std::vector<code::Span> spans(std::string_view text);

}  // namespace ostrel_content::yaml
