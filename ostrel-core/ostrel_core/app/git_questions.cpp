// The read-only git questions the shell, its drawing and the agent ask the core, and the calls it passes on
// to the git service. None of them changes the repository.
#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::app {

// Null both without a git host and when the host's state holds no repository, so callers test the
// pointer before use. It points into the host's state and is not theirs to keep.
const git::Repo* Core::git_repo() const {
    return git ? git->state().repo() : nullptr;
}

// Null means there is no repository to ask, which is different from a repository whose list of
// changes is empty.
const git::Changes* Core::git_changes() const {
    const git::Repo* repo = git_repo();
    return repo ? &repo->changes : nullptr;
}

const git::Log* Core::git_log() const {
    return git ? git->log() : nullptr;
}

const git::Diff* Core::git_diff(const Path& path, const std::optional<std::string>& rev) const {
    return git ? git->diff(path, rev) : nullptr;
}

const git::Report* Core::git_outcome() const {
    return git ? git->outcome() : nullptr;
}

std::optional<git::Progress> Core::git_progress() const {
    return git ? git->progress() : std::nullopt;
}

// Without a git host this answers none, the same as an idle one.
std::uint8_t Core::git_doing() const {
    return git ? git->doing() : git::op::none;
}

const git::Suggestion* Core::git_suggestion() const {
    return git ? git->suggestion() : nullptr;
}

// Empty when there is no repository as well as when the repository has no host. The sign-in and
// sign-out commands give one refusal for both.
std::optional<std::string> Core::git_remote_host() const {
    const git::Repo* repo = git_repo();
    return repo ? repo->host : std::nullopt;
}

// Tells whether the log of this file should be asked for. A log held for another path makes it due
// at once, even if that one is still being read. For the same path it is due only when stale and
// not already being read, so repeated asking does not start the same read twice.
bool Core::git_log_due(const Path& path) const {
    if (!git_repo()) return false;
    const git::Log* held = git->log();
    if (!held || held->path != path) return true;
    return held->stale && !held->reading;
}

// The diff is looked up by path and revision, so a missing one is due and there is no path to
// compare as in git_log_due.
bool Core::git_diff_due(const Path& path, const std::optional<std::string>& rev) const {
    if (!git_repo()) return false;
    const git::Diff* held = git->diff(path, rev);
    if (!held) return true;
    return held->stale && !held->reading;
}

void Core::git_suggest_due() {
    if (settings.git_suggest) lend(&Core::git, [&](git::Host& h) { h.suggest(*this, false); });
}

void Core::git_suggest_over() {
    if (git) git->unwanted();
}

std::vector<std::pair<std::string, bool>> Core::git_signins() const {
    return {settings.git_signins.begin(), settings.git_signins.end()};
}

// A changes tab in front answers with its own path before the workspace's current file is
// considered. The tabs are tested for being empty first, as there is no front tab to fetch
// otherwise.
std::optional<Path> Core::git_file() const {
    if (!workspace.tabs.empty()) {
        const workspace::Tab tab = workspace.tab();
        if (tab.kind == workspace::Tab::Changes) return tab.path;
    }
    return workspace.current_file();
}

// Answers 0 when the agent is ready, 1 when it is set up but not ready, and 2 when there is none
// or it is not set up.
std::uint8_t Core::git_help() const {
    if (!agent) return 2;
    if (agent->ready()) return 0;
    return agent->set_up() ? 1 : 2;
}

// Gives a title and a text only for results worth explaining: a rejected push that has something
// told, or a problem in a titled operation that is not about signing in. A successful outcome
// gives nothing.
std::optional<std::pair<std::string, std::string>> Core::git_problem() const {
    const git::Report* report = git_outcome();
    if (!report) return std::nullopt;
    if (const auto* outcome = std::get_if<git::Outcome>(&report->result)) {
        if (report->op != git::op::push || outcome->kind != git::Outcome::PushRejected) return std::nullopt;
        std::optional<std::string> told = outcome->told();
        if (!told) return std::nullopt;
        return std::pair{std::string(i18n::tr(git::title(git::op::push))), std::move(*told)};
    }
    // Throws if the result is neither an outcome nor a problem, so a further kind of result would
    // need its own branch above.
    const auto& problem = std::get<git::Problem>(report->result);
    // Relies on the numeric order of the operations: a new one numbered between init and pull is
    // included here without further change.
    const bool titled =
        report->op == git::op::commit || (report->op >= git::op::init && report->op <= git::op::pull);
    if (problem.is_sign_in() || !titled) return std::nullopt;
    return std::pair{std::string(i18n::tr(git::title(report->op, problem))), problem.text()};
}

// Empty unless a merge is under way with a known merge head. The two file lists may both be empty
// even then.
std::optional<git::Conflicts> Core::git_conflicts() const {
    const git::Repo* repo = git_repo();
    if (!repo || !repo->merge_head) return std::nullopt;
    git::Conflicts c;
    c.merge_head = *repo->merge_head;
    c.merged_in = repo->merged_in;
    for (const git::Changes::Entry& e : repo->changes.entries) {
        // Kinds are compared by their order in the enum, so moving one across conflicted changes
        // what is listed. Unchanged is left out by name.
        if (e.kind < git::Changes::conflicted || e.kind == git::Changes::unchanged) continue;
        // With a.md and b.md in conflict and b.md among the agent's hidden files, a.md goes to
        // agent_files and b.md to hidden_files.
        const bool hidden = std::find(repo->agent_hidden.begin(), repo->agent_hidden.end(), e.path) !=
                            repo->agent_hidden.end();
        (hidden ? c.hidden_files : c.agent_files).push_back(e.path);
    }
    c.branch = repo->branch;
    c.outside = repo->outside.size();
    return c;
}

// The ticket stays empty if no plan was made. git_remote_planned takes the operation beside the
// ticket because the checks in git_remote go by it.
std::optional<git::Ticket> Core::git_plan(std::uint8_t op) {
    std::optional<git::Ticket> ticket;
    lend(&Core::git, [&](git::Host& h) { ticket = h.plan(*this, op); });
    return ticket;
}

// git_abort_merge clears the expectation when it ends, so one set here does not outlast that call.
void Core::git_expecting(std::optional<git::Expectation> expectation) {
    if (git) git->expecting(std::move(expectation));
}

Effects Core::git_remote_planned(std::uint8_t op, git::Ticket ticket, Docs& docs) {
    Effects out;
    git_remote(op, ticket, docs, out);
    return out;
}

// The answer is fetched later with git_take_read, or given up with git_drop_read, by the ticket
// returned here.
std::optional<git::Ticket> Core::git_read(const git::Query& query) {
    std::optional<git::Ticket> ticket;
    lend(&Core::git, [&](git::Host& h) { ticket = h.read(*this, query); });
    return ticket;
}

git::ReadAnswer Core::git_take_read(git::Ticket ticket) {
    if (!git) return {git::ReadAnswer::Failure, std::string(i18n::tr("Git is not available."))};
    return git->take_read(ticket);
}

void Core::git_drop_read(git::Ticket ticket) {
    if (git) git->drop_read(ticket);
}

void Core::git_quietly(git::Ticket ticket) {
    if (git) git->quietly(ticket);
}

// The open vault goes by its own key and other folders by their path. Settings for a vault must be
// looked up through this, or those of the open one can be missed.
Path Core::vault_key(const Path& folder) const {
    if (vault.root && *vault.root == folder) return vault.key();
    return folder;
}

std::optional<settings::VaultSignIn> Core::vault_signin(const Path& folder) const {
    auto found = settings.vault_prefs.find(vault_key(folder));
    if (found == settings.vault_prefs.end()) return std::nullopt;
    return found->second.signin;
}

// For the open vault the state already read answers; another folder has to be looked up by the git
// host.
std::optional<std::string> Core::vault_remote_host(const Path& folder) {
    if (vault.root && *vault.root == folder) return git_remote_host();
    if (!git) return std::nullopt;
    return git->remote_host_at(folder);
}

// Looks in three places in turn: the open vault's live configuration, the folder's stored
// preference, then the general setting. A number above 2 counts as 2, so 7 asks for the same
// folder as 2.
std::string Core::vault_folder(const Path& folder, std::uint8_t which) const {
    const auto kind = static_cast<vault::ConfigFolder>(std::min<std::uint8_t>(which, 2));
    if (vault.root && *vault.root == folder) return vault.config.folder(kind);
    // The plain folder serves as the key here, since the open vault has already been answered
    // above.
    if (auto found = settings.vault_prefs.find(folder); found != settings.vault_prefs.end()) {
        // The cast needs both enums to number their folders alike. A preference that is not set
        // falls through to the general setting.
        if (const auto& own = found->second.folder(static_cast<settings::VaultFolder>(kind))) return *own;
    }
    switch (kind) {
        case vault::ConfigFolder::Template:
            return settings.template_folder;
        case vault::ConfigFolder::Attachment:
            return settings.attachment_folder;
        case vault::ConfigFolder::Unique:
            return settings.unique_folder;
    }
    return {};
}

}  // namespace ostrel_core::app
