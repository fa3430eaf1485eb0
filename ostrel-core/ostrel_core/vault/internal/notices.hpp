// The failure notices of file operations in the vault: a message naming the path, and the reason why.
#pragma once

#include <string>
#include <string_view>

#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault::files {

// The failure notice of a file operation: `message` translated with the path's vault text in place of
// "{}", a blank and the reason in round brackets. The reason is shown as given (fixed reasons are
// translated by the caller). The effect carries no path.
effects::Effect failed(std::string_view message, const paths::Path& path, std::string_view reason);
effects::Effect failed(std::string_view message, const paths::Path& path, const fs::Error& reason);
effects::Effect failed(std::string_view message, const paths::Path& path, const paths::Path& reason);

// That the changes to a path could be kept nowhere on disk, only in memory, and why; the effect carries
// the path.
effects::Effect kept_nowhere(const paths::Path& path, const fs::Error& reason);

// Why a note is not made or moved to a path that differs only in letter case from another note's, and why
// any other file is not moved or saved to one that differs so from another file's.
inline constexpr std::string_view case_twin =
    "another note has that name in another case, and a link could not tell the two apart";
inline constexpr std::string_view case_twin_file = "another file has that name in another case";

// The reason an operation on a path is refused while a path at or below it has unsaved changes.
std::string not_saved_yet(const paths::Path& pending);

}  // namespace ostrel_core::vault::files
