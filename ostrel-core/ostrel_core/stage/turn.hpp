// Taking turns at publishing. Publishing a stage replaces a file in several moves, and another running
// instance (or a second vault in this process) saving the same file in between would find it aside or
// missing. Publishes of the files of one folder therefore take turns across processes: each holds an
// exclusive advisory lock on the folder itself while it publishes. The lock lives on the folder's own inode,
// so nothing is created beside the notes and a crash frees it with the process.
#pragma once

#include <chrono>

#include "ostrel_core/fs/error.hpp"
#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::stage {

// How long a publish waits for another process's publish in the same folder before giving up.
inline constexpr std::chrono::milliseconds kTurnPatience{2000};

// The turn at publishing in one folder; held until dropped.
class Turn {
  public:
    // Waits up to `patience` for the folder's lock. Where the folder cannot be opened or locked (a file
    // system without advisory locks), the turn is taken unlocked, as publishing always went before; the only
    // error is a wait that ran out.
    [[nodiscard]] static fs::Result<Turn> take(const paths::Path& folder,
                                               std::chrono::milliseconds patience = kTurnPatience);

    bool locked() const { return dir_.is_open(); }

  private:
    fs::File dir_;
};

// Whether a live stage of another process (its owner locked elsewhere) holds the previous file of `target`
// aside: the target is then not gone, only in the middle of someone else's publish. `own` is the asking
// stage's folder, which is passed over.
bool aside_elsewhere(const paths::Path& target, const paths::Path& own);

}  // namespace ostrel_core::stage
