// The text steps of merging one note into another: what of the source is appended, and how.
#pragma once

#include <string>
#include <string_view>

namespace ostrel_core::vault::merge {

// The source's body: its text after the front matter (all of it without front matter), with every "\n" at
// its start removed.
std::string_view body_of(std::string_view source_text);

// The target's text followed by a line end when it lacks a final one, one blank line, and `body`. An empty
// target gives a text that starts with a blank line.
std::string joined(std::string_view target_text, std::string_view body);

}  // namespace ostrel_core::vault::merge
