// The checks a call's vault path goes through before the call touches it: what lies at the path (a note,
// another file, a folder, nothing), of what kind, and whether it may be written now. Each gives the error
// the script sees, never throws, and reads the open vault only.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "ostrel_script/api/args.hpp"

namespace ostrel_core::vault {
class Vault;
}

namespace ostrel_script::api {

using ostrel_core::paths::Path;
using ostrel_core::vault::Vault;

// Success of a check that gives nothing.
using Checked = Result<std::monostate>;

// The path's text in single quotes, as messages name a vault path.
std::string quoted(const Path& path);

// Whether the path's extension is `ext` (without the dot), ASCII letter case ignored.
bool has_ext(const Path& path, std::string_view ext);

// Whether the vault lists a file at the path that is no note (its other files).
bool other_file(const Vault& vault, const Path& path);
bool folder_of(const Vault& vault, const Path& path);

// A readable note is at the path: an unreadable one is an OSError, another file a ValueError, nothing a
// FileNotFoundError.
Checked note_arg(const Vault& vault, const Path& path);
// A note, another file or a folder is at the path.
Checked listed(const Vault& vault, const Path& path);
// The FileNotFoundError for the path.
Error missing(const Path& path);
// Another file whose extension is `ext` (ASCII case ignored) is at the path; a note is no such file.
Checked of_kind(const Vault& vault, const Path& path, std::string_view ext);
// The path is of no converted kind (workbook, Word document, presentation), which cannot be written.
Checked text_file(const Path& path);
// `note_arg`, and the note is not held by a conflict waiting for the user's answer.
Checked editable(const Vault& vault, const Path& path);

}  // namespace ostrel_script::api
