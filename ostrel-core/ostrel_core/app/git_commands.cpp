// The git commands of the core: the checks made before a changing operation is handed to the git service,
// saving what was typed first, the sign-ins, and opening a file's changes. The service does the git work
// on its own threads; nothing here waits for it.
#include <algorithm>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::app {

namespace git_commands {

// These texts are kept untranslated. refuse() and git_vault_open() run them through i18n::tr as
// the message is built, so a constant that is passed on must not be translated first.
constexpr std::string_view kNoRepo = "This vault is not a git repository.";
constexpr std::string_view kBusy =
    "Something else is being done with the repository. Try again when it is finished.";
constexpr std::string_view kNoRemote =
    "This vault has no remote to sign in at (only https:// remotes are signed in at).";
constexpr std::string_view kNoVault = "No vault is open.";
constexpr std::string_view kLineBreaks = "A user name and a password have no line breaks in them.";

// Puts the translated title of the operation before the translated reason, and takes the reason as
// an untranslated key.
void refuse(std::uint8_t op, std::string_view reason, Effects& out) {
    out.push_back(
        Effect::failed(std::nullopt, i18n::fill("{} {}", {i18n::tr(git::title(op)), i18n::tr(reason)})));
}

// For a reason that is already translated or filled in with a path or a problem's text. It goes in
// as it stands, because a finished sentence is no key to look up.
void refuse_with(std::uint8_t op, const std::string& reason, Effects& out) {
    out.push_back(Effect::failed(std::nullopt, i18n::fill("{} {}", {i18n::tr(git::title(op)), reason})));
}

// A lone carriage return counts as much as a line feed, and empty text has no break. The sign-ins
// therefore need their own test for an empty password.
bool has_line_break(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace git_commands

using namespace git_commands;

bool Core::git_vault_open(std::uint8_t op, Effects& out) {
    return git_vault_open(git::title(op), out);
}

// Takes the title as text because show_changes has a title but no operation number to look one up
// by.
bool Core::git_vault_open(std::string_view title, Effects& out) {
    if (vault.root) return true;
    // Without a vault the service has no folder and never reads one: "being read" would wait for ever.
    out.push_back(Effect::failed(std::nullopt, i18n::fill("{} {}", {i18n::tr(title), i18n::tr(kNoVault)})));
    return false;
}

// The gate before a changing operation. The tests run from the broadest cause to the narrowest:
// vault, git host, state of the repository, then work under way. The first that fails adds one
// message and ends the check, so a caller that gets false returns without adding its own.
bool Core::git_can(std::uint8_t op, Effects& out) {
    if (!git_vault_open(op, out)) return false;
    if (!git) {
        refuse(op, kNoRepo, out);
        return false;
    }
    const git::State& state = git->state();
    if (std::holds_alternative<git::State::Reading>(state.kind)) {
        refuse(op, "The repository is still being read. Try again in a moment.", out);
        return false;
    }
    if (std::holds_alternative<git::State::NoRepo>(state.kind)) {
        refuse(op, kNoRepo, out);
        return false;
    }
    if (const auto* failed = std::get_if<git::State::Failed>(&state.kind)) {
        refuse_with(op,
                    std::string(i18n::tr("The repository could not be read:")) + " " + failed->problem.text(),
                    out);
        return false;
    }
    // One operation at a time: whatever is under way refuses the next, even one of the same kind.
    if (git->doing() != git::op::none) {
        refuse(op, kBusy, out);
        return false;
    }
    return true;
}

// Returns true only when the flush left nothing pending, no open document is unsaved and none is
// busy. What the flush reported stays in out either way, so a refusal may follow other messages
// there.
bool Core::git_save_first(Docs& docs, Effects& out) {
    flush_into(docs, out);
    const std::vector<Path> open = docs.paths();
    // Read after the flush, so what still counts here is what the flush could not write. The
    // vault's pending edits and the open documents are both asked, and either one is enough to
    // refuse.
    const bool unsaved = !vault.pending.empty() || std::any_of(open.begin(), open.end(), [&](const Path& p) {
        return docs.unsaved(p);
    });
    if (unsaved) {
        refuse(git::op::commit,
               "Not everything that was typed could be saved. Save it or settle it first: a commit holds the "
               "files as they are saved.",
               out);
        return false;
    }
    // A document can pass the test above and still be in the middle of typing, so this is asked
    // separately and the message names the first such file.
    for (const Path& p : docs.paths()) {
        if (docs.busy(p)) {
            refuse_with(
                git::op::commit,
                i18n::fill(i18n::tr("Finish what you are typing in “{}” first: a commit holds the files "
                                    "as they are saved."),
                           {paths::rel_str(p)}),
                out);
            return false;
        }
    }
    return true;
}

// The message is checked before git_save_first, so a commit refused for want of a message has not
// written any files. The host gets the message as typed, not trimmed.
void Core::git_commit(const std::string& message, Docs& docs, Effects& out) {
    if (!git_can(git::op::commit, out)) return;
    const git::Repo* repo = git_repo();
    const bool merging = repo && repo->merging;
    // A message of three spaces trims to nothing: it is refused for an ordinary commit but goes
    // through while a merge is being finished.
    if (text::trim(message).empty() && !merging) {
        refuse(git::op::commit, "A commit needs a message that says what changed.", out);
        return;
    }
    if (!git_save_first(docs, out)) return;
    lend(&Core::git, [&](git::Host& h) { h.commit(*this, message); });
}

// The checks short-circuit: when git_can refuses, nothing is flushed.
void Core::git_merge(Docs& docs, Effects& out) {
    if (!git_can(git::op::merge, out) || !git_save_first(docs, out)) return;
    lend(&Core::git, [&](git::Host& h) { h.merge(*this); });
}

// Without a path the file on show is meant, as git_file() finds it. The vault is asked for before
// the file, so that with no vault open the user is told that and not that no file is shown.
void Core::git_resolve(const std::optional<Path>& path, bool keep_markers, Docs& docs, Effects& out) {
    if (!git_vault_open(git::op::resolve, out)) return;
    const std::optional<Path> file = path ? path : git_file();
    if (!file) {
        refuse(git::op::resolve, "No file is shown.", out);
        return;
    }
    if (!git_can(git::op::resolve, out) || !git_save_first(docs, out)) return;
    lend(&Core::git, [&](git::Host& h) { h.resolve(*this, *file, keep_markers); });
}

// Does not save typed text first, unlike commit, merge and resolve. The caller's standing is set
// as the expectation for this one call only.
void Core::git_abort_merge(const std::optional<git::Standing>& standing, Effects& out) {
    if (!git_can(git::op::abort_merge, out)) return;
    if (standing) git->expecting(git::Expectation{standing});
    lend(&Core::git, [&](git::Host& h) { h.abort_merge(*this); });
    // Cleared whether or not a standing was given, so that the next operation is not held to this
    // one's expectation.
    if (git) git->expecting(std::nullopt);
}

// Of the three remote operations only pull saves typed text first. With a planned ticket the
// operation number still decides the checks and the titles of refusals, but the ticket decides
// what the host is asked to do.
void Core::git_remote(std::uint8_t op, std::optional<git::Ticket> planned, Docs& docs, Effects& out) {
    if (!git_can(op, out)) return;
    if (op == git::op::pull && !git_save_first(docs, out)) return;
    lend(&Core::git, [&](git::Host& h) {
        if (planned) {
            h.remote_planned(*this, *planned);
        } else if (op == git::op::fetch) {
            h.fetch(*this);
        } else if (op == git::op::push) {
            h.push(*this);
        } else {
            // The last branch takes whatever is neither fetch nor push, so callers must pass one
            // of the three.
            h.pull(*this);
        }
    });
}

// An open vault is needed even when the host is named. The secret is looked at by all the checks
// before it is moved into the host, and must not be read after that.
void Core::git_sign_in(const std::optional<std::string>& host, const std::string& user,
                       secrets::Secret secret, Effects& out) {
    if (!git_vault_open(git::op::sign_in, out)) return;
    const std::optional<std::string> at = host ? host : git_remote_host();
    if (!at) return refuse(git::op::sign_in, kNoRemote, out);
    if (has_line_break(user) || has_line_break(secret.view()))
        return refuse(git::op::sign_in, kLineBreaks, out);
    if (secret.empty()) return refuse(git::op::sign_in, "A password or token is needed to sign in.", out);
    lend(&Core::git, [&](git::Host& h) { h.sign_in(*this, *at, std::nullopt, user, std::move(secret)); });
}

// Works for a folder that need not be the open vault, so it does not ask for one. The key passed
// along ties the sign-in to that folder, where git_sign_in passes none.
void Core::vault_sign_in(const Path& vault_folder, const std::string& user, secrets::Secret secret,
                         Effects& out) {
    const Path key = vault_key(vault_folder);
    const std::optional<std::string> host = vault_remote_host(vault_folder);
    // Also ends the call when there is no git host at all, since vault_remote_host then finds no
    // remote either.
    if (!host) return refuse(git::op::sign_in, kNoRemote, out);
    if (has_line_break(user) || has_line_break(secret.view()))
        return refuse(git::op::sign_in, kLineBreaks, out);
    if (git && git->doing() != git::op::none) return refuse(git::op::sign_in, kBusy, out);
    if (secret.empty()) return refuse(git::op::sign_in, "A password or token is needed to sign in.", out);
    lend(&Core::git, [&](git::Host& h) { h.sign_in(*this, *host, key, user, std::move(secret)); });
}

// With no host named, the open vault's remote is used, so a missing vault is refused first.
void Core::git_sign_out(const std::optional<std::string>& host, Effects& out) {
    if (!host && !git_vault_open(git::op::sign_out, out)) return;
    const std::optional<std::string> at = host ? host : git_remote_host();
    if (!at) return refuse(git::op::sign_out, kNoRemote, out);
    // Reached without a vault only when a host was named, since the first line has already refused
    // the other case.
    if (!vault.root) return refuse(git::op::sign_out, "Open a vault first.", out);
    if (!git) return;
    if (git->doing() != git::op::none) return refuse(git::op::sign_out, kBusy, out);
    lend(&Core::git, [&](git::Host& h) { h.sign_out(*this, *at, std::nullopt); });
}

void Core::git_sign_in_cancelled() {
    if (git) git->sign_in_cancelled();
}

// Signs out at the host recorded with the sign-in, not at the folder's present remote, so a remote
// changed since does not misdirect it. A folder with no recorded sign-in is passed over without a
// message.
void Core::vault_sign_out(const Path& vault_folder, Effects& out) {
    const std::optional<settings::VaultSignIn> signin = vault_signin(vault_folder);
    if (!signin || !git) return;
    if (git->doing() != git::op::none) return refuse(git::op::sign_out, kBusy, out);
    const Path key = vault_key(vault_folder);
    lend(&Core::git, [&](git::Host& h) { h.sign_out(*this, signin->host, key); });
}

// Opens a changes tab for the given file, or for the one on show. Each early return leaves a
// message and places no tab.
void Core::show_changes(const std::optional<Path>& path, Docs& docs, Effects& out) {
    if (!git_vault_open(git::kShowChanges, out)) return;
    const std::optional<Path> file = path ? path : git_file();
    if (!file) {
        out.push_back(
            Effect::failed(std::nullopt, std::string(i18n::tr("Open a file first: its changes are shown."))));
        return;
    }
    // Must be read before the flush, which can empty the pending edits. The repository state may
    // not have caught up with the file just written, and this flag remembers that there was
    // something to write.
    const bool unsaved = vault.pending.contains(*file) || docs.unsaved(*file);
    flush_into(docs, out);
    const git::Repo* repo = git_repo();
    if (!repo) {
        out.push_back(Effect::failed(std::nullopt, std::string(i18n::tr(kNoRepo))));
        return;
    }
    // A file listed as unchanged but typed in a moment ago still gets its tab; only one with
    // neither sort of change is turned away.
    if (repo->changes.kind(*file) == git::Changes::unchanged && !unsaved) {
        out.push_back(Effect::failed(
            std::nullopt,
            i18n::fill(i18n::tr("“{}” has no changes since the last commit."), {paths::rel_str(*file)})));
        return;
    }
    workspace::Tab tab;
    tab.kind = workspace::Tab::Changes;
    tab.path = *file;
    place(tab, false, false, docs, out);
    release(docs);
}

}  // namespace ostrel_core::app
