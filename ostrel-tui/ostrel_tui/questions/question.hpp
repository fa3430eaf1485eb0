// The questions the shell asks before it acts: putting them up, and their answers. A question closes on
// any answer; only "yes" acts, and only where what it needs is at hand (an agent that is ready, conflicts it
// can help with).
#pragma once

#include <optional>
#include <string>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_tui::pick {
struct Act;
}

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::questions {

using pick::Act;

// Asks whether to move the file or folder to the vault's trash; without one, says that no file is shown.
void ask_delete(app::App& app, const std::optional<ostrel_core::paths::Path>& path);

// Asks whether to abort the merge under way, for the repository as it stands now; without a merge in
// progress, says so.
void ask_abort_merge(app::App& app);

// Asks whether the agent's API key may go unencrypted to the base URL; yes allows it for that URL, no leaves
// the key from it (a message then fails with the agent's refusal).
void ask_plain_http(app::App& app, std::string base_url);

// An action while a question is open.
void answer(app::App& app, const Act& act);

}  // namespace ostrel_tui::questions
