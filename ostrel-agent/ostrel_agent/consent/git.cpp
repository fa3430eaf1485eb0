// Carrying out a git change of the model once it is allowed, and the small questions the git tools ask of
// the repository and of what is allowed.
#include <algorithm>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/git/ops.hpp"

namespace ostrel_agent {

namespace git_cpp {

using ostrel_core::effects::Effect;
using ostrel_core::git::Standing;

// The remote operation of a fetch, pull or push; none for the others.
std::optional<std::uint8_t> remote_op(const tools::GitChange& change) {
    // A value here lets `run_git` use a prepared plan; changes without one run as an ordinary
    // command.
    if (std::holds_alternative<tools::GitChange::Fetch>(change.kind)) return ostrel_core::git::op::fetch;
    if (std::holds_alternative<tools::GitChange::Pull>(change.kind)) return ostrel_core::git::op::pull;
    if (std::holds_alternative<tools::GitChange::Push>(change.kind)) return ostrel_core::git::op::push;
    return std::nullopt;
}

bool settles_merge(const tools::GitChange& change) {
    return std::holds_alternative<tools::GitChange::Resolve>(change.kind) ||
           std::holds_alternative<tools::GitChange::AbortMerge>(change.kind);
}

// False as well when there is no git object or no read repository, so a change that settles a
// merge is then refused.
bool merging(const ostrel_core::app::Core& core) {
    const ostrel_core::git::Repo* repo = core.git ? core.git->state().repo() : nullptr;
    return repo != nullptr && repo->merge_head.has_value();
}

// An empty line stands for a value that is absent, not for an empty name.
std::optional<std::string> part(std::string_view line) {
    return line.empty() ? std::nullopt : std::optional<std::string>(line);
}

}  // namespace git_cpp

// Starts an allowed git change and either leaves it running, for `watch` to answer when it ends,
// or answers at once when nothing was started. Whichever way it leaves, a given `plan` is queued
// for dropping exactly once, so a new early return must call `drop_plan` too.
void Agent::run_git(tools::GitChange change, std::optional<ostrel_core::git::Ticket> plan,
                    std::optional<ostrel_core::git::Standing> standing, ostrel_core::app::Core& core,
                    ostrel_core::vault::write::Docs& docs, ostrel_core::effects::Effects& out) {
    using git_cpp::Effect;
    const auto drop_plan = [&] {
        if (plan) drop_reads.push_back(*plan);
    };
    // One operation at a time: the refusal comes before `carry_out`, so nothing counts as begun.
    if (core.git_doing() != ostrel_core::git::op::none) {
        drop_plan();
        answer_tool(tools::Answer::failure(
            "Something else is being done with the repository. Try again when it is finished."));
        return;
    }
    // The merge can end between the model's call and this point, so its presence is tested again
    // just before the change is started.
    if (git_cpp::settles_merge(change) && !git_cpp::merging(core)) {
        drop_plan();
        answer_tool(
            tools::Answer::failure("No merge is in progress any more: it was aborted or concluded "
                                   "meanwhile. Tell the user, and stop settling its conflicts."));
        return;
    }
    carry_out();
    // The operation number from before the start; comparing it with the later one tells whether
    // git began anything.
    const std::optional<std::uint64_t> before = core.git ? std::optional(core.git->op()) : std::nullopt;
    ostrel_core::effects::Effects effects;
    const std::optional<std::uint8_t> remote = git_cpp::remote_op(change);
    // A plan is used only by a fetch, pull or push. Every other case runs as a command, and only
    // there does `standing` count.
    if (plan && remote) {
        effects = core.git_remote_planned(*remote, *plan, docs);
    } else {
        // The expectation is set just for this command and cleared right after it, so that it
        // cannot apply to a later one.
        core.git_expecting(ostrel_core::git::Expectation{std::move(standing), true});
        effects = core.run(change.command(), docs);
        core.git_expecting(std::nullopt);
    }
    // Dropped only now because `git_remote_planned` above still needs the ticket.
    drop_plan();
    const std::optional<std::uint64_t> after = core.git ? std::optional(core.git->op()) : std::nullopt;
    // With 7 before and 8 after, operation 8 was started and is waited for; with 7 both times
    // nothing began. A number that appears where there was none also counts as a start.
    if (after && after != before) {
        core.git_quietly(*after);
        out.insert(out.end(), std::make_move_iterator(effects.begin()),
                   std::make_move_iterator(effects.end()));
        // `watch` compares this number with the repository's current operation and its last
        // outcome to find out how it ended.
        pending = Pending{pending::GitRunning{*after}};
        return;
    }
    // Git started nothing: nothing was carried out.
    session.carrying = false;
    // Gathers the reasons for the model, one per line, from the effects that the attempt left
    // behind.
    std::string texts;
    for (Effect& effect : effects) {
        std::string text;
        auto* failed = effect.as<ostrel_core::effects::Failed>();
        const auto* report = effect.as<ostrel_core::effects::Report>();
        // Only failures without a path and reports are turned into text for the model. Failures
        // that name a path, and all other effects, are passed on through `out` instead.
        if (failed && !failed->path)
            text = std::move(failed->text);
        else if (report)
            text = report->title + " " + report->body;
        else {
            out.push_back(std::move(effect));
            continue;
        }
        if (!texts.empty()) texts += "\n";
        texts += text;
    }
    // With no reason gathered, a general sentence is given so that the model never gets an empty
    // failure.
    answer_tool(tools::Answer::failure(texts.empty() ? "Nothing was done: there is nothing to do it to."
                                                     : std::move(texts)));
}

// Reads three values from the first three lines of `text`. Both line ends are required, so a text
// with fewer gives no standing at all. For example "abc\nmain\n" has its breaks at 3 and 8 and
// gives "abc", "main" and an absent third value.
std::optional<ostrel_core::git::Standing> Agent::standing_of(std::string_view text) {
    const std::size_t first = text.find('\n');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = text.find('\n', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::size_t third = text.find('\n', second + 1);
    // The third line may end with the text or with a break of its own; whatever follows that break
    // is ignored.
    const std::string_view merge = third == std::string_view::npos
                                       ? text.substr(second + 1)
                                       : text.substr(second + 1, third - second - 1);
    return ostrel_core::git::Standing{git_cpp::part(text.substr(0, first)),
                                      git_cpp::part(text.substr(first + 1, second - first - 1)),
                                      git_cpp::part(merge)};
}

bool Agent::users_conflict(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path) {
    const std::optional<ostrel_core::git::Conflicts> conflicts = core.git_conflicts();
    // When no conflicts are known the answer is false, the same as for a path that is not among
    // the hidden files.
    return conflicts && std::ranges::find(conflicts->hidden_files, path) != conflicts->hidden_files.end();
}

bool Agent::allowed_now(const ostrel_core::app::Core& core, allow::Change change) {
    const auto* folder = core.vault.folder();
    // The open folder, or none, is handed over before the question, so that the answer is asked
    // for the vault open now; `start` and `watch` keep the same order.
    allowed.follow(folder ? std::optional(*folder) : std::nullopt);
    return allowed.allows(change);
}

// Collects the text of each failure in order, with or without a path, and skips other effects; the
// result is empty when nothing failed.
std::vector<std::string> Agent::notice_texts(const ostrel_core::effects::Effects& effects) {
    std::vector<std::string> texts;
    for (const auto& effect : effects)
        if (const auto* failed = effect.as<ostrel_core::effects::Failed>()) texts.push_back(failed->text);
    return texts;
}

}  // namespace ostrel_agent
