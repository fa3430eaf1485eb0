// How a push packs: libgit2 keeps every object of its delta window whole in memory together with its
// delta index, without limit unless git's configuration sets one (pack.windowMemory), so that a push of a
// few large files held them all at once. The push sets a limit for its own repository handle, in memory
// only, where the configuration sets none.
#pragma once

#include <git2.h>

#include <cstdint>

namespace ostrel_git::net {

// The delta window's limit that a push sets: objects leave the window once it holds more.
inline constexpr std::int64_t kWindowMemory = 256LL * 1024 * 1024;

// Sets pack.windowMemory to `limit` for this repository handle (nothing is written) unless its
// configuration sets a value. 0, or libgit2's error code.
int limit_packing(git_repository* repo, std::int64_t limit = kWindowMemory);

}  // namespace ostrel_git::net
