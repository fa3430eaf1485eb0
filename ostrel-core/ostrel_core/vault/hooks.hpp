// The calls that opening a vault and scanning it make into saving, recovery copies, the folder watcher,
// recovery of interrupted saves and binding records. The core fills them with the vault's own operations
// (`own_hooks`); tests fill them with doubles. An empty hook does nothing (and `keep_copies` then reports all
// kept).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/vault/write/docs.hpp"
#include "ostrel_core/vault/write/effect.hpp"

namespace ostrel_core::vault {

class Vault;
class Relink;

// Sends the event loop a wake-up; may be called from any thread.
using Wake = std::function<void()>;

struct Hooks {
    using Effects = write::Effects;
    // Saves every pending edit.
    std::function<void(Vault&, write::Docs&, Effects&)> flush_into;
    // Secures the edits that could not be saved; false when some could be kept nowhere.
    std::function<bool(Vault&, write::Docs&, Effects&)> keep_copies;
    // Starts watching the folder (the previous watch is dropped).
    std::function<void(Vault&, const paths::Path&, const Wake&)> watch_folder;
    // Finishes or undoes the saves and merges a crash interrupted.
    std::function<void(Vault&, write::Docs&, Effects&)> recover_into;
    // Compares the open documents with their files after a scan.
    std::function<void(Vault&, write::Docs&, Effects&)> check_open_docs;
    // Takes in an outside change of one path before a script's rewrite; true when the set of files or
    // folders changed.
    std::function<bool(Vault&, const paths::Path&, write::Docs&, Effects&)> changed_on_disk;
    // Whether a text reads as a document of the path's kind (an unreadable canvas is not saved over).
    std::function<bool(const paths::Path&, std::string_view)> file_reads;
    // The real folder that the binding record of a vault path names (the empty path for a foreign record).
    std::function<std::optional<paths::Path>(const paths::Path&)> bound;
    // The base a text holds, a read error included (the vault tells a base it cannot read by
    // `canvas::readers().base`). Unset, opening a base gives none.
    std::function<std::shared_ptr<bases::Base>(std::string_view)> parse_base;
};

// The hooks filled with the vault's own operations: what a running application uses, so that leaving a
// vault saves or copies every pending edit and opening one finishes interrupted saves. The base reader
// stays empty until the caller sets it.
Hooks own_hooks();

}  // namespace ostrel_core::vault
