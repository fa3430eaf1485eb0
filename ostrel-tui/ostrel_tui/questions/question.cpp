#include "ostrel_tui/questions/question.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/git_news.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/pick/reads.hpp"
#include "ostrel_tui/recovery/ops.hpp"
#include "ostrel_tui/side/tree.hpp"

namespace ostrel_tui::questions {

namespace question_keys {

using A = Act::Kind;
using Cmd = ostrel_core::command::Command;

bool agent_ready(const app::App& app) {
    return app.core.agent != nullptr && app.core.agent->ready();
}

// The agent is ready and some file in conflict is one it can read and edit.
bool agent_can_help(const app::App& app) {
    if (!agent_ready(app)) return false;
    const std::optional<ostrel_core::git::Conflicts> c = app.core.git_conflicts();
    return c && !c->agent_files.empty();
}

}  // namespace question_keys

void ask_delete(app::App& app, const std::optional<ostrel_core::paths::Path>& path) {
    if (!path) {
        app.note(ostrel_core::i18n::tr("No file is shown."));
        return;
    }
    app::Overlay o = app::Overlay::asking(app::Question::Delete);
    o.path = *path;
    app.overlay = std::move(o);
}

void ask_abort_merge(app::App& app) {
    if (!app.core.vault.root) {
        app::run_command(app, ostrel_core::command::Command{ostrel_core::command::Command::GitAbortMerge{}});
        return;
    }
    if (!pick::reads::git_merging(app.core)) {
        app.note(ostrel_core::i18n::tr("No merge is in progress."));
        return;
    }
    app::Overlay o = app::Overlay::asking(app::Question::AbortMerge);
    o.standing = app::git_standing(app);
    app.overlay = std::move(o);
}

void ask_plain_http(app::App& app, std::string base_url) {
    app::Overlay o = app::Overlay::asking(app::Question::PlainHttp);
    o.text = std::move(base_url);
    app.overlay = std::move(o);
}

void answer(app::App& app, const Act& act) {
    using namespace question_keys;
    app::Overlay& o = *app.overlay;
    const bool yes = act.kind == A::Reply && act.as<pick::Answer>() == pick::Answer::Yes;
    if (o.question == app::Question::Conflicts) {
        if (act.kind == A::AskAbortMerge) {
            o.question = app::Question::AbortMerge;
            o.standing = app::git_standing(app);
            // A new box: its first half second takes no answer again.
            o.serial = 0;
            // A new question: one the program put up takes only keys of a run begun once it was shown.
            if (o.unasked) {
                const bool turned = app.unasked_turned == o.unasked;
                o.unasked = ++app.unasked_stamp;
                // Answered with a key: the user is at it, so it does not stand aside.
                if (turned) app.unasked_turned = o.unasked;
            }
            return;
        }
        if (yes && !agent_can_help(app)) return;
    }
    if (o.question == app::Question::Problem && yes && !agent_ready(app)) return;
    if (act.kind != A::Close && act.kind != A::Reply) return;
    const app::Overlay asked = std::move(o);
    app.overlay.reset();
    if (!yes) return;
    switch (asked.question) {
        case app::Question::Delete:
            if (asked.path) {
                // The selected row goes with the file: the row that takes its place is selected.
                const std::vector<side::Row> rows = side::tree_rows(app);
                std::optional<std::size_t> at;
                for (std::size_t i = 0; i < rows.size() && app.tree_sel; ++i) {
                    if (rows[i].path == *app.tree_sel) at = i;
                }
                app::run_command(app, Cmd{Cmd::Trash{*asked.path}});
                if (!app.tree_sel && at) side::select_tree_row(app, *at);
            }
            break;
        case app::Question::RemoveProp:
            if (asked.path) app::run_command(app, Cmd{Cmd::SetProp{*asked.path, asked.name, std::nullopt}});
            break;
        case app::Question::AbortMerge:
            app::run_command(app, Cmd{Cmd::GitAbortMerge{asked.standing}});
            break;
        case app::Question::Problem:
            app::run_command(app, Cmd{Cmd::GitAskAgent{std::pair{asked.title, asked.text}}});
            break;
        case app::Question::Conflicts:
            app::run_command(app, Cmd{Cmd::GitConflictChat{}});
            break;
        case app::Question::Restore:
            // The recovery view reads the snapshot again and restores only what the question showed.
            if (asked.path && asked.snap)
                recovery::restore(app, *asked.path, asked.snap->file, asked.time, asked.snap->text);
            break;
        case app::Question::PlainHttp:
            if (app::lend_panel(app.core, [&](ostrel_core::agent::Panel& p) {
                    p.allow_plain_http(app.core, asked.text);
                }))
                app::store_settings(app);
            break;
        case app::Question::Told:
        case app::Question::Other:
            break;
    }
}

}  // namespace ostrel_tui::questions
