// The binding of every action kind to its handler, and the handlers that only hand on to their family's
// own (the panels' and the files' handlers are in panel_acts.cpp and file_acts.cpp). A new action is a
// row here and its handler; the build checks that each kind is bound exactly once.
#include "ostrel_tui/input/acts.hpp"

#include <array>
#include <cstddef>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/ops.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/choice.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/git_panel.hpp"
#include "ostrel_tui/app/picker_open.hpp"
#include "ostrel_tui/app/script_runs.hpp"
#include "ostrel_tui/input/apply.hpp"
#include "ostrel_tui/input/handlers.hpp"
#include "ostrel_tui/mouse/mouse.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/picking/agent.hpp"
#include "ostrel_tui/questions/question.hpp"
#include "ostrel_tui/reading/find.hpp"
#include "ostrel_tui/reading/folds.hpp"
#include "ostrel_tui/recovery/ops.hpp"
#include "ostrel_tui/side/tree.hpp"

namespace ostrel_tui::input {

namespace acts {

namespace handed_on {

// A prefix key waits for the key that completes it (`apply` takes it before an overlay sees it).
void prefix(app::App& app, const Act& act, const EditorPort&) {
    app.prefix = app::prefix_of(act.as<pick::PrefixKey>());
}

// The answer to the changed-file question, once the question was drawn (the key dispatch takes only a key
// typed for it).
void conflict_choice(app::App& app, const Act& act, const EditorPort&) {
    if (app.core.vault.held.empty() || !app.conflict_answers()) return;
    const ostrel_core::paths::Path& first = app.core.vault.held.front();
    app.conflict_ready.reset();
    app.shown_at.reset();
    // The question answered is gone: one asked again by the answer itself (the file changed once more
    // meanwhile), even about the same note, is a new one, which stands aside until turned to.
    app.conflict_turned.reset();
    // An overlay the program opened under the question waits anew once it shows.
    app.unasked_ready.reset();
    auto& docs = app.docs;
    ostrel_core::effects::Effects effects =
        app.core.vault.answer_conflict(first, act.as<pick::OnConflict>() == pick::OnConflict::Reload, docs);
    for (auto& e : app.core.vault.release_held(docs)) effects.push_back(std::move(e));
    app.take_in(app.core.settle(std::move(effects), docs));
}

// The reply to the question on screen; with none open there is nothing to answer.
void reply(app::App& app, const Act& act, const EditorPort&) {
    if (app.overlay && app.overlay->kind == app::Overlay::Kind::Question) questions::answer(app, act);
}

void quit(app::App& app, const Act&, const EditorPort&) {
    app.quit_app();
}
void save_now(app::App& app, const Act&, const EditorPort&) {
    app.save_now();
}
void redraw(app::LoopFlags& loop, const Act&) {
    loop.resize_wanted = true;
}
void suspend(app::LoopFlags& loop, const Act&) {
    loop.suspend_wanted = true;
}
void command(app::App& app, const Act& act, const EditorPort&) {
    app::run_command(app, *act.command);
}
void open_picker(app::App& app, const Act& act, const EditorPort&) {
    if (act.picker) app::open_picker(app, *act.picker);
}
// The prompts that ask before they act (a commit message, a remote, a folder, a vault, a setting).
void ask_commit(app::App& app, const Act&, const EditorPort&) {
    picking::ask_commit(app);
}
void ask_remote(app::App& app, const Act&, const EditorPort&) {
    picking::ask_remote(app);
}
void ask_open_folder(app::App& app, const Act&, const EditorPort&) {
    picking::ask_open_folder(app);
}
void ask_new_vault(app::App& app, const Act&, const EditorPort&) {
    picking::ask_new_vault(app);
}
void ask_pref(app::App& app, const Act& act, const EditorPort&) {
    picking::ask_pref(app, act.as<pick::PrefIndex>());
}
void ask_vault_folder(app::App& app, const Act& act, const EditorPort&) {
    picking::ask_vault_folder(app, act.path, act.as<pick::VaultFolder>());
}
void ask_vault_sign_in(app::App& app, const Act& act, const EditorPort&) {
    picking::ask_vault_sign_in(app, act.path);
}
void extract_selection(app::App& app, const Act&, const EditorPort&) {
    picking::extract(app);
}
void agent(app::App& app, const Act& act, const EditorPort&) {
    picking::agent_act(app, act);
}
void respond(app::App& app, const Act&, const EditorPort&) {
    app::respond(app);
}
void edit(app::App& app, const Act& act, const EditorPort&) {
    app::enter_editor(app, act.as<pick::EditIn>() == pick::EditIn::Insert);
}
void toggle_edit(app::App& app, const Act&, const EditorPort& editor) {
    if (editor.mode(app)) {
        app::leave_editor(app);
        app::run_command(app, Cmd{Cmd::ToggleReading{}});
    } else {
        app::enter_editor(app, false);
    }
}
void resolve_selected(app::App& app, const Act&, const EditorPort&) {
    if (std::optional<ostrel_core::paths::Path> path = app::git_selected(app)) {
        app::run_command(app, Cmd{Cmd::GitResolve{std::move(path), false}});
    } else {
        app.note(i18n::tr("No file is shown."));
    }
}
// The right sidebar's view; the file history, with no vault open, says so too.
void show_right_pane(app::App& app, const Act& act, const EditorPort& port) {
    (void)port;
    show_right(app, act);
    if (!app.core.vault.root && act.as<pick::RightPane>() == pick::RightPane::History) {
        app.take_in({ostrel_core::effects::Effect::failed(
            std::nullopt,
            i18n::fill("{} {}", {i18n::tr(ostrel_core::git::kShowHistory), i18n::tr("No vault is open.")}))});
    }
}
void ask_abort_merge(app::App& app, const Act&, const EditorPort&) {
    questions::ask_abort_merge(app);
}
void sign_in(app::App& app, const Act&, const EditorPort&) {
    picking::ask_sign_in(app);
}
void docs_link(app::App& app, const Act&, const EditorPort&) {
    app.note(i18n::fill("{} {}", {i18n::tr("Web link:"), docs_address}));
}
void open_find(app::App& app, const Act&, const EditorPort&) {
    reading::open_find(app);
}
void find_next(app::App& app, const Act& act, const EditorPort&) {
    reading::find_act(app, act);
}
void fold(app::App& app, const Act&, const EditorPort&) {
    reading::fold_here(app);
}
void fold_all(app::App& app, const Act& act, const EditorPort&) {
    reading::fold_all(app, act.as<pick::Folding>());
}
void open_recovery(app::App& app, const Act&, const EditorPort&) {
    recovery::open_recovery(app);
}
void snapshot(app::App& app, const Act& act, const EditorPort&) {
    recovery::recovery_act(app, act);
}
void collapse_all(app::App& app, const Act&, const EditorPort&) {
    side::collapse_all(app);
}
void reveal(app::App& app, const Act&, const EditorPort&) {
    side::reveal(app);
}
void click(app::App& app, const Act& act, const EditorPort&) {
    mouse::click(app, act.column, act.row);
}
void wheel(app::App& app, const Act& act, const EditorPort&) {
    mouse::wheel(app, act.column, act.row, act.as<pick::Vertical>() == pick::Vertical::Down);
}

}  // namespace handed_on

namespace binding {

using A = Act::Kind;
using namespace handed_on;  // NOLINT(google-build-using-namespace): the handlers the rows name

// A handler that needs only one part of the App, given that part.
template <class Part, void (*run)(Part&, const Act&)>
void on(app::App& app, const Act& act, const EditorPort&) {
    run(app, act);
}

struct Bound {
    A kind;
    Handler run;
};

// One row per action kind. `panel` hands the action to the focused panel's handler (the tree, a side
// list, the right sidebar, the editor, a base or the reading page), which knows what it means there.
constexpr Bound rows[] = {
    {A::Quit, quit},
    {A::QuitAnyway, panel},
    {A::ShowKeys, on<app::Overlays, show_keys>},
    {A::Close, close},
    {A::NextPanel, on<app::Sides, next_panel>},
    {A::PrevPanel, on<app::Sides, prev_panel>},
    {A::ToggleLeft, on<app::Sides, toggle_left>},
    {A::ToggleRight, toggle_right},
    {A::ShowOutline, show_outline},
    {A::OpenChanged, open_changed},
    {A::AskCommit, ask_commit},
    {A::AskRemote, ask_remote},
    {A::ResolveSelected, resolve_selected},
    {A::AskAbortMerge, ask_abort_merge},
    {A::AskSignIn, sign_in},
    {A::ShowRight, show_right_pane},
    {A::Up, panel},
    {A::Down, panel},
    {A::HalfUp, panel},
    {A::HalfDown, panel},
    {A::PageUp, panel},
    {A::PageDown, panel},
    {A::First, panel},
    {A::Last, panel},
    {A::Left, panel},
    {A::Right, panel},
    {A::ScrollLine, panel},
    {A::ScrollTo, panel},
    {A::Open, panel},
    {A::OpenNewTab, panel},
    {A::NextLink, panel},
    {A::PrevLink, panel},
    {A::NextTab, next_tab},
    {A::PrevTab, prev_tab},
    {A::Redraw, on<app::LoopFlags, redraw>},
    {A::Edit, edit},
    {A::ToggleEdit, toggle_edit},
    {A::LeaveEdit, panel},
    {A::NormalMode, panel},
    {A::NewLine, panel},
    {A::Respond, respond},
    {A::Indent, panel},
    {A::TakeOffer, panel},
    {A::DropOffer, panel},
    {A::Prefix, prefix},
    {A::FocusSide, on<app::Sides, focus_side>},
    {A::FocusBack, on<app::Sides, focus_back>},
    {A::SaveNow, save_now},
    {A::Suspend, on<app::LoopFlags, suspend>},
    {A::ConflictChoice, conflict_choice},
    {A::Command, command},
    {A::Agent, agent},
    {A::OpenPicker, open_picker},
    {A::ShowLeft, show_left},
    {A::BookmarkSelected, bookmark_selected},
    {A::RenameSelected, rename_selected},
    {A::RenameCurrent, rename_current},
    {A::DeleteSelected, delete_selected},
    {A::DeleteCurrent, delete_current},
    {A::MoveTo, move_to},
    {A::NewNoteHere, new_note_here},
    {A::NewFolderHere, new_folder_here},
    {A::ExtractSelection, extract_selection},
    {A::CopyLink, copy_link},
    {A::DocsLink, docs_link},
    {A::AskOpenFolder, ask_open_folder},
    {A::UseLayout, use_layout},
    {A::Reply, reply},
    {A::SwitchView, panel},
    {A::OpenFind, open_find},
    {A::FindNext, find_next},
    {A::FindPrev, find_next},
    {A::Fold, fold},
    {A::FoldAll, fold_all},
    {A::ToggleRaw, toggle_raw},
    {A::LoadWhole, load_whole},
    {A::DeleteProp, delete_prop},
    {A::AskAddProp, ask_add_prop},
    {A::AskPropType, ask_prop_type},
    {A::OpenRecovery, open_recovery},
    {A::Restore, snapshot},
    {A::RestoreTo, snapshot},
    {A::CopySnapshot, snapshot},
    {A::SnapshotDiff, snapshot},
    {A::AskNewVault, ask_new_vault},
    {A::AskPref, ask_pref},
    {A::OpenVaultPrefs, open_vault_prefs},
    {A::AskVaultFolder, ask_vault_folder},
    {A::AskVaultSignIn, ask_vault_sign_in},
    {A::CollapseAll, collapse_all},
    {A::Reveal, reveal},
    {A::Click, click},
    {A::Wheel, wheel},
};

constexpr std::size_t kinds = static_cast<std::size_t>(A::Wheel) + 1;

constexpr bool each_bound_once() {
    std::array<int, kinds> seen{};
    for (const Bound& row : rows) ++seen[static_cast<std::size_t>(row.kind)];
    for (const int n : seen)
        if (n != 1) return false;
    return true;
}
static_assert(each_bound_once(), "every action kind has exactly one handler");

constexpr std::array<Handler, kinds> by_kind = [] {
    std::array<Handler, kinds> out{};
    for (const Bound& row : rows) out[static_cast<std::size_t>(row.kind)] = row.run;
    return out;
}();

}  // namespace binding

}  // namespace acts

Handler handler_of(pick::Act::Kind kind) {
    return acts::binding::by_kind[static_cast<std::size_t>(kind)];
}

}  // namespace ostrel_tui::input
