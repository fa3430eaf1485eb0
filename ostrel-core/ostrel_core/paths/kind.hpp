// What a path names by its extension alone: the one home of the tests that tell notes, the vault's own
// documents and scripts from other files. Extensions compare in any ASCII letter case ("A.MD" is a note),
// and only a real extension counts: a file named ".md" has none (see `Path::extension`).
#pragma once

#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::paths {

// A note: extension "md".
bool is_note(const Path& path);
// A canvas board: extension "canvas".
bool is_canvas(const Path& path);
// A base table: extension "base".
bool is_base(const Path& path);
// A Python script: extension "py".
bool is_script(const Path& path);

// Whether a link target or other path text ends in ".md" (any case): the text names the note with its
// extension rather than by its note form.
bool has_note_extension(std::string_view text);

}  // namespace ostrel_core::paths
