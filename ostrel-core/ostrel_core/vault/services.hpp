// The services outside the vault that it calls: the readers that tell whether a document's text can be
// taken in and the binding records of vault paths. A `Vault` starts with the real ones;
// a test replaces one by name (an emptied service answers as described at its field). Saving, recovery
// copies, the watcher and recovery are the vault's own steps and are always taken.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault {

// Sends the event loop a wake-up; may be called from any thread.
using Wake = std::function<void()>;

struct Services {
    // The real services.
    Services();

    // Whether a text reads as a document of the path's kind (an unreadable canvas is never saved over).
    // Emptied: `canvas::file_reads`.
    std::function<bool(const paths::Path&, std::string_view)> file_reads;
    // The real folder that the binding record of a vault path names (the empty path for a foreign record).
    // Emptied: no vault path has a record.
    std::function<std::optional<paths::Path>(const paths::Path&)> bound;
};

}  // namespace ostrel_core::vault
