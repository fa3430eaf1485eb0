// The git service as the application core sees it: the core keeps one in its `git` slot and lends it out
// for each call that passes the core along; the other calls are made on the service in place. Operations
// that start work return at once; their result arrives later through `pump`, as the report of the last
// finished operation (`outcome`) or as a failure notice titled with the operation's title.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/secrets/secret.hpp"
#include "ostrel_core/vault/write/docs.hpp"
#include "ostrel_core/workspace/tab.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_core::git {

class Host {
  public:
    using Instant = std::chrono::steady_clock::time_point;
    using Path = paths::Path;
    using Core = app::Core;

    virtual ~Host() = default;
    // Takes in what the service's threads finished, and keeps the sign-in records in the settings; called
    // by every tick.
    virtual void pump(Core& core, Instant now, vault::write::Docs& docs, effects::Effects& out) = 0;
    // Forgets the state of the vault left (another vault was opened).
    virtual void clear() = 0;
    // As the run ends, before the settings are written (`Core::settle_secrets`): waits until `deadline` for
    // the sign-ins still being kept in or forgotten from the password store, and takes in how each went, so
    // that the settings written say what became of them. What the store had not answered by then, in
    // English (empty: nothing).
    virtual std::vector<std::string> settle_secrets(Core& /*core*/, Instant /*deadline*/,
                                                    effects::Effects& /*out*/) {
        return {};
    }

    // --- what the service holds ---
    // Changes whenever what the git panel shows changed.
    virtual std::uint64_t rev() const = 0;
    // The repository state as last read; never blocks.
    virtual const State& state() const = 0;
    // The operation under way, or `op::none`.
    virtual std::uint8_t doing() const = 0;
    virtual const Log* log() const = 0;
    virtual const Diff* diff(const Path& path, const std::optional<std::string>& rev) const = 0;
    virtual const Report* outcome() const = 0;
    // The number of the last operation started (0 before the first), and the number of the operation
    // that `outcome` reports (none before the first report): a caller that started an operation reads
    // `op` right after and knows its report when `outcome_op` gives that number.
    virtual std::uint64_t op() const = 0;
    virtual std::optional<std::uint64_t> outcome_op() const = 0;
    // Whether the state shown comes from a reading asked for after the last report was made, so that it
    // shows what that operation left (a merge that stopped, or none when another program ended it since);
    // true before the first report.
    virtual bool read_since_outcome() const = 0;
    virtual std::optional<Progress> progress() const = 0;
    virtual const Suggestion* suggestion() const = 0;
    // The https host of the remote that the current branch of the repository holding `folder` works with,
    // read on the spot.
    virtual std::optional<std::string> remote_host_at(const Path& folder) = 0;

    // --- reading ---
    virtual void follow(Core& core, const Path& path) = 0;
    virtual void more(Core& core) = 0;
    virtual void compare(Core& core, const Path& path, const std::optional<std::string>& rev) = 0;
    // Drops the held diffs that none of these tabs shows.
    virtual void keep_diffs(const std::vector<workspace::Tab>& tabs) = 0;

    // --- changing operations, started on the service's worker ---
    virtual void commit(Core& core, const std::string& message) = 0;
    virtual void identify(Core& core, const std::string& name, const std::string& email) = 0;
    virtual void init(Core& core) = 0;
    virtual void set_remote(Core& core, const std::string& address) = 0;
    virtual void merge(Core& core) = 0;
    virtual void resolve(Core& core, const Path& path, bool keep_markers) = 0;
    virtual void abort_merge(Core& core) = 0;
    virtual void fetch(Core& core) = 0;
    virtual void push(Core& core) = 0;
    virtual void pull(Core& core) = 0;
    // Asks the running fetch, pull or push to stop.
    virtual void cancel(Core& core) = 0;

    // --- commit message suggestions ---
    virtual void suggest(Core& core, bool forced) = 0;
    virtual void unwanted() = 0;

    // --- sign-ins: kept or forgotten on a thread of their own; `vault` names a vault's own sign-in ---
    virtual void sign_in(Core& core, const std::string& host, const std::optional<Path>& vault,
                         const std::string& user, secrets::Secret secret) = 0;
    virtual void sign_out(Core& core, const std::string& host, const std::optional<Path>& vault) = 0;
    // The user cancelled a sign-in: the run that stopped to ask for one is forgotten, and no later sign-in
    // runs it.
    virtual void sign_in_cancelled() {}

    // --- the agent's plans and questions ---
    virtual std::optional<Ticket> plan(Core& core, std::uint8_t operation) = 0;
    // Replaces what the next changing operation expects to find (none: nothing).
    virtual void expecting(std::optional<Expectation> expectation) = 0;
    virtual void remote_planned(Core& core, Ticket ticket) = 0;
    virtual std::optional<Ticket> read(Core& core, const Query& query) = 0;
    virtual ReadAnswer take_read(Ticket ticket) = 0;
    virtual void drop_read(Ticket ticket) = 0;
    // The operation with this number (`op`) is the agent's: it ends without a notice to the user; its
    // report is still kept. Another number than the running operation's clears it.
    virtual void quietly(Ticket ticket) = 0;
};

}  // namespace ostrel_core::git
