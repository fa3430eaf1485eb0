// The kind tests the shell, the views, the agent and the scripting host choose by: which files are shown
// converted, which are documents, and the text kind of a file. By the path's name alone.
#pragma once

#include <optional>

#include "ostrel_content/kind.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::content {

// The kind of a file-system path (its text with invalid UTF-8 read as U+FFFD).
ostrel_content::Kind kind_of(const paths::Path& path);

// Word documents and presentations.
bool is_document(const paths::Path& path);
// Workbooks, Word documents and presentations: files shown as converted Markdown or tables.
bool is_converted(const paths::Path& path);
// The text kind of a text file; none for every other kind.
std::optional<ostrel_content::Lang> text_lang(const paths::Path& path);

}  // namespace ostrel_core::content
