// The line markers that the editor's text operations recognise: the heading, list, task and quote markers
// that slash commands set and take away (`split_marker`), the lines a multi-line command leaves alone
// (`keep_line`), and the quote prefix and list marker that Enter and indenting work after (`line_parts`).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ostrel_core/edit/positions.hpp"

namespace ostrel_core::edit {

// A line split for a slash command: views into the line.
struct SplitLine {
    std::string_view indent;  // leading Unicode white space
    std::string_view marker;  // heading, task, bullet, quote or "1. " marker, or empty
    std::string_view rest;
};

// Splits a line (without its line end) into indentation, marker and rest.
SplitLine split_marker(std::string_view line);

// Whether a multi-line command leaves the line (given without its leading white space) alone: an empty
// line, a table row, or a thematic break of "-", "*" or "_".
bool keep_line(std::string_view line);

// The parts of a list line that Enter continues and indenting works after.
struct LineParts {
    std::string quote;           // repetitions of (spaces and tabs, ">", at most one space)
    std::string indent;          // spaces and tabs after the quote prefix
    std::string marker;          // task, bullet or number marker (up to nine digits, "." or ")"), or empty
    std::size_t prefix_len = 0;  // bytes of the three together
};

LineParts line_parts(std::string_view line);

// Whether the line holding character position `caret` has a list marker by `line_parts`.
bool list_line(std::string_view text, CharPos caret);

namespace detail {
// The byte length of everything before a task item's text when the line (leading white space included)
// is a task item, else 0.
std::size_t task_marker_end(std::string_view line);
}  // namespace detail

}  // namespace ostrel_core::edit
