// Sharing a list of independent jobs between a few threads.
#pragma once

#include <cstddef>
#include <functional>

namespace ostrel_core::sys {

// Runs `work(i)` once for every `i` below `count` on up to `threads` threads, the calling one among them;
// each thread takes the next index still open. Returns when every job is done. With one thread (or one
// job) everything runs on the calling thread, in index order.
void for_each_index(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work);

}  // namespace ostrel_core::sys
