// Opening what lies below a folder (the vault's real folder) without ever leaving it. Every step of the
// way is taken from the folder's own open handle: a symbolic link is followed only while it leads to a
// place below the folder, and one that leads out fails with EXDEV, however another program swaps names
// and links meanwhile. The kernel does the walk where it can (openat2 with RESOLVE_BENEATH); elsewhere each
// component is opened without following a link, from the folder's handle down.
#pragma once

#include <sys/types.h>

#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::fs {

using paths::Path;

class Beneath {
  public:
    // Holds the folder at `real`, its real path (links resolved): an absolute link below it is followed
    // when it names a place below that path. Its calls go through `via` when given (the folder scan lists
    // straight from the kernel), else through the table in use at each call.
    [[nodiscard]] static Result<Beneath> open(const Path& real, const Calls* via = nullptr);

    const Path& real() const { return real_; }
    int fd() const { return dir_.fd(); }

    // Opens `rel` (a relative path) below the folder with the open(2) `flags` and `mode`: links followed
    // while they stay below it, the last one not with O_NOFOLLOW (a link there gives ELOOP, or, with
    // O_PATH, a handle of the link itself). A link that leads out gives EXDEV; more than 40 links ELOOP.
    [[nodiscard]] Result<File> open_at(const Path& rel, int flags, mode_t mode = 0) const;

    // A file below the folder opened for reading (non-blocking) as the folder's user reaches it: through
    // links wherever they lead, and whether one on the way led out of the folder, so that what is read
    // from it is known to come from outside.
    struct Reached {
        File file;
        bool outside = false;
    };
    [[nodiscard]] Result<Reached> reach(const Path& rel) const;

  private:
    Beneath(File dir, Path real, const Calls* via)
        : dir_(std::move(dir)), real_(std::move(real)), via_(via) {}
    const Calls& use() const { return via_ != nullptr ? *via_ : calls(); }
    // The walk by hand, one component at a time.
    Result<File> walk(const Path& rel, int flags, mode_t mode) const;

    File dir_;
    Path real_;
    const Calls* via_ = nullptr;
};

// Whether an error of `Beneath::open_at` says that the path leads out of the folder.
bool leads_out(const Error& error);

}  // namespace ostrel_core::fs
