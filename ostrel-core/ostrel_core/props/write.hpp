// Writing properties back into a note. A front matter is rewritten line by line, never regenerated:
// unchanged properties keep their lines byte for byte, a changed scalar keeps the comment at the end of
// its line, a changed list keeps the lines of the items it still has, and comment and blank lines between
// properties stay where they were. Only a note without front matter gets a generated block.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/props/prop.hpp"

namespace ostrel_core::props {

// The key as written: in double quotes when it needs them or contains ":".
std::string key_out(std::string_view key);

// The lines of one property, each without a line end. `key` is already in its written form; `suffix` (a
// comment kept from the note) follows a one-line scalar and is ignored for other values.
std::vector<std::string> entry_lines(std::string_view key, const Prop& prop, std::string_view suffix);

// A generated front matter ("---", the properties, "---", no line feed after the last line); empty for
// no properties.
std::string write(std::span<const Prop> props);

// A note without front matter with `props` put before it; without properties, the text with its leading
// line feeds removed.
std::string prepend(std::string_view text, std::span<const Prop> props);

// The note's front matter rewritten to hold exactly `props`, in their order (see the header comment).
// `lines` are the note's lines and `reading` their front matter.
std::string replace_in(std::span<const std::string_view> lines, const Reading& reading,
                       std::span<const Prop> props);

// `replace_in` for a whole text; a text without front matter gets `prepend`.
std::string replace(std::string_view text, std::span<const Prop> props);

// The positions, within one entry's lines, of its item lines: every line after the first whose first
// character after leading white space is "-".
std::vector<std::size_t> list_lines(std::span<const std::string_view> entry);

}  // namespace ostrel_core::props
