// The text steps of templates: placeholders, merging a template's properties and body into a note, and
// inserting lines into a note's text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::vault::files {

// The template text with every "{{title}}", then every "{{date}}", then every "{{time}}" replaced.
std::string fill_template(std::string_view text, std::string_view title, std::string_view date,
                          std::string_view time);

// The note `text` with a filled template merged in: missing properties added, empty ones filled, list items
// joined; the template's body inserted at `line` (a 0-based line of the note; none appends).
std::string with_template(std::string_view text, std::optional<std::size_t> line, std::string_view tmpl);

// `inserted`'s lines put before line `line` of `text` (after the last line when none or past the end).
std::string insert_lines(std::string_view text, std::optional<std::size_t> line, std::string_view inserted);

// Every `from` in `text` (non-empty, from the left and without overlap) replaced by `to`.
void replace_all(std::string& text, std::string_view from, std::string_view to);

}  // namespace ostrel_core::vault::files
