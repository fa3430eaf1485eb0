// The language-model agent as the application core sees it: the core keeps one in its `agent` slot and
// lends it out for each call, passing itself along. The operations come in a fixed order; each runs on the
// main thread, and those that make something the user must see append it to the effect list given.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/vault/write/docs.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_core::agent {

// The conversation as a note: its title and its Markdown text.
struct Transcript {
    std::string title;
    std::string text;
    friend bool operator==(const Transcript&, const Transcript&) = default;
};

// A one-off question to the model, apart from the chat; tickets count from 1.
using OnceTicket = std::uint64_t;
// Why a one-off question was not asked: the agent is getting ready (its key is being read), or it is not
// available (no endpoint, or the endpoint does not answer).
enum class Refusal : std::uint8_t { ForNow, ForGood };
// What a one-off question came to: the answer, or the failure.
using OnceResult = errors::Result<std::string>;

class Host {
  public:
    using Instant = std::chrono::steady_clock::time_point;

    virtual ~Host() = default;
    // Drains the agent's threads into effects; called by every tick.
    virtual void pump(app::Core& core, Instant now, vault::write::Docs& docs, effects::Effects& out) = 0;
    // Stops the turn and starts an empty session (another vault was opened), keeping the old one.
    virtual void clear() = 0;
    // Sends the user's message with what the composer takes along: the note the user has open, the
    // cursor's line in it and the selected text (empty for none). False when it was refused (empty, or the
    // agent not ready); the caller then keeps the text and tells the user.
    virtual bool send(app::Core& core, std::string text, std::optional<paths::Path> note,
                      std::optional<std::uint64_t> line, std::string selection) = 0;
    // Whether the agent can take a message now (an endpoint is set, its key was read, it answers).
    virtual bool ready() const = 0;
    // Whether an endpoint is configured.
    virtual bool set_up() const = 0;
    // Stops the running turn or summary.
    virtual void stop() = 0;
    // Saves every session that changed; on failure, why not (the agent then reports its sessions unkept
    // until a later keep succeeds).
    virtual errors::Status keep() = 0;
    // Whether a session could not be kept.
    virtual bool unkept() const = 0;
    // As the run ends, before the settings are written (`Core::settle_secrets`): waits until `deadline` for
    // a key the user gave that is still being saved into the password store, and takes in how it went, so
    // that the settings written say what became of it. What the store had not answered by then, in
    // English (empty: nothing).
    virtual std::vector<std::string> settle_secrets(app::Core& /*core*/, Instant /*deadline*/,
                                                    effects::Effects& /*out*/) {
        return {};
    }
    // Leaves the session for a new, empty one; false (with a notice in `out`) when it could not be left.
    virtual bool new_session(effects::Effects& out) = 0;
    // The user's decision on the pending change: 0 no, 1 once, 2 for the session, 3 always.
    virtual void decide(app::Core& core, std::uint8_t level, vault::write::Docs& docs,
                        effects::Effects& out) = 0;
    // The user's reply to a question of the agent's Python run.
    virtual void answer(app::Core& core, std::string reply, vault::write::Docs& docs,
                        effects::Effects& out) = 0;
    // Reopens a kept session of the open vault; a failure becomes a notice.
    virtual void resume(app::Core& core, std::string id, effects::Effects& out) = 0;
    virtual void rename(app::Core& core, std::string id, std::string title, effects::Effects& out) = 0;
    // Deletes a kept session (`delete` being taken by the language).
    virtual void delete_session(app::Core& core, std::string id, effects::Effects& out) = 0;
    // Sends the last turn's message again; false when there was none to send.
    virtual bool retry(app::Core& core) = 0;
    // Sends the user's message at `index` (of the transcript's items) again with a new text, dropping what
    // followed it.
    virtual void resend(app::Core& core, std::size_t index, std::string text) = 0;
    // Summarises the conversation so far when nothing runs and the agent is ready; while a turn or a summary
    // runs, a notice says that nothing was summarised.
    virtual void compact(app::Core& core) = 0;
    // The model this session asks; empty (or the endpoint's) for the endpoint's model.
    virtual void set_model(std::string name) = 0;
    // The conversation as a note; none for an empty session.
    virtual std::optional<Transcript> transcript() const = 0;
    // The model's last answer, trimmed; none when there is none or it is blank.
    virtual std::optional<std::string> last_answer() const = 0;
    // Asks the model one question with its own system text, on a thread of its own.
    virtual std::expected<OnceTicket, Refusal> ask_once(app::Core& core, std::string preamble,
                                                        std::string question) = 0;
    // The question's result once it is there (and then only once); none while it is still out or for a
    // ticket not known.
    virtual std::optional<OnceResult> take_once(OnceTicket ticket) = 0;
    // The answer is no longer wanted.
    virtual void drop_once(OnceTicket ticket) = 0;
};

}  // namespace ostrel_core::agent
