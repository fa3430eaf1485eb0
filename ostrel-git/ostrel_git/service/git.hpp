// The git service: the one object through which the core, the views and the agent see and change the
// vault's repository. It lives in the core's git slot; every operation runs on the main thread and never
// waits for the repository: it reads the service's fields, or hands a job to the worker and returns.
// A pointer a query gives is valid until the next changing call or pump: read it at once, never keep it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_core/agent/host.hpp"
#include "ostrel_core/git/host.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "ostrel_git/net/destination.hpp"
#include "ostrel_git/repo/merge.hpp"
#include "ostrel_git/work/worker.hpp"

namespace ostrel_git {

using ostrel_core::git::Expectation;
using ostrel_core::git::Problem;
using ostrel_core::git::Ticket;

// One file diff the views asked for: what they read (`shown`: the diff last read, why reading failed, and
// whether a reading is under way or the repository changed since), the entry's version, raised whenever it
// changes, and the ticket of the reading asked for last; a result with another ticket is not this entry's.
struct Held {
    ostrel_core::git::Diff shown;
    std::uint64_t rev = 0;
    Ticket ticket = 0;
};

// A commit or merge under way, kept so that it runs again once git knows the user's name and address.
struct Waits {
    struct Commit {
        std::string message;
        std::optional<Expectation> expect;
    };
    struct Merge {
        std::optional<repo::Pulled> pulled;
        std::optional<Expectation> expect;
    };
    std::variant<Commit, Merge> run;
};

// What a remote run on a confirmed plan still expects: the plan's standing and, for a push, its commit.
struct RunExpect {
    std::optional<ostrel_core::git::Standing> standing;
    std::optional<std::string> commit;
};

// A remote run that stopped because the remote asked for a sign-in.
struct Unsigned {
    std::string site;
    std::optional<net::Destination> destination;
    std::optional<RunExpect> parts;
    bool quiet = false;
    std::uint8_t op = 0;
};

// A remote run to repeat now that a sign-in was kept.
struct Again {
    net::Expect expect;
    bool quiet = false;
    std::uint8_t op = 0;
};

// The operation under way and what is still to be told of it.
struct Change {
    std::uint64_t running = 0;
    std::uint8_t doing = ostrel_core::git::op::none;
    // The next operation keeps `running` (a run that continues one, like the merge of a pull).
    bool keep_id = false;
    std::optional<std::uint64_t> told_op;
    std::optional<std::uint64_t> quiet;
    std::optional<ostrel_core::git::Report> outcome;
    ostrel_core::effects::Effects effects;
    std::optional<Waits> waits;
    std::optional<repo::Pulled> pulled;
    std::optional<net::Destination> destination;
    std::optional<RunExpect> run_expect;
    std::optional<Unsigned> unsigned_run;
    std::optional<Again> again;
    bool rerun = false;
    bool rescan = false;
};

// The commit-message suggestion: what the views read, whether the setting and the core want one, the
// counters that tell a moved input, and the three steps of making one (the worker describes the changes,
// the agent is asked for a line, the answer is tidied). A move of the input drops the steps under way.
struct Suggest {
    enum class Redo : std::uint8_t { None, First, Repeat };
    // What a step was started for: the user (`forced`) on which try, and the input's moves then.
    struct Start {
        bool forced = false;
        Redo attempt = Redo::None;
        std::uint64_t moves = 0;
    };
    // A description ready for the model; no text when nothing changed since `last`'s.
    struct Ready {
        std::optional<std::string> text;
        std::uint64_t fingerprint = 0;
        Start start;
    };
    // The question to the agent under way.
    struct Asked {
        ostrel_core::agent::OnceTicket ticket = 0;
        std::uint64_t fingerprint = 0;
        Start start;
    };
    // The last suggestion made, by its description's fingerprint; no text when the answer had no line.
    struct Last {
        std::uint64_t fingerprint = 0;
        std::uint64_t number = 0;
        std::optional<std::string> text;
    };

    ostrel_core::git::Suggestion shown;
    bool setting = false;
    bool wanted = false;
    Redo redo = Redo::None;
    std::uint64_t moves = 0;
    std::optional<std::uint64_t> started_for;
    std::optional<Ticket> awaited;
    std::optional<std::chrono::steady_clock::time_point> quiet_since;
    std::uint64_t asks = 0;
    std::optional<Start> step1;
    std::optional<Ready> step2;
    std::optional<Asked> step3;
    std::optional<Last> last;
    std::uint64_t made = 0;
    std::vector<ostrel_core::agent::OnceTicket> dropped;
    // The operation under way at the last pump.
    std::uint8_t doing = ostrel_core::git::op::none;
};

// An agent question or plan under way, with the flag that stops it.
struct Pending {
    Ticket ticket = 0;
    work::Cancel cancel;
};

// A remote run the user may confirm.
struct Plan {
    Ticket ticket = 0;
    std::uint8_t op = 0;
    net::Expect expect;
};

// A git folder of the repository outside the vault (a sub-folder vault's, a linked work tree's), watched
// for other programs' commits; no watcher when it could not be made.
struct Outside {
    ostrel_core::paths::Path path;
    std::unique_ptr<ostrel_core::watch::Watch> watch;
};

// What the user is told of an operation that ended well.
ostrel_core::git::Outcome outcome_of(const work::Outcome& outcome);

class Git final : public ostrel_core::git::Host {
  public:
    using Effects = ostrel_core::effects::Effects;
    using Docs = ostrel_core::vault::write::Docs;
    // Starts the worker with the wake function: the worker, or the system's error text. Tests hand in one
    // whose jobs they read.
    using Starter = std::function<ostrel_core::errors::Result<work::Worker>(work::Wake)>;

    Git();
    explicit Git(Starter starter);

    // --- where the service stands ---
    std::optional<Path> folder;
    ostrel_core::git::State state_{ostrel_core::git::State::Reading{}};
    std::optional<std::string> head;
    std::uint64_t epoch = 0;
    std::uint64_t rev_ = 0;
    std::optional<work::Worker> worker_;
    work::Cancel cancel_;

    Change change;

    // --- requests and answers of the views and the agent ---
    std::optional<ostrel_core::git::Log> log_;
    std::optional<std::string> log_head;
    std::uint64_t log_gen = 0;
    std::vector<Held> held;
    std::uint64_t diff_seq = 0;
    std::optional<ostrel_core::git::Progress> progress_;
    std::optional<Expectation> expect;
    std::vector<Pending> pending;
    std::vector<std::pair<Ticket, ostrel_core::git::ReadAnswer>> answers;
    std::vector<Plan> plans;
    Ticket tickets = 0;
    std::uint64_t op_seq = 0;
    std::uint64_t outcomes = 0;
    std::uint64_t reads = 0;
    // The last reading asked for when the last report was made, and whether a reading asked for after it
    // is shown since: only such a reading shows what the reported operation left behind.
    std::uint64_t reads_at_end = 0;
    bool read_since = true;

    // --- timers and watching ---
    std::optional<Instant> due;
    std::optional<Instant> first;
    std::uint64_t seen = 0;
    bool soon = false;
    // Readings in a row that failed for a moment while a repository was shown.
    std::uint32_t tries = 0;
    // The last word on an update cut off that could not be settled yet (told once while it stays the same).
    std::string cut_off_told;
    std::vector<Outside> outside;
    // The vault's own sign-in of the running remote operation: its key path and site.
    std::optional<std::pair<Path, std::string>> own;
    // The sign-in being kept or forgotten is for another vault than the open one.
    bool elsewhere = false;
    // Set only while a merge that waited for the identity is started again.
    bool merge_again = false;
    // A sign-in kept or forgotten changed the settings: the pump has the core write them.
    bool noted = false;
    // Sign-ins that a password store could not keep (locked, without a keyring), by account name: used for
    // as long as the program runs, never written anywhere. And the vaults (key paths) whose own sign-in is
    // among them, with its site.
    std::map<std::string, ostrel_core::secrets::Secret> unkept;
    std::vector<std::pair<Path, std::string>> unkept_own;
    // The sign-ins being kept (`op::sign_in`) or forgotten on threads of their own whose result has not
    // been taken in yet, by operation and site, for whatever vault.
    std::vector<std::pair<std::uint8_t, std::string>> keeping;

    Suggest suggest_;
    // The password store the sign-in threads use; none: the system's.
    ostrel_core::secrets::Store* store_ = nullptr;

    // --- shared steps ---
    // The worker, started now when there is none; none (and the state `Failed`) when it cannot start.
    work::Worker* worker(const std::function<void()>& wake);
    // Shows `state` unless it equals the one shown; `rev` rises only for a change.
    void know(ostrel_core::git::State state);
    // Asks for a status reading of the folder.
    void ask(const std::function<void()>& wake);
    // Keeps the report of the running operation `op`, numbered by `outcomes`.
    void end(std::uint8_t op, std::variant<ostrel_core::git::Outcome, Problem> result);
    // Marks `op` as under way.
    void begin_op(std::uint8_t op);
    // Turns to another folder (none: no vault): everything of the old one is cancelled and forgotten.
    void turn_to(std::optional<Path> to);
    // The suggestion's input moved: whatever it was making is forgotten.
    void moved();
    // Starts describing the changes for a suggestion when one is due.
    void begin(Core& core);
    // The pump's part of the suggestion: the setting, the rest after changes (`watched`: the watchers
    // reported one in this pump), a new operation, and the agent's steps; then `begin`.
    void drive(Core& core, Instant now, bool watched, Effects& out);
    // Takes in a description of the changes.
    void described(work::Done::Described& done);
    void refresh(Core& core);
    // The number of held diffs.
    std::size_t diffs() const { return held.size(); }
    // `Commit` or `Merge` while one is under way or waits for the identity; `op::none` otherwise.
    std::uint8_t waits() const;
    // Runs `merge` with what a pull fetched, or with what a merge that waited for the identity merges.
    void merge_of(Core& core, std::optional<repo::Pulled> pulled);
    // Starts a fetch, push or pull on a thread of its own, expecting `expect` when given.
    void remote(Core& core, std::uint8_t op, std::optional<net::Expect> expect);
    // Keeps (`op::sign_in`) or forgets a sign-in in the password store on a thread of its own.
    void keep(Core& core, std::uint8_t op, const std::string& site, const std::optional<Path>& vault,
              ostrel_core::secrets::Secret secret);

    // --- the interface ---
    void pump(Core& core, Instant now, Docs& docs, Effects& out) override;
    void clear() override;
    std::vector<std::string> settle_secrets(Core& core, Instant deadline, Effects& out) override;
    std::uint64_t rev() const override { return rev_; }
    const ostrel_core::git::State& state() const override { return state_; }
    std::uint8_t doing() const override { return change.doing; }
    const ostrel_core::git::Log* log() const override { return log_ ? &*log_ : nullptr; }
    const ostrel_core::git::Diff* diff(const Path& path,
                                       const std::optional<std::string>& rev) const override;
    const ostrel_core::git::Report* outcome() const override {
        return change.outcome ? &*change.outcome : nullptr;
    }
    std::uint64_t op() const override { return op_seq; }
    std::optional<std::uint64_t> outcome_op() const override { return change.told_op; }
    bool read_since_outcome() const override { return read_since; }
    std::optional<ostrel_core::git::Progress> progress() const override { return progress_; }
    const ostrel_core::git::Suggestion* suggestion() const override { return &suggest_.shown; }
    std::optional<std::string> remote_host_at(const Path& folder) override;

    void follow(Core& core, const Path& path) override;
    void more(Core& core) override;
    void compare(Core& core, const Path& path, const std::optional<std::string>& rev) override;
    void keep_diffs(const std::vector<ostrel_core::workspace::Tab>& tabs) override;

    void commit(Core& core, const std::string& message) override;
    void identify(Core& core, const std::string& name, const std::string& email) override;
    void init(Core& core) override;
    void set_remote(Core& core, const std::string& address) override;
    void merge(Core& core) override;
    void resolve(Core& core, const Path& path, bool keep_markers) override;
    void abort_merge(Core& core) override;
    void fetch(Core& core) override;
    void push(Core& core) override;
    void pull(Core& core) override;
    void cancel(Core& core) override;
    void sign_in_cancelled() override;

    void suggest(Core& core, bool forced) override;
    void unwanted() override;

    void sign_in(Core& core, const std::string& host, const std::optional<Path>& vault,
                 const std::string& user, ostrel_core::secrets::Secret secret) override;
    void sign_out(Core& core, const std::string& host, const std::optional<Path>& vault) override;

    std::optional<Ticket> plan(Core& core, std::uint8_t operation) override;
    void expecting(std::optional<Expectation> expectation) override;
    void remote_planned(Core& core, Ticket ticket) override;
    std::optional<Ticket> read(Core& core, const ostrel_core::git::Query& query) override;
    ostrel_core::git::ReadAnswer take_read(Ticket ticket) override;
    void drop_read(Ticket ticket) override;
    void quietly(Ticket ticket) override;

    // Takes in one result of the git threads.
    void take(Core& core, work::Done done);

  private:
    Starter starter_;
    void drain(Core& core);
    // The worker thread ended: everything it owed is given up.
    void gone();
    void took_state(Core& core, work::Done::State& done);
    // Watches the git folders outside the vault that a reading found, when they are not the ones watched;
    // then reads again, for what changed before the watchers started.
    void watch_outside(Core& core, std::vector<Path> paths);
    // Whether an outside watcher reported since the last pump.
    bool outside_touched();
    // `making` follows the steps under way and a pending request of the user.
    void making();
    // The agent's steps: a ready description is asked about, an answer taken in.
    void ask_agent(Core& core, ostrel_core::agent::Host* agent);
    void took_page(work::Done::Page& done);
    void took_finished(Core& core, work::Done::Finished& done);
    void took_secret(Core& core, work::Done::Secret& done);
    // The remote refused a kept sign-in: the settings mark it refused (whatever the epoch).
    void note_refused(Core& core, work::Done::Finished& done);
    // A sign-in was kept for `site`: the run it stopped, when it got as far as its destination, goes again.
    void again_after(const std::string& site);
    // A commit or merge refused for want of an identity waits with what it found: the standing its run
    // again must still find, and for a merge what it merges.
    void waiting_for_identity(work::Done::Finished& done);
    // Marks the history stale when HEAD moved since it was read.
    void log_stale();
    ostrel_core::secrets::Store& store();
    // Whether a changing operation may run: a folder, a read repository, nothing under way.
    bool may_change() const;
    // The worker and the folder, when a job can be sent now.
    work::Worker* ready(Core& core);
};

}  // namespace ostrel_git
