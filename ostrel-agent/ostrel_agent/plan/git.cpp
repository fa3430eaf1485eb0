/*
 * Plans the model's git calls and words their results. `plan_git` sorts a call by its name into a
 * read-only question, a change, a refusal or no git call at all. A `GitChange` keeps its data in
 * the one variant `kind`, from which its title, explanation, kinds of change and command are
 * derived; two of these go by the variant's index and so depend on its order. `git_outcome` turns
 * an operation's report into the text for the model and a flag that is true when the operation was
 * not done, and `summary` shortens a call to its name and main argument.
 */
#include "ostrel_agent/plan/git.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ostrel_agent/tools/args.hpp"
#include "ostrel_agent/tools/git_question.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::tools {

namespace {

namespace git = ostrel_core::git;
namespace i18n = ostrel_core::i18n;
using ostrel_core::agent::Change;
using ostrel_core::text::trim;

// Joins lambdas into one overload set for `std::visit`. The using line is needed, since a call
// operator found in several bases would be ambiguous. An alternative of the variant that no lambda
// takes fails to compile.
template <class... F>
struct Each : F... {
    using F::operator()...;
};

std::string tail(std::string text) {
    text += '\n';
    return text;
}

}  // namespace

std::string GitChange::what() const {
    return std::visit(
        Each{
            [](const Commit&) { return std::string(i18n::tr("Commit all changes of the vault")); },
            [](const Resolve& r) {
                return i18n::fill(i18n::tr("Mark “{}” as resolved"),
                                  {i18n::visible(ostrel_core::paths::rel_str(r.path))});
            },
            [](const AbortMerge&) { return std::string(i18n::tr("Abort the merge")); },
            [](const Fetch&) { return std::string(i18n::tr("Fetch from the remote")); },
            [](const Pull&) { return std::string(i18n::tr("Pull: fetch from the remote, and merge")); },
            [](const Push&) { return std::string(i18n::tr("Push the branch to the remote")); },
        },
        kind);
}

std::string GitChange::detail() const {
    // Indexed by `kind.index()`, so the entries must keep the order of the variant's alternatives:
    // 0 is the commit, which gets no explanation, 2 the abort of a merge, 5 the push. A new
    // alternative needs its entry at the same position, which the compiler does not check.
    static constexpr std::string_view details[] = {
        "",
        "The file is taken as it is in the vault now.",
        "The files the merge changed go back to the last commit. What you edited in them since, to settle "
        "conflicts, is lost.",
        "Nothing in the vault is changed.",
        "Files of the vault are changed to what the merge makes of them.",
        "Your commits are sent to the remote, where others can see them.",
    };
    const std::string_view text = details[kind.index()];
    return text.empty() ? std::string() : std::string(i18n::tr(text));
}

std::vector<Change> GitChange::kinds() const {
    // Goes by the index as well: a new alternative falls into the default and counts as a remote
    // change until it has a case. Aborting a merge names no kind at all.
    switch (kind.index()) {
        case 0:
        case 1:
            return {Change::Git};
        case 2:
            return {};
        default:
            return {Change::GitRemote};
    }
}

ostrel_core::command::Command GitChange::command() const {
    using C = ostrel_core::command::Command;
    // `std::visit` needs the same return type from every lambda, so each one names `C`, to which
    // its own command converts.
    return std::visit(Each{
                          [](const Commit& c) -> C { return C::GitCommit{c.message}; },
                          [](const Resolve& r) -> C {
                              return C::GitResolve{r.path, false};
                          },
                          [](const AbortMerge&) -> C { return C::GitAbortMerge{std::nullopt}; },
                          [](const Fetch&) -> C { return C::GitFetch{}; },
                          [](const Pull&) -> C { return C::GitPull{}; },
                          [](const Push&) -> C { return C::GitPush{}; },
                      },
                      kind);
}

GitPlan plan_git(std::string_view name, const nlohmann::json& args) {
    // Tested first, so that the last line can refuse what is left: "glob" gives `NotGit`, while an
    // unknown name such as "git_stash" is refused with a text for the model.
    if (!name.starts_with("git_")) return NotGit{};
    if (name == "git_status" || name == "git_diff" || name == "git_show" || name == "git_log") {
        auto question = git_question(name, args, std::nullopt);
        if (!question) return Refused{std::move(question.error())};
        return std::move(*question);
    }
    if (name == "git_commit") {
        auto message = text_arg(args, "message");
        if (!message) return Refused{message.error()};
        return GitChange{GitChange::Commit{std::string(trim(*message))}};
    }
    if (name == "git_resolve") {
        auto given = text_arg(args, "path");
        if (!given) return Refused{given.error()};
        auto rel = git_rel_arg(*given);
        if (!rel) return Refused{rel.error()};
        return GitChange{GitChange::Resolve{std::move(*rel)}};
    }
    if (name == "git_abort_merge") return GitChange{GitChange::AbortMerge{}};
    if (name == "git_fetch") return GitChange{GitChange::Fetch{}};
    if (name == "git_pull") return GitChange{GitChange::Pull{}};
    if (name == "git_push") return GitChange{GitChange::Push{}};
    return Refused{"There is no tool “" + std::string(name) + "”."};
}

Told git_outcome(const git::Report& report) {
    if (const auto* problem = std::get_if<git::Problem>(&report.result)) {
        // Comes before the general wording because the app asks the user and then repeats the
        // operation itself: the model is told to wait.
        if (const auto* sign_in = std::get_if<git::Problem::SignIn>(&problem->kind)) {
            return {
                "Not done: the remote “" + sign_in->host +
                    "” asks to sign in. The app is asking the user to sign in now, and does this again once "
                    "they have. You cannot sign in for them: tell the user, and wait for them.\n",
                true};
        }
        std::string text(i18n::tr(git::title(report.op, *problem)));
        if (!text.empty()) text += ' ';
        text += problem->text();
        // Added to whatever problem a resolve ended with, after the problem's own text.
        if (report.op == git::op::resolve) {
            text +=
                " You cannot mark a file as resolved while it has conflict markers: edit them away, or ask "
                "the "
                "user — only they can keep them, with their own command.";
        }
        return {tail(std::move(text)), true};
    }
    const auto& outcome = std::get<git::Outcome>(report.result);
    switch (outcome.kind) {
        case git::Outcome::CommitMade:
            return {tail("Committed: " + outcome.name + "." + (outcome.more ? " " + *outcome.more : "")),
                    false};
        case git::Outcome::NeedIdentity:
            return {
                "Not committed yet: git does not know the user's name and e-mail address. The app is asking "
                "the user for them now, and makes the commit once they are given. Do not try again: tell the "
                "user, and wait for them.\n",
                true};
        // The flag is false although conflicts remain: a stopped merge is work the model can go on
        // with, unlike the missing identity above, which only the user can give.
        case git::Outcome::MergeStopped:
            return {
                "The merge stopped: " + std::to_string(outcome.count) +
                    " files are in conflict (git_status lists them). For each: read its three sides with "
                    "git_show, edit the file so that it holds what it should and no conflict markers, then "
                    "git_resolve it. When none is left in conflict, git_commit concludes the merge.\n",
                false};
        case git::Outcome::PushRejected:
        case git::Outcome::Cancelled:
            return {tail(outcome.told().value_or("")), true};
        default:
            return {tail(outcome.told().value_or("Done.")), false};
    }
}

std::string summary(std::string_view name, const nlohmann::json& args) {
    std::string out(name);
    if (name == "run_python") {
        const auto* code = member(args, "code");
        if (code == nullptr || !code->is_string()) return out;
        std::string_view rest = code->get_ref<const std::string&>();
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = trim(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // Looks for the first line that tells something: "import vault\n\nprint(1)" gives
            // "run_python print(1)". Only that exact line is passed over, so "import vault, os" is
            // shown. Code with no other line leaves the name alone.
            if (line.empty() || line == "import vault") continue;
            return out + " " + std::string(line);
        }
        return out;
    }
    const std::string_view shown = name == "glob"         ? "pattern"
                                   : name == "search"     ? "query"
                                   : name == "git_commit" ? "message"
                                                          : "path";
    // A call without the chosen member, such as `git_pull` with no arguments, gives its name
    // alone; glob with the pattern "*.md" gives "glob *.md". The value goes in whole, line breaks
    // included.
    const auto* value = member(args, shown);
    if (value != nullptr && value->is_string()) out += " " + value->get<std::string>();
    return out;
}

}  // namespace ostrel_agent::tools
