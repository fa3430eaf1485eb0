// Carrying out an edit of the model once it is allowed: git is asked first whether the file is in a merge
// conflict, a conflicted file's text is kept as a recovery snapshot, and the file is written through the
// script host's writer, which refuses when the file changed since the edit was planned.
#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/tools/source.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"

namespace ostrel_agent {

namespace edits_cpp {

namespace i18n = ostrel_core::i18n;

// Git can be asked: a read repository, or one whose last reading failed.
bool git_at_work(const ostrel_core::app::Core& core) {
    // Without a git object there is no state to look at, so callers go on without asking.
    if (!core.git) return false;
    const auto& kind = core.git->state().kind;
    // A failed state counts too: a conflict may still stand in the file although the last reading
    // broke off, so the question is put rather than skipped.
    return std::holds_alternative<ostrel_core::git::Repo>(kind) ||
           std::holds_alternative<ostrel_core::git::State::Failed>(kind);
}

// The file stands in git's changes with the conflict whose sides are in the file.
bool listed_in_conflict(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path) {
    // No list of changes reads as no conflict, so false here can also mean that nothing is known.
    const ostrel_core::git::Changes* changes = core.git_changes();
    if (changes == nullptr) return false;
    return std::ranges::any_of(changes->entries, [&](const ostrel_core::git::Changes::Entry& entry) {
        return entry.kind == ostrel_core::git::Changes::conflicted && entry.path == path;
    });
}

}  // namespace edits_cpp

// Takes an allowed or still unasked edit as far as it can go now. With git at work the edit is
// parked in `pending` and `checked` takes it on when the answer comes; otherwise it is written or
// asked about at once. `unasked` means that no question to the user is needed.
void Agent::apply(ostrel_core::app::Core& core, tools::Edit edit, bool unasked,
                  ostrel_core::vault::write::Docs& docs, ostrel_core::effects::Effects& out) {
    namespace i18n = edits_cpp::i18n;
    if (edits_cpp::git_at_work(core)) {
        // The query takes its path as text before `edit` is moved into the pending state below.
        const ostrel_core::git::Query query{
            ostrel_core::git::Query::InConflict{ostrel_core::paths::rel_str(edit.path)}};
        // A ticket means that the read was accepted, and `unasked` travels with the edit so that
        // `checked` can still choose between writing and asking. Without a ticket the conflict
        // state cannot be learnt, so the edit goes to `unsure` and is not written here, even when
        // it is allowed.
        if (const std::optional<ostrel_core::git::Ticket> ticket = core.git_read(query))
            pending = Pending{pending::EditChecking{std::move(edit), *ticket, unasked}};
        else
            unsure(std::move(edit), i18n::tr("git is not at work"));
        return;
    }
    // Git was not asked on this path, so false is passed for the conflict; `write` still looks at
    // the list of changes itself.
    if (unasked)
        write(core, std::move(edit), false, docs, out);
    else
        ask(std::move(edit));
}

// Takes over the edit that `apply` parked, with git's answer about its file. The order of the
// cases matters: a failure carries its reason in `text`, so `text` may be read as a conflict state
// only after failures are ruled out.
void Agent::checked(ostrel_core::app::Core& core, pending::EditChecking call,
                    const ostrel_core::git::ReadAnswer& answer, ostrel_core::vault::write::Docs& docs,
                    ostrel_core::effects::Effects& out) {
    using ostrel_core::git::ReadAnswer;
    // The call was handed in by value, so it has to be put back or the edit would be lost while
    // git is still reading.
    if (answer.kind == ReadAnswer::NotYet) {
        pending = Pending{std::move(call)};
    } else if (answer.kind == ReadAnswer::Failure) {
        unsure(std::move(call.edit), answer.text);
    } else if (answer.text == "yours") {
        // This answer refuses the edit even when it is allowed, which is why it is tested before
        // `allowed`.
        answer_tool(tools::Answer::failure(tools::yours(call.edit.path)));
    } else if (call.allowed) {
        // Any other text that is not empty means a conflict, and an empty one means none.
        write(core, std::move(call.edit), !answer.text.empty(), docs, out);
    } else {
        ask(std::move(call.edit));
    }
}

// Does the writing and answers the tool call on every path. A conflicted file is written only
// after its former text has been kept, since the write replaces both sides of the conflict.
void Agent::write(ostrel_core::app::Core& core, tools::Edit edit, bool in_conflict,
                  ostrel_core::vault::write::Docs& docs, ostrel_core::effects::Effects& out) {
    namespace i18n = edits_cpp::i18n;
    // Either source is enough: git's answer to the query, or the list of changes when git was not
    // asked.
    const bool conflicted = in_conflict || edits_cpp::listed_in_conflict(core, edit.path);
    // Without `before` there is no former text to keep, so the edit goes on without a snapshot.
    if (conflicted && edit.before) {
        using ostrel_core::vault::recover::SnapOutcome;
        // Only `NotKept` stops the edit; every other outcome lets it go on.
        if (core.vault.keep_snapshot(edit.path, *edit.before) == SnapOutcome::NotKept) {
            const std::string shown = ostrel_core::paths::rel_str(edit.path);
            // The refusal is told twice: to the user through this effect, and to the model through
            // the answer below.
            out.push_back(ostrel_core::effects::Effect::failed(
                std::nullopt,
                i18n::fill(i18n::tr("“{}” is in conflict, and a recovery snapshot of it could not "
                                    "be kept: the agent's edit was not made, so that both sides "
                                    "stay in the file."),
                           {shown})));
            answer_tool(tools::Answer::failure(
                "“" + shown +
                "” was not edited: the app could not keep a recovery snapshot of it (both sides of the "
                "conflict), and does not overwrite it without one. Tell the user; they can settle this file "
                "themselves."));
            return;
        }
    }
    // Stands as the outcome if the lambda below is not run, so the answer at the end has an error
    // to report.
    ostrel_core::errors::Status written = std::unexpected(ostrel_core::errors::Error::own(
        ostrel_core::errors::ErrorKind::Unavailable, "Edits are not available in this build of the app."));
    // A view into `edit.before`, not a copy, so `edit` must stay alive until the write returns.
    const std::optional<std::string_view> before =
        edit.before ? std::optional<std::string_view>(*edit.before) : std::nullopt;
    // Called before the write, and only when there is a script host that could do it.
    if (core.scripts) carry_out();
    core.lend(&ostrel_core::app::Core::scripts, [&](ostrel_core::script::Host& host) {
        written = host.write_file(core, edit.path, std::move(edit.text), before, docs, out);
    });
    answer_tool(written ? tools::Answer::result(edit.done())
                        : tools::Answer::failure(written.error().text()));
}

}  // namespace ostrel_agent
