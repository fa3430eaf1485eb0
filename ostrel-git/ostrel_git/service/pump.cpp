// The service's heartbeat, called by every tick of the core: it follows the open vault's folder and the git
// folders outside it, reads the repository again 400 ms after the last change (at most 5 s after the
// first), takes in what the git threads sent, notices a worker thread that ended, starts what results
// prepared (a run that waited for the identity or a sign-in, the merge of a pull), drives the commit-message
// suggestion, has the settings written when sign-ins changed them, and hands the collected effects on.
#include <chrono>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/texts.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_git/service/git.hpp"

namespace ostrel_git {

namespace op = ostrel_core::git::op;
using ostrel_core::effects::Effect;
using namespace std::chrono_literals;

namespace {

constexpr auto kRest = 400ms;
constexpr auto kLongest = 5s;
constexpr std::string_view kStopped = "Git stopped working unexpectedly.";

}  // namespace

void Git::pump(Core& core, Instant now, Docs& docs, Effects& out) {
    // 1. The folder and its changes.
    const Path* open = core.vault.folder();
    std::optional<Path> at = open != nullptr ? std::optional<Path>(*open) : std::nullopt;
    const bool outside_changed = outside_touched();
    const bool changed = core.vault.watch_rounds != seen || outside_changed;
    seen = core.vault.watch_rounds;
    if (at != folder) {
        turn_to(std::move(at));
        ask(core.wake);
    } else if (changed && folder) {
        if (!first) first = now;
        due = std::min(now + kRest, *first + kLongest);
    }
    if (std::exchange(soon, false) && folder && !due) due = now + kRest;
    if (due) {
        if (now >= *due) {
            due.reset();
            first.reset();
            ask(core.wake);
        } else {
            out.push_back(Effect::wake(*due - now));
        }
    }

    // 2. The results.
    drain(core);

    // 3. A commit or merge that waited for the identity runs again, after saving what was typed.
    if (std::exchange(change.rerun, false) && change.waits) {
        Waits waiting = std::move(*std::exchange(change.waits, std::nullopt));
        auto* merge = std::get_if<Waits::Merge>(&waiting.run);
        Effects saved;
        if (!core.git_save_first(docs, saved)) {
            // The save's own effects say what could not be saved.
            const bool pulled = merge != nullptr && merge->pulled && !merge->pulled->plain;
            end(merge == nullptr ? op::commit : pulled ? op::pull : op::merge, Problem{Problem::Message{}});
            ++rev_;
        } else if (merge == nullptr) {
            auto& c = std::get<Waits::Commit>(waiting.run);
            expect = std::move(c.expect);
            commit(core, c.message);
        } else {
            expect = std::move(merge->expect);
            merge_again = true;
            merge_of(core, std::move(merge->pulled));
            merge_again = false;
        }
        // A run that could not begin leaves no expectation behind for the next operation.
        expect.reset();
        out.insert(out.end(), std::make_move_iterator(saved.begin()), std::make_move_iterator(saved.end()));
    }

    // 4. The merge of a pull whose fetch is done, after saving what was typed.
    if (std::optional<repo::Pulled> pulled = std::exchange(change.pulled, std::nullopt)) {
        Effects saved;
        const bool all_saved = core.git_save_first(docs, saved);
        change.doing = op::none;
        if (folder && all_saved) {
            change.keep_id = true;
            merge_of(core, std::move(pulled));
            change.keep_id = false;
        } else {
            change.waits.reset();
            end(op::pull, Problem{Problem::Message{}});
            ++rev_;
            ask(core.wake);
        }
        out.insert(out.end(), std::make_move_iterator(saved.begin()), std::make_move_iterator(saved.end()));
    }

    // 5. The commit-message suggestion.
    drive(core, now, changed, out);

    // 6. Sign-ins kept or forgotten are noted in the settings, which the core writes now.
    if (std::exchange(noted, false)) core.store_into(false, std::nullopt, now, out);

    // 7. A remote run that stopped for a sign-in goes again now that one was kept; a pull saves first.
    if (std::optional<Again> again = std::exchange(change.again, std::nullopt); again && may_change()) {
        Effects saved;
        if (again->op != op::pull || core.git_save_first(docs, saved)) {
            const std::uint64_t before = op_seq;
            remote(core, again->op, std::move(again->expect));
            if (again->quiet && op_seq != before) change.quiet = change.running;
        }
        out.insert(out.end(), std::make_move_iterator(saved.begin()), std::make_move_iterator(saved.end()));
    }

    // 8. Files a merge or an abort changed.
    if (std::exchange(change.rescan, false)) {
        Effects read = core.rescan(docs);
        out.insert(out.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
    }

    // 9. What the operations and results had to say.
    out.insert(out.end(), std::make_move_iterator(change.effects.begin()),
               std::make_move_iterator(change.effects.end()));
    change.effects.clear();
}

void Git::drain(Core& core) {
    while (worker_) {
        auto taken = worker_->done.try_receive();
        if (taken.value) {
            take(core, std::move(*taken.value));
            continue;
        }
        if (auto side = worker_->side.second.try_receive(); side.value) {
            take(core, std::move(*side.value));
            continue;
        }
        if (taken.closed) gone();
        return;
    }
}

std::vector<std::string> Git::settle_secrets(Core& core, Instant deadline, Effects& /*out*/) {
    drain(core);
    while (worker_ && !keeping.empty()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        auto side = worker_->side.second.receive_for(deadline - now);
        if (!side.value) break;
        take(core, std::move(*side.value));
    }
    // What the sign-ins taken in changed is in the settings, which the caller writes next; what they have
    // to say waits for the next pump, should the run go on after all.
    std::vector<std::string> left;
    for (const auto& [operation, site] : keeping) {
        left.push_back("the sign-in at " + site +
                       (operation == op::sign_in ? " may not be kept" : " may not be forgotten"));
    }
    return left;
}

void Git::gone() {
    worker_.reset();
    // The sign-in threads can send nothing more.
    keeping.clear();
    const std::uint8_t d = std::exchange(change.doing, op::none);
    const Problem stopped{Problem::Message{std::string(ostrel_core::i18n::tr(kStopped))}};
    if (d != op::none) {
        const bool quiet = change.quiet && *change.quiet == change.running;
        change.quiet.reset();
        if (!quiet) change.effects.push_back(ostrel_core::git::problem_effect(d, stopped));
        end(d, stopped);
    }
    change.waits.reset();
    if (log_) {
        log_.reset();
        ++log_gen;
        ++rev_;
    }
    for (Held& h : held) {
        h.rev = ++diff_seq;
        h.shown.reading = false;
        h.shown.stale = true;
        h.ticket = 0;
    }
    for (Pending& p : pending) p.cancel.set();
    pending.clear();
    progress_.reset();
    know(ostrel_core::git::State{ostrel_core::git::State::Failed{stopped}});
}

}  // namespace ostrel_git
