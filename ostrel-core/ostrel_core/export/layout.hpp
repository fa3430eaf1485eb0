// One note to the lines of its PDF form: a title, then one styled line per source line of the body (front
// matter skipped), the block syntax recognised line by line and the inline Markdown flattened by `plain`.
#pragma once

#include <string_view>
#include <vector>

#include "ostrel_core/export/line.hpp"

namespace ostrel_core::export_ {

// The title line (the name, bold, 22 points), then the body's lines: headings, tasks, blank lines, quotes,
// bullets, rules, paragraphs and the lines inside fenced code (fence lines yield none).
std::vector<Line> layout(std::string_view name, std::string_view text);

// Whether a source line, its leading white space removed, continues the paragraph above it: false for an
// empty line, a quote or table line, a fence opening, a rule, an ordered or unordered list item, a heading
// and a task.
bool goes_on(std::string_view t);

}  // namespace ostrel_core::export_
