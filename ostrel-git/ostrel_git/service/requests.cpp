// The agent's requests: plans of remote runs, read-only questions and their answers, and quiet operations.
// Questions and plans run on the worker beside an operation under way; each has a ticket of its own.
#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_git/service/git.hpp"

namespace ostrel_git {

namespace op = ostrel_core::git::op;
using ostrel_core::git::ReadAnswer;

namespace {

constexpr std::string_view kNothingRead =
    "Nothing was read: the vault was closed meanwhile, or git stopped working. Ask again.";

}  // namespace

// Gives the ticket under which the plan can later be run by `remote_planned` or forgotten by
// `drop_read`. It does not look at `change.doing`, so a plan can be asked for while an operation
// runs.
std::optional<Ticket> Git::plan(Core& core, std::uint8_t operation) {
    if (!folder || state_.repo() == nullptr) return std::nullopt;
    if (operation != op::fetch && operation != op::push && operation != op::pull) return std::nullopt;
    // The number is used up even when no worker starts, so a ticket never stands for two requests.
    const Ticket t = ++tickets;
    work::Worker* w = worker(core.wake);
    if (w == nullptr) return std::nullopt;
    w->jobs.send(work::Job{work::Job::Plan{*folder, t, operation}});
    pending.push_back(Pending{t, work::Cancel{}});
    return t;
}

std::optional<Ticket> Git::read(Core& core, const ostrel_core::git::Query& query) {
    if (!folder) return std::nullopt;
    const bool in_conflict = std::holds_alternative<ostrel_core::git::Query::InConflict>(query.kind);
    // A state of `Failed` holds no repository, yet a conflict query is still let through then.
    const bool readable =
        state_.repo() != nullptr ||
        (in_conflict && std::holds_alternative<ostrel_core::git::State::Failed>(state_.kind));
    if (!readable) return std::nullopt;
    // The user's caps live on the main thread only: the worker gets the limit as a number.
    const std::uint32_t kb = ostrel_core::content::limits().agent_kb;
    // A setting of 0 means no limit; 64 gives 65536 bytes. Widening comes before the
    // multiplication, so where `std::size_t` has 64 bits a large setting cannot wrap.
    const std::optional<std::size_t> limit =
        kb == 0 ? std::nullopt : std::optional<std::size_t>(std::size_t{kb} * 1024);
    const Ticket t = ++tickets;
    work::Cancel flag;
    work::Worker* w = worker(core.wake);
    if (w == nullptr) return std::nullopt;
    w->jobs.send(work::Job{work::Job::Query{query, *folder, flag, t, limit}});
    // The job took a copy of the flag; `drop_read` and `gone` set the one kept here.
    pending.push_back(Pending{t, std::move(flag)});
    return t;
}

// An answer is handed out once: asking again with the same ticket gives `Failure`, as does a
// ticket that was dropped, or cleared by `gone`.
ReadAnswer Git::take_read(Ticket ticket) {
    auto found = std::ranges::find_if(answers, [&](const auto& a) { return a.first == ticket; });
    if (found != answers.end()) {
        ReadAnswer answer = std::move(found->second);
        answers.erase(found);
        return answer;
    }
    if (std::ranges::any_of(pending, [&](const Pending& p) { return p.ticket == ticket; }))
        return ReadAnswer{ReadAnswer::NotYet, {}};
    return ReadAnswer{ReadAnswer::Failure, std::string(kNothingRead)};
}

// A ticket may be waiting, answered or planned, so all three lists are searched; an unknown one
// changes nothing.
void Git::drop_read(Ticket ticket) {
    std::erase_if(pending, [&](Pending& p) {
        if (p.ticket != ticket) return false;
        p.cancel.set();
        return true;
    });
    std::erase_if(answers, [&](const auto& a) { return a.first == ticket; });
    std::erase_if(plans, [&](const Plan& p) { return p.ticket == ticket; });
}

// Only the operation now under way can be made quiet. With 7 running, a late call for 6 clears the
// mark instead of silencing 7.
void Git::quietly(Ticket number) {
    if (change.doing != op::none && number == change.running) {
        change.quiet = number;
    } else {
        change.quiet.reset();
    }
}

}  // namespace ostrel_git
