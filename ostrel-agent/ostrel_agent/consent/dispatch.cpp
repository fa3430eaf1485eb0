// Every tool call of the model takes its road here: the reading tools are answered at once, an edit and a
// Python run go to their plan and, unless their kind of change is allowed, to a question; git's reading
// tools become git questions, and its changes are prepared (the standing, the commit's preview or the remote
// plan) before the question is put. The pump's step for a pending call takes git's answers in and withdraws
// a git question whose repository moved meanwhile. Everything runs on the main thread and never waits; every
// text for the model is English and goes back through `answer_tool`.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>

#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/plan/edit.hpp"
#include "ostrel_agent/plan/git.hpp"
#include "ostrel_agent/tools/run.hpp"
#include "ostrel_agent/tools/source.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace dispatch_road {

namespace i18n = ostrel_core::i18n;
namespace vcs = ostrel_core::git;
using ostrel_core::agent::Change;
using tools::GitChange;

// Also the answer when the core hands out no ticket for a git question.
constexpr std::string_view kNoRepo = "This vault is not a git repository.";
constexpr std::string_view kNoMerge = "No merge is in progress.";
constexpr std::string_view kWithdrawn =
    "Not done, and the user is not asked any more: the repository changed while they were asked (the merge "
    "is over or another one, or another commit is checked out). Look at git_status before you go on.";

// `dispatch` wants all five allowed before it starts a run without planning it, because at that
// point the code has not been looked at for what it changes. With one of them missing the run goes
// to `run_python`.
constexpr Change kPythonKinds[] = {Change::PythonNotes, Change::PythonFiles, Change::PythonScripts,
                                   Change::PythonMove, Change::PythonDelete};

bool remote(const GitChange& change) {
    return std::holds_alternative<GitChange::Fetch>(change.kind) ||
           std::holds_alternative<GitChange::Pull>(change.kind) ||
           std::holds_alternative<GitChange::Push>(change.kind);
}

// The changes that make sense only during a merge. A commit is not among them, though it may
// conclude one, because it is also possible without a merge.
bool settles_merge(const GitChange& change) {
    return std::holds_alternative<GitChange::Resolve>(change.kind) ||
           std::holds_alternative<GitChange::AbortMerge>(change.kind);
}

// Call it only when `remote` holds: whatever is neither a fetch nor a pull comes out as a push.
std::uint8_t remote_op(const GitChange& change) {
    if (std::holds_alternative<GitChange::Fetch>(change.kind)) return vcs::op::fetch;
    if (std::holds_alternative<GitChange::Pull>(change.kind)) return vcs::op::pull;
    return vcs::op::push;
}

// The highest answer a git change's question offers: the remote ones never for always.
std::uint8_t offers(const GitChange& change) {
    // A yes to giving up a merge covers that one time, with no level for the session.
    if (std::holds_alternative<GitChange::AbortMerge>(change.kind)) return 1;
    return remote(change) ? 2 : 3;
}

// The repository as the git service last read it; none without one that is read.
const vcs::Repo* repo_of(const ostrel_core::app::Core& core) {
    return core.git ? core.git->state().repo() : nullptr;
}

// Why a git tool cannot be used now, or none when the repository is read.
std::optional<std::string> unusable(const ostrel_core::app::Core& core) {
    if (!core.git) return std::string(kNoRepo);
    // Tells by type why the state is of no use. An alternative not named here counts as usable, so
    // a new state without a repository needs its own branch.
    return std::visit(
        [](const auto& kind) -> std::optional<std::string> {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, vcs::State::Reading>)
                return std::string("The repository is still being read. Ask again in a moment.");
            else if constexpr (std::is_same_v<K, vcs::State::NoRepo>)
                return std::string(kNoRepo);
            else if constexpr (std::is_same_v<K, vcs::State::Failed>)
                return "The repository could not be read: " + kind.problem.text();
            else
                return std::nullopt;
        },
        core.git->state().kind);
}

// The line `at` (from 0) of a text, without its line break; empty past the last one.
std::string_view line_of(std::string_view text, std::size_t at) {
    // Drops one line per round: for "a\nb\nc" and 1 it drops "a\n" and returns "b"; for 3 it runs
    // out of breaks and returns an empty view. The result points into the caller's text, which has
    // to outlive it.
    for (; at > 0; --at) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end + 1);
    }
    return text.substr(0, text.find('\n'));
}

// What follows the `count`th line break of a text; empty when it has fewer.
std::string_view after_breaks(std::string_view text, std::size_t count) {
    // Unlike `line_of` it keeps the later breaks: "a\nb\nc" with 1 gives "b\nc".
    for (; count > 0; --count) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return {};
        text.remove_prefix(end + 1);
    }
    return text;
}

}  // namespace dispatch_road

// `all_of` is true for an empty list, so the first test is what sends a change that names no kind
// to the question.
bool Agent::all_allowed(const ostrel_core::app::Core& core,
                        const std::vector<ostrel_core::agent::Change>& kinds) {
    return !kinds.empty() && std::ranges::all_of(kinds, [&](auto kind) { return allowed_now(core, kind); });
}

// The name picks the road, and each road either answers the call or leaves it to a later step.
// Names that are neither "edit" nor "run_python" nor begin with "git_" go to `tools::run`, unknown
// ones included. Effects made on the way are collected in `carried`.
void Agent::dispatch(ostrel_core::app::Core& core, ostrel_core::vault::write::Docs& docs,
                     const std::string& name, const llm::Json& args) {
    using namespace dispatch_road;
    if (name == "edit") {
        auto planned_edit = tools::plan_edit(core.vault, docs, args);
        if (!planned_edit) {
            answer_tool(tools::Answer::failure(std::move(planned_edit.error())));
            return;
        }
        // Comes before the permission, so that an allowed edit is turned away too while the file
        // is in the user's hands.
        if (users_conflict(core, planned_edit->path)) {
            answer_tool(tools::Answer::failure(tools::yours(planned_edit->path)));
            return;
        }
        const Change kind =
            ostrel_core::paths::is_script(planned_edit->path) ? Change::EditScript : Change::Edit;
        // `always_asks` outweighs a permission given earlier. False does not refuse the edit, it
        // only tells `apply` that it is not allowed yet.
        const bool allowed_edit = allowed_now(core, kind) && !planned_edit->always_asks;
        apply(core, std::move(*planned_edit), allowed_edit, docs, carried);
        return;
    }
    if (name == "run_python") {
        // Arguments that are no object give `end()` as well, so the one test below covers both
        // them and a missing member. The type is checked before `get_ref`, which throws on
        // anything but a string, and code of blanks alone counts as missing.
        const auto found = args.is_object() ? args.find("code") : args.end();
        if (found == args.end() || !found->is_string() ||
            ostrel_core::text::trim(found->get_ref<const std::string&>()).empty()) {
            answer_tool(tools::Answer::failure("The argument \u201ccode\u201d is missing."));
            return;
        }
        std::string code = found->get<std::string>();
        if (std::ranges::all_of(kPythonKinds, [&](Change kind) { return allowed_now(core, kind); }))
            start(std::move(code), {}, core);
        else
            run_python(core, std::move(code));
        return;
    }
    if (name.starts_with("git_")) {
        git(core, docs, name, args, carried);
        return;
    }
    answer_tool(tools::run(core.vault, docs, name, args));
}

// The first half of a git call: it answers what can be refused at once, puts a reading tool as a
// question to git, and either runs an allowed change or asks for what its question has to show.
// That last case leaves a `GitPreparing` behind, which `planned` takes up.
void Agent::git(ostrel_core::app::Core& core, ostrel_core::vault::write::Docs& docs, const std::string& name,
                const llm::Json& args, ostrel_core::effects::Effects& out) {
    using namespace dispatch_road;
    if (auto why = unusable(core)) {
        answer_tool(tools::Answer::failure(std::move(*why)));
        return;
    }
    tools::GitPlan plan = tools::plan_git(name, args);
    if (std::holds_alternative<tools::NotGit>(plan)) {
        answer_tool(tools::Answer::failure("There is no tool " + tools::in_quotes(name) + "."));
        return;
    }
    if (auto* refused = std::get_if<tools::Refused>(&plan)) {
        answer_tool(tools::Answer::failure(std::move(refused->text)));
        return;
    }
    if (auto* query = std::get_if<vcs::Query>(&plan)) {
        // The query cannot know how the last git operation ended, so the text of that outcome is
        // put in before the query is sent.
        if (auto* status = std::get_if<vcs::Query::Status>(&query->kind)) {
            if (const vcs::Report* report = core.git_outcome())
                status->last = tools::git_outcome(*report).text;
        }
        if (auto ticket = core.git_read(*query))
            pending = Pending{pending::GitReading{*ticket}};
        else
            answer_tool(tools::Answer::failure(std::string(kNoRepo)));
        return;
    }
    GitChange change = std::get<GitChange>(std::move(plan));
    const vcs::Repo* repo = repo_of(core);
    // Spares the user a question about a merge that is not there; no repository counts as no
    // merge. `planned` looks again, because the merge may end while git is being asked.
    if (settles_merge(change) && !(repo && repo->merge_head)) {
        answer_tool(tools::Answer::failure(std::string(kNoMerge)));
        return;
    }
    std::optional<vcs::Ticket> ticket;
    // A remote change is planned even when it is allowed, because `run_git` is handed the plan's
    // ticket; its permission is looked at in `planned`. The local changes are checked here and,
    // when allowed, run without any preparation.
    if (remote(change)) {
        ticket = core.git_plan(remote_op(change));
    } else {
        if (const auto* resolve = std::get_if<GitChange::Resolve>(&change.kind);
            resolve && users_conflict(core, resolve->path)) {
            answer_tool(tools::Answer::failure(tools::yours(resolve->path)));
            return;
        }
        const std::vector<Change> kinds = change.kinds();
        if (all_allowed(core, kinds)) {
            run_git(std::move(change), std::nullopt, std::nullopt, core, docs, out);
            return;
        }
        if (const auto* commit = std::get_if<GitChange::Commit>(&change.kind)) {
            // Kept apart from `out`: when the save fails, its notices become the text of the
            // model's answer instead, and only after a success are they passed on.
            ostrel_core::effects::Effects saving;
            // Has to succeed before the commit's preview is asked for; a failure ends the call
            // here and no commit is prepared.
            if (!core.git_save_first(docs, saving)) {
                std::string error;
                for (const std::string& text : notice_texts(saving)) {
                    if (!error.empty()) error += '\n';
                    error += text;
                }
                answer_tool(tools::Answer::failure(std::move(error)));
                return;
            }
            std::move(saving.begin(), saving.end(), std::back_inserter(out));
            ticket = core.git_read(vcs::Query{vcs::Query::Prepare{commit->message}});
        } else {
            ticket = core.git_read(vcs::Query{vcs::Query::Stand{}});
        }
    }
    if (ticket)
        pending = Pending{pending::GitPreparing{std::move(change), *ticket}};
    else
        answer_tool(tools::Answer::failure(std::string(kNoRepo)));
}

// The second half of `git`, called again and again by `take_pending`: it does nothing until the
// pending call is a `GitPreparing` and its answer is there, then runs the change or turns the
// answer into the question for the user.
void Agent::planned(ostrel_core::app::Core& core, ostrel_core::vault::write::Docs& docs,
                    ostrel_core::effects::Effects& out) {
    using namespace dispatch_road;
    auto* preparing = pending ? pending->get<pending::GitPreparing>() : nullptr;
    if (!preparing) return;
    vcs::ReadAnswer answer = core.git_take_read(preparing->ticket);
    // Nothing has been touched so far, so the next call finds the same ticket waiting.
    if (answer.kind == vcs::ReadAnswer::NotYet) return;
    // The change and the ticket are taken out first, since the reset destroys what `preparing`
    // points to.
    GitChange change = std::move(preparing->change);
    const vcs::Ticket ticket = preparing->ticket;
    pending.reset();
    if (answer.kind == vcs::ReadAnswer::Failure) {
        answer_tool(tools::Answer::failure(std::move(answer.text)));
        return;
    }
    const bool is_remote = remote(change);
    // For a remote change the ticket of the read is also the plan that is carried out later; for
    // the others it was only a read and is used up.
    const std::optional<vcs::Ticket> plan = is_remote ? std::optional(ticket) : std::nullopt;
    const std::vector<Change> kinds = change.kinds();
    // The first look at the permission for remote changes, and a second one for the others, whose
    // kinds may have been allowed while git was asked.
    if (all_allowed(core, kinds)) {
        run_git(std::move(change), plan, std::nullopt, core, docs, out);
        return;
    }
    // A view into `answer.text`, so that string must stay unmoved and unchanged until the end of
    // the branches below.
    const std::string_view a = answer.text;
    std::optional<vcs::Standing> standing;
    std::string text;
    if (settles_merge(change)) {
        standing = standing_of(a);
        if (!standing || !standing->merge_head) {
            answer_tool(tools::Answer::failure(std::string(kNoMerge)));
            return;
        }
        text = change.detail();
    } else if (is_remote) {
        text = answer.text;
        const vcs::Repo* repo = repo_of(core);
        // The count comes from the repository as last read and not from the plan: 1 ahead takes
        // the singular sentence, 3 the plural one. Without an upstream no count is shown.
        if (std::holds_alternative<GitChange::Push>(change.kind) && repo && repo->upstream) {
            text += '\n';
            text += i18n::fill(
                i18n::tr(repo->upstream->ahead == 1 ? "About {} commit is sent, as of the last fetch."
                                                    : "About {} commits are sent, as of the last fetch."),
                {std::to_string(repo->upstream->ahead)});
        }
        text += "\n\n";
        text += change.detail();
    } else {
        // The answer to `Prepare` holds the count and the merge flag in its first line, the
        // standing in the next three and the message after them. "3 1" gives the count "3" and the
        // flag "1", hence "It concludes the merge, with 3 changed files as of now."; "1" alone
        // takes the flag "0" and becomes "1 changed file as of now is committed."
        const std::string_view first = line_of(a, 0);
        const std::size_t blank = first.find(' ');
        const std::string_view count = first.substr(0, blank);
        const std::string_view flag = blank == std::string_view::npos ? "0" : first.substr(blank + 1);
        standing = standing_of(std::string(line_of(a, 1)) + '\n' + std::string(line_of(a, 2)) + '\n' +
                               std::string(line_of(a, 3)));
        // Everything after the fourth break, with its own line breaks kept. It replaces the
        // message of the change, so what the user is shown is also what gets committed; only the
        // shown text loses its trailing blanks.
        std::string message(after_breaks(a, 4));
        change.kind = GitChange::Commit{message};
        const std::string sentence = i18n::fill(
            flag == "1" ? i18n::tr(count == "1" ? "It concludes the merge, with {} changed file as of now."
                                                : "It concludes the merge, with {} changed files as of now.")
                        : i18n::tr(count == "1" ? "{} changed file as of now is committed."
                                                : "{} changed files as of now are committed."),
            {count});
        text = std::string(ostrel_core::text::trim_end(message)) + "\n\n" + sentence;
    }
    session.asking = asking_of(kinds, change.what(), text, offers(change));
    ++session.changes;
    const vcs::Repo* repo = repo_of(core);
    // Two standings are kept: `standing` comes from git's answer and goes to `run_git`, `seen` is
    // the service's own reading at the moment of asking, which `still_standing` compares with
    // later readings.
    std::optional<vcs::Standing> seen = repo ? std::optional(repo->standing()) : std::nullopt;
    pending = Pending{pending::GitAsked{plan, std::move(change), std::move(standing), std::move(seen)}};
}

// Compares like with like, the service's reading now against the one when the question was put. A
// remote change has no `standing`, so its question is left alone.
void Agent::still_standing(ostrel_core::app::Core& core) {
    using namespace dispatch_road;
    const auto* asked = pending ? pending->get<pending::GitAsked>() : nullptr;
    if (!asked || !asked->standing || !asked->seen) return;
    const vcs::Repo* repo = repo_of(core);
    // A repository that can no longer be read counts as moved, and the question is withdrawn.
    if (repo && repo->standing() == *asked->seen) return;
    answer_tool(tools::Answer::failure(std::string(kWithdrawn)));
}

// The order matters: `planned` may put a new question or end the call, so `pending` is looked up
// afresh after it, and questions are compared with the repository only once git's answers are in.
void Agent::take_pending(ostrel_core::app::Core& core, ostrel_core::vault::write::Docs& docs,
                         ostrel_core::effects::Effects& out) {
    using namespace dispatch_road;
    planned(core, docs, out);
    if (auto* checking = pending ? pending->get<pending::EditChecking>() : nullptr) {
        vcs::ReadAnswer answer = core.git_take_read(checking->ticket);
        if (answer.kind != vcs::ReadAnswer::NotYet) {
            // Moved out before the reset for the same reason as in `planned`: `checking` points
            // into `pending`.
            pending::EditChecking taken = std::move(*checking);
            pending.reset();
            checked(core, std::move(taken), std::move(answer), docs, out);
        }
    }
    still_standing(core);
    watch(core);
}

}  // namespace ostrel_agent
