// Carrying out the action of a taken picker row. The actions that open pickers and prompts, run commands
// and change the panels are done here, the agent panel's are picking/agent.cpp's; the actions of the
// side lists, the panes, the editor and the mouse come from keys only: a picker row never carries them
// (`not_here`).
#include <string>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/choice.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/picker_open.hpp"
#include "ostrel_tui/pick/prompt.hpp"
#include "ostrel_tui/pick/reads.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/picking/agent.hpp"
#include "ostrel_tui/questions/question.hpp"
#include "ostrel_tui/recovery/ops.hpp"

namespace ostrel_tui::picking {

using pick::Ask;
using pick::AskKind;
using pick::PrefText;
using pick::Prompt;

namespace {

namespace i18n = ostrel_core::i18n;
using app::Overlay;
using K = Act::Kind;

// English source text; each use passes it through `tr`.
constexpr std::string_view kNoFile = "No file is shown.";

// An action whose handler lives elsewhere in the shell and is not reachable from here.
void not_here(app::App&) {}

// For prompts that need nothing but their kind and perhaps a starting text. Those that carry a
// path, a host or a setting build their `Ask` themselves. The assignment replaces any overlay that
// is open.
void ask(app::App& app, AskKind kind, std::string_view text = {}, bool fresh = false) {
    Ask a;
    a.kind = kind;
    app.overlay = Overlay::of(prompt(std::move(a), text, fresh));
}

// The selected entry of the file tree when it has the focus, else the current file.
std::optional<Path> selected_or_current(const app::App& app) {
    // The tree can keep a selection while the focus is elsewhere or another list is shown, so all
    // three are tested. Otherwise a move would act on an entry the user is not working with.
    if (app.focus == views::Focus::Left && app.left_view == views::LeftView::Files && app.tree_sel) {
        return app.tree_sel;
    }
    return app.core.workspace.current_file();
}

void right_sidebar(app::App& app, K k) {
    const views::RightView wanted =
        k == K::ShowOutline ? views::RightView::Outline : views::RightView::Backlinks;
    // ToggleRight hides whatever view is shown, while ShowOutline hides only the outline. With the
    // backlinks shown, ShowOutline therefore goes on below and switches the view.
    if (app.right_shown && (k == K::ToggleRight || app.right_view == wanted)) {
        app.right_shown = false;
        // The focus must not stay on a hidden side; when it is elsewhere it is left alone.
        if (app.focus == views::Focus::Right) app.focus = views::Focus::Main;
        return;
    }
    // ToggleRight shows the side again with the view it had. Backlinks keep their selected row,
    // while any other view, such as the outline, starts at row 0.
    if (k == K::ShowOutline || app.right_view != wanted) app.right_sel = 0;
    if (k == K::ShowOutline) app.right_view = views::RightView::Outline;
    app.right_shown = true;
    app.focus = views::Focus::Right;
}

}  // namespace

// Carries out one action by its kind. It runs after the picker was closed, so a case that sets
// `app.overlay` decides what is open next, and `taken` then puts no picker back over it.
void apply(app::App& app, const Act& a) {
    switch (a.kind) {
        case K::Quit:
            return app.quit_app();
        case K::Close:
            // Closes the message shown, if there is one; without one the focus stays where it is.
            if (app.msg) {
                app.msg.reset();
                app.focus = views::Focus::Main;
            }
            return;
        case K::ToggleLeft:
            app.left_shown = !app.left_shown;
            // Hiding moves the focus to the main pane only if it was on the left; showing always
            // takes it to the left.
            if (!app.left_shown && app.focus == views::Focus::Left) app.focus = views::Focus::Main;
            if (app.left_shown) app.focus = views::Focus::Left;
            return;
        case K::ToggleRight:
        case K::ShowOutline:
            return right_sidebar(app, a.kind);
        // Unlike the toggle this never hides the side: asking for the view already shown puts its
        // selection back on the first row and focuses it.
        case K::ShowRight:
            app.right_shown = true;
            app.right_view = app::right_view_of(a.as<pick::RightPane>());
            app.right_sel = 0;
            app.focus = views::Focus::Right;
            return;
        case K::ShowLeft:
            app.left_shown = true;
            app.left_view = app::left_view_of(a.as<pick::LeftPane>());
            app.focus = views::Focus::Left;
            if (app.left_view == views::LeftView::Search) app.searching = true;
            return;
        // Redraw, like Suspend below, only raises a flag; the work is left to the code that reads
        // it.
        case K::Redraw:
            app.resize_wanted = true;
            return;
        case K::SaveNow:
            return app.save_now();
        case K::Suspend:
            app.suspend_wanted = true;
            return;
        case K::Command:
            // An action of this kind without a command does nothing, as does OpenPicker without a
            // picker.
            if (a.command) app::run_command(app, *a.command);
            return;
        case K::OpenPicker:
            if (a.picker) app::open_picker(app, *a.picker);
            return;
        case K::RenameCurrent:
            // Works on the current file only, whereas MoveTo below prefers the entry selected in
            // the focused file tree.
            if (auto file = app.core.workspace.current_file()) return app::ask_rename(app, *file);
            return app.note(i18n::tr(kNoFile));
        case K::MoveTo:
            if (auto path = selected_or_current(app))
                return app::open_picker(app, PKind(PickKind::MoveTo, *path));
            return app.note(i18n::tr(kNoFile));
        case K::ExtractSelection:
            return extract(app);
        case K::CopyLink:
            if (auto file = app.core.workspace.current_file()) {
                // The link is held in a local because the message is filled from a view of it.
                const std::string link = app.core.uri_for(*file);
                app.clip.copy(link);
                return app.note(i18n::fill("{} {}", {i18n::tr("Copied:"), std::string_view(link)}));
            }
            return app.note(i18n::tr(kNoFile));
        case K::AskOpenFolder:
            return ask(app, AskKind::OpenVault);
        case K::AskNewVault:
            return ask(app, AskKind::NewVaultName);
        case K::AskCommit:
            return ask(app, AskKind::CommitMessage, app.commit_text);
        case K::AskRemote:
            return ask(app, AskKind::Remote);
        case K::AskSignIn:
            return ask_sign_in(app);
        case K::AskAbortMerge:
            return questions::ask_abort_merge(app);
        case K::AskAddProp: {
            const auto tab = app.core.workspace.tab();
            // A note tab is not enough: the vault must also hold the note, or the message below is
            // shown. The prompt keeps the path, so it carries the note it was opened for.
            if (tab.kind == ostrel_core::workspace::Tab::Note && app.core.vault.note(tab.path) != nullptr) {
                Ask q;
                q.kind = AskKind::AddProp;
                q.path = tab.path;
                app.overlay = Overlay::of(prompt(std::move(q)));
                return;
            }
            return app.note(i18n::tr("Open a note first."));
        }
        case K::UseLayout: {
            auto [sides, effects] = app.core.load_layout(a.text, app.docs);
            // The effects are taken in whether or not the layout gave back its sides; without them
            // the sidebars and the focus stay as they are.
            app.take_in(std::move(effects));
            if (sides) {
                app.left_shown = sides->first;
                app.right_shown = sides->second;
                // The focus goes to the main pane only when its own side was hidden: with the
                // focus on the left, sides of false and true move it, true and false do not.
                const bool gone = (app.focus == views::Focus::Left && !app.left_shown) ||
                                  (app.focus == views::Focus::Right && !app.right_shown);
                if (gone) app.focus = views::Focus::Main;
            }
            return;
        }
        case K::AskPref: {
            Ask q;
            q.kind = AskKind::Number;
            // An index past the end is brought down to the last setting, so `value` is never asked
            // for one that does not exist.
            q.pref = PrefText{std::min<std::uint8_t>(static_cast<std::uint8_t>(a.as<pick::PrefIndex>()),
                                                     PrefText::Count - 1)};
            // Read before the next line moves `q` into the prompt. The prompt opens with the
            // present value as its text.
            const std::string value = q.pref.value(app.core);
            app.overlay = Overlay::of(prompt(std::move(q), value, true));
            return;
        }
        case K::OpenVaultPrefs:
            // The folder is null when no vault is open. The picker's kind carries the folder, so
            // it names the vault whose settings it shows.
            if (const Path* folder = app.core.vault.folder()) {
                app.overlay = Overlay::of(Picker{Field(), PKind(PickKind::VaultPrefs, *folder), 0});
                return;
            }
            return app.note(i18n::tr("Open a vault first."));
        case K::AskVaultFolder: {
            Ask q;
            q.kind = AskKind::VaultDir;
            q.path = a.path;
            q.which = static_cast<std::uint8_t>(a.as<pick::VaultFolder>());
            // The vault is the one named by the action's path, not necessarily the open one. As
            // above, the value must be read before `q` is moved.
            const std::string value = pick::reads::vault_folder(app.core, a.path, q.which);
            app.overlay = Overlay::of(prompt(std::move(q), value, true));
            return;
        }
        case K::AskVaultSignIn:
            return ask_vault_sign_in(app, a.path);
        case K::OpenRecovery:
            return recovery::open_recovery(app);
        case K::RestoreTo:
            return recovery::recovery_act(app, a);
        case K::ShowKeys:
            // An overlay with neither picker nor prompt, so `act` and `type` find nothing to work
            // on. Scrolling starts again at the top, and the limit from an earlier showing is
            // dropped.
            app.overlay = Overlay{};
            app.help_scroll = 0;
            app.help_max.reset();
            return;
        case K::Agent:
            return agent_act(app, a);
        case K::DeleteCurrent:
            // The current file may be none and is handed on as it is, unlike in the cases above
            // that test it first. Nothing is deleted here; the question comes first.
            return questions::ask_delete(app, app.core.workspace.current_file());
        // A row with one of these actions would close its picker and do nothing more, the same as
        // the default case.
        case K::ToggleEdit:
        case K::DocsLink:
        case K::OpenFind:
        case K::FoldAll:
        case K::ToggleRaw:
        case K::LoadWhole:
        case K::CollapseAll:
        case K::Reveal:
        case K::Up:
        case K::Down:
        case K::PageUp:
        case K::PageDown:
        case K::First:
        case K::Last:
        case K::Open:
        case K::OpenNewTab:
            return not_here(app);
        default:
            // The actions of the side lists, the panes, the editor and the mouse come from keys only.
            return not_here(app);
    }
}

}  // namespace ostrel_tui::picking
