// The service's shared steps, turning to another folder, and the operations that only look or read.
#include "ostrel_git/service/git.hpp"

#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_git/repo/remote.hpp"
#include "ostrel_git/service/install.hpp"

namespace ostrel_git {

using ostrel_core::git::Outcome;
using ostrel_core::git::Report;
using ostrel_core::git::State;

// No thread starts here: the starter is only stored, and `worker` runs it when a job first needs
// one.
Git::Git() : Git([](work::Wake wake) { return work::Worker::start(std::move(wake)); }) {}

Git::Git(Starter starter) : starter_(std::move(starter)) {}

void install(ostrel_core::app::Core& core) {
    core.git = std::make_unique<Git>();
}

// Only the call that starts the worker uses its `wake`; later calls get the running worker. A
// failed start is not remembered, so the next call tries again.
work::Worker* Git::worker(const std::function<void()>& wake) {
    if (worker_) return &*worker_;
    auto started = starter_(wake);
    if (!started) {
        know(State{State::Failed{Problem{Problem::Message{started.error().text()}}}});
        return nullptr;
    }
    worker_.emplace(std::move(*started));
    return &*worker_;
}

void Git::know(State state) {
    if (state == state_) return;
    state_ = std::move(state);
    ++rev_;
}

// The worker is fetched before anything is counted, so a failed start leaves no reading awaited
// that was never sent.
void Git::ask(const std::function<void()>& wake) {
    if (!folder) return;
    work::Worker* w = worker(wake);
    if (w == nullptr) return;
    ++reads;
    suggest_.awaited = reads;
    moved();
    w->jobs.send(work::Job{work::Job::State{*folder, epoch, reads}});
}

void Git::end(std::uint8_t op, std::variant<Outcome, Problem> result) {
    ++outcomes;
    change.outcome = Report{op, std::move(result), outcomes};
    change.told_op = change.running;
    // With `reads` at 7 here, reading 7 was asked for before the operation ended; only 8 or later
    // can show what it left.
    reads_at_end = reads;
    read_since = false;
}

void Git::begin_op(std::uint8_t op) {
    // With `op_seq` at 4 a pull runs as 5; if `keep_id` is set when its merge begins, that stays
    // 5, and so does the `told_op` of its report.
    if (!change.keep_id) change.running = ++op_seq;
    change.doing = op;
    ++rev_;
}

std::uint8_t Git::waits() const {
    if (!change.waits) return ostrel_core::git::op::none;
    return std::holds_alternative<Waits::Commit>(change.waits->run) ? ostrel_core::git::op::commit
                                                                    : ostrel_core::git::op::merge;
}

void Git::turn_to(std::optional<Path> to) {
    folder = std::move(to);
    due.reset();
    first.reset();
    know(State{State::Reading{}});
    tries = 0;
    outside.clear();
    held.clear();
    answers.clear();
    plans.clear();
    // The flags are set before the list is emptied, since afterwards no handle is left here to
    // stop that work.
    for (Pending& p : pending) p.cancel.set();
    pending.clear();
    change = Change{};
    read_since = true;
    // Must come before the suggestion is replaced: the new one takes over the counters and
    // `dropped` tickets as this call leaves them. The counters go on rather than restart, so a
    // number used for the old folder does not come back.
    moved();
    Suggest fresh;
    fresh.shown.number = suggest_.shown.number;
    fresh.moves = suggest_.moves;
    fresh.asks = suggest_.asks;
    fresh.made = suggest_.made;
    fresh.dropped = std::move(suggest_.dropped);
    suggest_ = std::move(fresh);
    cancel_.set();
    // A new flag, because the next operation would otherwise start out cancelled.
    cancel_ = work::Cancel{};
    progress_.reset();
    ++epoch;
    if (log_) {
        log_.reset();
        ++log_gen;
        ++rev_;
        if (worker_) worker_->jobs.send(work::Job{work::Job::Stop{}});
    }
}

// The worker and the sign-ins in `unkept` outlive the folder.
void Git::clear() {
    turn_to(std::nullopt);
}

void Git::refresh(Core& core) {
    // The reading asked for now covers what both timers were waiting for.
    due.reset();
    first.reset();
    ask(core.wake);
}

std::optional<std::string> Git::remote_host_at(const Path& at) {
    return repo::site_at(at);
}

void Git::follow(Core& core, const Path& path) {
    if (!folder || state_.repo() == nullptr) return;
    work::Worker* w = worker(core.wake);
    if (w == nullptr) return;
    ++log_gen;
    ++rev_;
    std::vector<ostrel_core::git::Commit> kept;
    // Taken out before `emplace` destroys the old log: following the same path again keeps its
    // commits on show while the new reading runs.
    if (log_ && log_->path == path) kept = std::move(log_->commits);
    log_.emplace();
    log_->path = path;
    log_->commits = std::move(kept);
    log_->reading = true;
    log_head = head;
    w->jobs.send(work::Job{work::Job::Log{*folder, path, log_gen}});
}

// `reading` also guards against a second request before the page arrives. `log_gen` stays, as the
// page continues the same history.
void Git::more(Core& /*core*/) {
    if (!log_ || !worker_ || !log_->more || log_->reading) return;
    log_->reading = true;
    ++rev_;
    worker_->jobs.send(work::Job{work::Job::More{log_gen}});
}

// Asking again for the same path and revision reuses the entry and leaves its old diff readable.
// If the tickets were 3 and then 4, the result of 3 no longer matches the entry.
void Git::compare(Core& core, const Path& path, const std::optional<std::string>& rev) {
    if (!folder || state_.repo() == nullptr) return;
    work::Worker* w = worker(core.wake);
    if (w == nullptr) return;
    const Ticket t = ++diff_seq;
    auto found =
        std::ranges::find_if(held, [&](const Held& h) { return h.shown.path == path && h.shown.rev == rev; });
    if (found != held.end()) {
        found->shown.reading = true;
        found->rev = t;
        found->ticket = t;
    } else {
        Held fresh;
        fresh.shown.path = path;
        fresh.shown.rev = rev;
        fresh.shown.reading = true;
        fresh.rev = t;
        fresh.ticket = t;
        held.push_back(std::move(fresh));
    }
    ++rev_;
    w->jobs.send(work::Job{work::Job::Diff{*folder, path, rev, t}});
}

// The pointer goes into `held`, which `compare` may reallocate and `keep_diffs` may shift.
const ostrel_core::git::Diff* Git::diff(const Path& path, const std::optional<std::string>& rev) const {
    auto found =
        std::ranges::find_if(held, [&](const Held& h) { return h.shown.path == path && h.shown.rev == rev; });
    return found == held.end() ? nullptr : &found->shown;
}

void Git::keep_diffs(const std::vector<ostrel_core::workspace::Tab>& tabs) {
    std::erase_if(held, [&](const Held& h) {
        return std::ranges::none_of(tabs, [&](const ostrel_core::workspace::Tab& tab) {
            return tab.kind == ostrel_core::workspace::Tab::Changes && tab.path == h.shown.path &&
                   tab.rev == h.shown.rev;
        });
    });
}

// Only asks the run to stop: `progress_` and `change.doing` stay until its end is taken in.
void Git::cancel(Core& /*core*/) {
    if (!progress_) return;
    cancel_.set();
    progress_->cancelling = true;
    ++rev_;
}

// A commit or merge in `change.waits` is left alone, as it waits for a name and address, not for a
// sign-in.
void Git::sign_in_cancelled() {
    // What the user cancelled stays cancelled: a sign-in given later, for whatever reason, runs nothing.
    change.unsigned_run.reset();
    change.again.reset();
}

}  // namespace ostrel_git
