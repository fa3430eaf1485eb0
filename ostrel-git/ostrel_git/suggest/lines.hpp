// One file's diff written as plain text for a language model: hunk headers and signed lines, cut to a
// budget of characters at a line end where one is near.
#pragma once

#include <cstddef>
#include <string>

#include "ostrel_core/git/file_diff.hpp"

namespace ostrel_git::suggest {

// The diff's one-column rows as text ("@@ … @@", then " ", "+" or "-" and the line, each on a line of its
// own; end-of-file marks left out). A text over `budget` characters keeps its first `budget` − 9, backed up
// to a line end within the last 72 of them (a line end added when there is none), and ends with
// "… (cut)\n". A binary diff is "(not text)\n", one too large to compare "(too large to compare)\n".
std::string lines_of(const ostrel_core::git::FileDiff& diff, std::size_t budget);

}  // namespace ostrel_git::suggest
