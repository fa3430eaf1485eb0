// The objects an agent's question names: a commit by a revision text, which is checked before git reads
// it, and a file's content as text within a limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ostrel_git/lib/lib.hpp"

namespace ostrel_git::query {

// A limit that gives everything.
inline constexpr std::size_t kWhole = SIZE_MAX;

// The commit `revision` names: an id, HEAD, a branch or a tag, optionally followed by steps of "~N" or
// "^N" (at most 1000 in all). Anything else (a path after a colon, "@", "..", a leading "-", a name git
// would not take for a branch) is refused before git sees it; a refusal and a revision git cannot resolve
// to a commit give the text that tells the agent so.
std::expected<lib::Commit, std::string> commit(git_repository* repo, std::string_view revision);

// The content of the blob `id` as text: at most `limit` bytes of it, cut after the last line end within
// them and followed by a note when cut (0 gives the note alone; `kWhole` the whole content); a short text
// instead for an object that is no file, too large (over 1 MiB) or not text (a NUL in its first 8,000
// bytes).
std::string blob(git_repository* repo, const git_oid& id, std::size_t limit);

}  // namespace ostrel_git::query
