// The scripting host as the application core sees it: the core keeps one in its `scripts` slot and lends
// it out for each call, passing itself along. The documents and the effect list are those of the command or
// tick in progress: serving a script's call may write, move and report through them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/vault/write/docs.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_core::script {

// A kind of change a run of the agent's code may make: notes, other files, Python files, moves, deletions,
// in this order.
enum class Ask : std::uint8_t { Notes = 0, Files = 1, Scripts = 2, Move = 3, Delete = 4 };

// A question of a run to the user: a prompt, and for a pick its options; the answer a prompt offers first.
struct Question {
    std::string prompt;
    std::vector<std::string> options;
    std::string default_text;
    friend bool operator==(const Question&, const Question&) = default;
};

// Where a run stands as the agent sees it, with the output shown so far.
struct RunView {
    enum class Is : std::uint8_t { Running, Consent, Asking, Finished, Failed, Stopped };
    Is is = Is::Running;
    // Consent: the run's sentence about the held change, and that change's kind (none: it names none).
    std::string consent;
    std::optional<Ask> kind;
    // Asking: the question the run waits on.
    Question question;
    // Failed: why, empty when the script's own error stands in the output.
    std::string why;
    std::string output;
};

class Host {
  public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~Host() = default;
    // Starts a run of the script at `path` (a vault script, saved) with its text; `active` is the file the
    // script calls the active one. The vault folder and the wake function come from the core.
    virtual void start(app::Core& core, const paths::Path& path, std::string text,
                       std::optional<paths::Path> active, vault::write::Docs& docs,
                       effects::Effects& out) = 0;
    // Stops the run of the path, if it is live; none: every live run.
    virtual void stop(app::Core& core, const std::optional<paths::Path>& path) = 0;
    // The user's consent (or refusal) to the change the script's run waits on.
    virtual void allow(app::Core& core, const paths::Path& path, bool yes, vault::write::Docs& docs,
                       effects::Effects& out) = 0;
    // The answer to the question the script's run waits on.
    virtual void answer(app::Core& core, const paths::Path& path, std::string text, vault::write::Docs& docs,
                        effects::Effects& out) = 0;
    // Takes up the runs' events and serves their calls; called by every tick.
    virtual void pump(app::Core& core, Instant now, vault::write::Docs& docs, effects::Effects& out) = 0;
    // Follows moved files in the runs.
    virtual void moved(const vault::write::MoveFn& map) = 0;
    // Stops and forgets all runs (another vault was opened).
    virtual void clear() = 0;

    // --- the agent's runs and edits ---
    // Starts a run of the agent's `code` under the vault path `path` (no file is written there) in the open
    // vault; the run may make the changes of `kinds` without asking, every other change waits for `decide`.
    virtual void run_code(app::Core& core, const paths::Path& path, std::string code,
                          std::vector<Ask> kinds) = 0;
    // The agent's answer to the change the run waits on: 0 no (the call fails in the script), 1 this change,
    // 2 this change and every later one of its kind in this run.
    virtual void decide(app::Core& core, const paths::Path& path, std::uint8_t choice,
                        vault::write::Docs& docs, effects::Effects& out) = 0;
    // The run of the path as it stands; none when there is none.
    virtual std::optional<RunView> run_view(const paths::Path& path) const = 0;
    // Takes the run out of the list, stopping it if it is live; false when there was none.
    virtual bool take(const paths::Path& path) = 0;
    // The agent's whole-file write of `text` to the vault path: refused (with an error whose text is for the
    // model) when the file no longer holds `before` (none: when anything is there), or when its real place
    // lies outside the vault. The text is the host's to keep: a note takes it as its own without a copy.
    virtual errors::Status write_file(app::Core& core, const paths::Path& path, std::string text,
                                      std::optional<std::string_view> before, vault::write::Docs& docs,
                                      effects::Effects& out) = 0;
};

}  // namespace ostrel_core::script
