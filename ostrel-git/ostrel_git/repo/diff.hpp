// The changes of one vault file: the uncommitted ones (the work tree against HEAD) or those one commit made
// to it (against its first parent), as the diff page and the agent read them. Safe to call from several
// threads at once; nothing here writes.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/git/file_diff.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_git::repo {

using ostrel_core::git::FileDiff;
using ostrel_core::git::Problem;
using ostrel_core::paths::Path;

struct Place;

// The diff of the vault's file `file` with three lines of context: without `commit` the work tree against
// HEAD, with it (its id as hexadecimal text) that commit against its first parent. A side over 1 MiB is
// `large` and a side that is no text `binary`, both without lines; a file that did not change has no
// status. A vault no repository holds, or a commit that cannot be read, is a Problem.
std::expected<FileDiff, Problem> diff(const Path& vault, const Path& file,
                                      const std::optional<std::string>& commit);
// As `diff`, in the repository `at` that the caller has open: many files read without finding and opening
// the repository for each.
std::expected<FileDiff, Problem> diff(const Place& at, const Path& file,
                                      const std::optional<std::string>& commit);

// The text of one line's bytes: without one final line feed, then one final carriage return; bytes that
// are not UTF-8 replaced by U+FFFD.
std::string text_of(std::string_view line);

}  // namespace ostrel_git::repo
