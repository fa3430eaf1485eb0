#include "ostrel_tui/input/apply.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/base_tab.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/choice.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/app/picker_open.hpp"
#include "ostrel_tui/app/prop_edit.hpp"
#include "ostrel_tui/input/ctx.hpp"
#include "ostrel_tui/input/stand_in.hpp"
#include "ostrel_tui/mouse/mouse.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/questions/question.hpp"
#include "ostrel_tui/reading/find.hpp"
#include "ostrel_tui/reading/folds.hpp"
#include "ostrel_tui/reading/main_act.hpp"
#include "ostrel_tui/recovery/ops.hpp"
#include "ostrel_tui/right/acts.hpp"
#include "ostrel_tui/side/marks.hpp"
#include "ostrel_tui/side/search.hpp"
#include "ostrel_tui/side/tree.hpp"

namespace ostrel_tui::input {

namespace apply_steps {

namespace i18n = ostrel_core::i18n;
using A = Act::Kind;
using Cmd = ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Tab;

constexpr std::string_view no_file = "No file is shown.";
constexpr std::string_view no_remote =
    "This vault has no remote to sign in at (only https:// remotes are signed in at).";

const Tab* current_tab(const app::App& app) {
    const auto& ws = app.core.workspace;
    return ws.current < ws.tabs.size() ? &ws.tabs[ws.current].tab : nullptr;
}

// On the agent tab the keys of a script tab stand for the agent's own.
void agent_tab(const app::App& app, Act& act) {
    const Tab* tab = current_tab(app);
    if (tab == nullptr || tab->kind != Tab::Agent || app.focus != app::Focus::Main || app.overlay) return;
    if (act.kind == A::Edit) {
        act = Act::of_agent(AgentAct::Write);
    } else if (act.kind == A::Respond) {
        act = Act::of_agent(AgentAct::Answer);
    } else if (act.kind == A::Command && act.command == Cmd{Cmd::RunScript{}}) {
        act = Act::run(Cmd{Cmd::AgentRetry{}});
    } else if (act.kind == A::Command && act.command == Cmd{Cmd::StopScript{}}) {
        act = Act::run(Cmd{Cmd::AgentStop{}});
    }
}

// While a file changed on disk is held: only the quit and the answer to the question that was drawn act.
void conflict(app::App& app, const Act& act) {
    if (act.kind == A::Quit) {
        app.quit_app();
        return;
    }
    if (act.kind != A::ConflictChoice) return;
    const Path& first = app.core.vault.held.front();
    if (app.conflict_ready != first || app.conflict_drawn != app.conflict_ready) return;
    app.conflict_ready.reset();
    auto& docs = app.docs;
    ostrel_core::vault::write::Effects effects =
        app.core.vault.answer_conflict(first, act.as<pick::OnConflict>() == pick::OnConflict::Reload, docs);
    for (auto& e : app.core.vault.release_held(docs)) effects.push_back(std::move(e));
    app.take_in(app.core.settle(std::move(effects), docs));
}

std::size_t step_up(std::size_t at, std::size_t by) {
    return at > by ? at - by : 0;
}

void help(app::App& app, const Act& act) {
    const std::size_t h = app.size.height;
    const std::size_t page = h < 6 ? 1 : h - 4;
    const std::size_t half = h < 8 ? 1 : (h - 4) / 2;
    const std::size_t last = app.help_max.value_or(SIZE_MAX);
    std::size_t at = app.help_scroll;
    switch (act.kind) {
        case A::ShowKeys:
        case A::Close:
            app.overlay.reset();
            return;
        case A::Up:
            at = step_up(at, 1);
            break;
        case A::Down:
            at = at + 1;
            break;
        case A::ScrollLine:
            at = act.as<pick::Vertical>() == pick::Vertical::Down ? at + 1 : step_up(at, 1);
            break;
        case A::PageUp:
            at = step_up(at, page);
            break;
        case A::PageDown:
            at = at + page;
            break;
        case A::HalfUp:
            at = step_up(at, half);
            break;
        case A::HalfDown:
            at = at + half;
            break;
        case A::First:
            at = 0;
            break;
        case A::Last:
            at = last;
            break;
        default:
            return;
    }
    app.help_scroll = std::min(at, last);
}

void overlay(app::App& app, const Act& act) {
    switch (app.overlay->kind) {
        case app::Overlay::Kind::Help:
            help(app, act);
            return;
        case app::Overlay::Kind::Picker:
        case app::Overlay::Kind::Prompt:
            picking::act(app, act);
            return;
        case app::Overlay::Kind::Question:
            questions::answer(app, act);
            return;
    }
}

bool in(A k, A first, A last) {
    return k >= first && k <= last;
}

// Focus to the next or previous shown panel, cyclically; a focus not among them counts as the first.
void cycle(app::App& app, bool next) {
    const std::vector<app::Focus> shown = app.panels();
    const auto it = std::find(shown.begin(), shown.end(), app.focus);
    const std::size_t at = it == shown.end() ? 0 : static_cast<std::size_t>(it - shown.begin());
    const std::size_t n = shown.size();
    app.focus = shown[next ? (at + 1) % n : (at + n - 1) % n];
}

void focus_side(app::App& app, bool left) {
    const std::vector<app::Focus> shown = app.panels();
    const auto it = std::find(shown.begin(), shown.end(), app.focus);
    if (it == shown.end()) return;
    if (left && it != shown.begin()) app.focus = *(it - 1);
    if (!left && it + 1 != shown.end()) app.focus = *(it + 1);
}

void toggle_right(app::App& app, bool outline) {
    const app::RightView wanted = outline ? app::RightView::Outline : app::RightView::Backlinks;
    if (app.right_shown && (!outline || app.right_view == wanted)) {
        app.right_shown = false;
        if (app.focus == app::Focus::Right) app.focus = app::Focus::Main;
        return;
    }
    app.right_shown = true;
    if (outline || app.right_view != wanted) app.right_sel = 0;
    if (outline) app.right_view = app::RightView::Outline;
    app::clamp_right(app);
    app.focus = app::Focus::Right;
}

void go_tab(app::App& app, bool next) {
    const auto& ws = app.core.workspace;
    const std::size_t n = std::max<std::size_t>(ws.tabs.size(), 1);
    const std::size_t at = ws.current % n;
    app::run_command(app, Cmd{Cmd::GoTab{next ? (at + 1) % n : (at + n - 1) % n}});
}

bool is_folder(const app::App& app, const Path& p) {
    const auto& folders = app.core.vault.folders;
    return std::find(folders.begin(), folders.end(), p) != folders.end();
}

// The folder a new note or folder goes into: the selected folder, else the selected file's folder, else
// the top folder.
Path folder_here(const app::App& app) {
    const std::optional<Path> sel = side::selected(app);
    if (!sel) return Path();
    if (is_folder(app, *sel)) return *sel;
    return sel->has_parent() ? sel->parent() : Path();
}

void close(app::App& app) {
    if (app.msg) {
        app.msg.reset();
    } else if (app.core.vault.watch_error) {
        app.core.vault.dismiss_watch_error();
        return;
    }
    app.focus = app::Focus::Main;
}

void toggle_raw(app::App& app) {
    const Tab* tab = current_tab(app);
    if (tab != nullptr && tab->kind == Tab::File && ostrel_core::content::text_lang(tab->path)) {
        if (!app.raw.erase(tab->path)) app.raw.insert(tab->path);
    } else if (tab != nullptr && tab->kind == Tab::Changes) {
        const ostrel_core::settings::Pref pref{
            ostrel_core::settings::Pref::DiffSplit{!app.core.settings.diff_split}};
        app::run_command(app, Cmd{Cmd::SetPref{pref}});
    } else {
        app.note(i18n::tr("No text file is shown."));
        return;
    }
    if (auto v = app.views.find(app.core.workspace.tabs[app.core.workspace.current].id); v != app.views.end())
        v->second.top = 0;
}

void load_whole(app::App& app) {
    const Tab* tab = current_tab(app);
    if (tab != nullptr && tab->kind == Tab::File &&
        (ostrel_core::content::text_lang(tab->path) || ostrel_core::content::is_converted(tab->path))) {
        app.whole.insert(tab->path);
        return;
    }
    app.note(i18n::tr("No file that could be cut is shown."));
}

void use_layout(app::App& app, const std::string& name) {
    auto [sides, effects] = app.core.load_layout(name, app.docs);
    app.take_in(std::move(effects));
    if (!sides) return;
    app.left_shown = sides->first;
    app.right_shown = sides->second;
    const std::vector<app::Focus> shown = app.panels();
    if (std::find(shown.begin(), shown.end(), app.focus) == shown.end()) app.focus = app::Focus::Main;
}

// The focused panel's own handler for the actions of lists, the editor and the page.
void panel(app::App& app, const Act& act, const EditorPort& editor) {
    switch (app.focus) {
        case app::Focus::Main: {
            const Tab* tab = current_tab(app);
            if (editor.mode(app)) {
                app::editor_act(app, act);
            } else if (tab != nullptr && tab->kind == Tab::Base) {
                app::base_act(app, act);
            } else {
                reading::main_act(app, act);
            }
            return;
        }
        case app::Focus::Right:
            right::right_act(app, act);
            return;
        case app::Focus::Left:
            switch (app.left_view) {
                case app::LeftView::Bookmarks:
                    side::marks_act(app, act);
                    return;
                case app::LeftView::Search:
                    side::search_act(app, act);
                    return;
                case app::LeftView::Files:
                    side::tree_act(app, act);
                    return;
            }
    }
}

// The table of actions without an overlay.
void act_on(app::App& app, Act act, const EditorPort& editor) {
    const std::optional<Path> current = app.core.workspace.current_file();
    switch (act.kind) {
        case A::Quit:
            app.quit_app();
            return;
        case A::ShowKeys:
            app.overlay = app::Overlay{};
            app.help_scroll = 0;
            app.help_max.reset();
            return;
        case A::Close:
            close(app);
            return;
        case A::NextPanel:
        case A::PrevPanel:
            cycle(app, act.kind == A::NextPanel);
            return;
        case A::ToggleLeft:
            app.left_shown = !app.left_shown;
            if (app.left_shown) {
                app.focus = app::Focus::Left;
            } else if (app.focus == app::Focus::Left) {
                app.focus = app::Focus::Main;
            }
            return;
        case A::ToggleRight:
        case A::ShowOutline:
            toggle_right(app, act.kind == A::ShowOutline);
            return;
        case A::ShowRight:
            app.right_shown = true;
            app.right_view = app::right_view_of(act.as<pick::RightPane>());
            app.right_sel = 0;
            app.focus = app::Focus::Right;
            return;
        case A::OpenChanged: {
            const Tab* tab = current_tab(app);
            if (tab != nullptr && tab->kind == Tab::Changes) {
                app::run_command(app, Cmd{Cmd::Open{tab->path, false}});
            } else {
                app.note(i18n::tr("No changes of a file are shown."));
            }
            return;
        }
        case A::AskCommit:
        case A::AskRemote:
        case A::AskOpenFolder:
        case A::AskNewVault:
        case A::AskPref:
        case A::AskVaultFolder:
            picking::apply(app, act);
            return;
        case A::ResolveSelected:
            // No git entry can be selected until the git panel lists them.
            app.note(i18n::tr(no_file));
            return;
        case A::AskAbortMerge:
            questions::ask_abort_merge(app);
            return;
        case A::AskSignIn:
        case A::AskVaultSignIn:
            app.note(i18n::tr(no_remote));
            return;
        case A::NextTab:
        case A::PrevTab:
            go_tab(app, act.kind == A::NextTab);
            return;
        case A::Redraw:
            app.resize_wanted = true;
            return;
        case A::Edit:
            app::enter_editor(app, act.as<pick::EditIn>() == pick::EditIn::Insert);
            return;
        case A::ToggleEdit:
            if (editor.mode(app)) {
                app::leave_editor(app);
                app::run_command(app, Cmd{Cmd::ToggleReading{}});
            } else {
                app::enter_editor(app, false);
            }
            return;
        case A::Respond:
            if (!stand_in::script_waits(app)) app.note(i18n::tr("No script asks for anything here."));
            return;
        case A::FocusSide:
            focus_side(app, act.as<pick::Side>() == pick::Side::Left);
            return;
        case A::FocusBack: {
            const std::vector<app::Focus> shown = app.panels();
            if (app.focus_before && std::find(shown.begin(), shown.end(), *app.focus_before) != shown.end())
                app.focus = *app.focus_before;
            return;
        }
        case A::SaveNow:
            app.save_now();
            return;
        case A::Suspend:
            app.suspend_wanted = true;
            return;
        case A::Command:
            app::run_command(app, *act.command);
            return;
        case A::Agent:
            stand_in::agent_act(app, act.as<AgentAct>());
            return;
        case A::OpenPicker:
            if (act.picker) app::open_picker(app, *act.picker);
            return;
        case A::ShowLeft:
            side::show_left(app, app::left_view_of(act.as<pick::LeftPane>()));
            return;
        case A::BookmarkSelected: {
            const std::optional<Path> sel = side::selected(app);
            if (!sel) {
                app::run_command(app, Cmd{Cmd::Bookmark{}});
            } else if (is_folder(app, *sel)) {
                app.note(i18n::tr("Only a file can be bookmarked."));
            } else {
                app::run_command(app, Cmd{Cmd::Bookmark{*sel}});
                const std::size_t marks = app.core.marks().size();
                app.mark_sel = std::min(app.mark_sel, marks > 0 ? marks - 1 : 0);
            }
            return;
        }
        case A::RenameSelected:
            if (const std::optional<Path> sel = side::selected(app)) app::ask_rename(app, *sel);
            return;
        case A::RenameCurrent:
            if (current) {
                app::ask_rename(app, *current);
            } else {
                app.note(i18n::tr(no_file));
            }
            return;
        case A::DeleteSelected:
        case A::DeleteCurrent: {
            questions::ask_delete(app, act.kind == A::DeleteSelected ? side::selected(app) : current);
            return;
        }
        case A::MoveTo: {
            std::optional<Path> which = side::selected(app);
            if (!which) which = current;
            if (which) {
                app::open_picker(app, PKind(PickKind::MoveTo, *which));
            } else {
                app.note(i18n::tr(no_file));
            }
            return;
        }
        case A::NewNoteHere:
            app::run_command(app, Cmd{Cmd::NewNote{folder_here(app)}});
            return;
        case A::NewFolderHere:
            app::run_command(app, Cmd{Cmd::NewFolder{folder_here(app)}});
            return;
        case A::ExtractSelection:
            picking::extract(app);
            return;
        case A::CopyLink:
            if (current) {
                const std::string link = app.core.uri_for(*current);
                app.clip.copy(link);
                app.note(i18n::fill("{} {}", {i18n::tr("Copied:"), link}));
            } else {
                app.note(i18n::tr(no_file));
            }
            return;
        case A::DocsLink:
            app.note(i18n::fill("{} {}", {i18n::tr("Web link:"), docs_address}));
            return;
        case A::UseLayout:
            use_layout(app, act.text);
            return;
        case A::OpenFind:
            reading::open_find(app);
            return;
        case A::FindNext:
        case A::FindPrev:
            reading::find_act(app, act);
            return;
        case A::Fold:
            reading::fold_here(app);
            return;
        case A::FoldAll:
            reading::fold_all(app, act.as<pick::Folding>());
            return;
        case A::ToggleRaw:
            toggle_raw(app);
            return;
        case A::LoadWhole:
            load_whole(app);
            return;
        case A::DeleteProp:
            if (auto prop = app::selected_prop(app)) {
                app::Overlay o = app::Overlay::asking(app::Question::RemoveProp);
                o.path = std::move(prop->first);
                o.name = std::move(prop->second);
                app.overlay = std::move(o);
            } else {
                questions::ask_delete(app, current);
            }
            return;
        case A::AskAddProp: {
            const Tab* tab = current_tab(app);
            if (tab == nullptr || tab->kind != Tab::Note || app.core.vault.note(tab->path) == nullptr)
                app.note(i18n::tr("Open a note first."));
            else
                picking::apply(app, act);
            return;
        }
        case A::AskPropType:
            if (auto prop = app::selected_prop(app)) {
                app::open_picker(app,
                                 PKind(PickKind::PropKind, std::move(prop->first), std::move(prop->second)));
            } else {
                app.note(i18n::tr("Move to a property first (n, N)."));
            }
            return;
        case A::OpenRecovery:
            recovery::open_recovery(app);
            return;
        case A::Restore:
        case A::RestoreTo:
        case A::CopySnapshot:
        case A::SnapshotDiff:
            recovery::recovery_act(app, act);
            return;
        case A::OpenVaultPrefs:
            if (const Path* folder = app.core.vault.folder()) {
                app::open_picker(app, PKind(PickKind::VaultPrefs, *folder));
            } else {
                app.note(i18n::tr("Open a vault first."));
            }
            return;
        case A::CollapseAll:
            side::collapse_all(app);
            return;
        case A::Reveal:
            side::reveal(app);
            return;
        case A::Click:
            mouse::click(app, act.column, act.row);
            return;
        case A::Wheel:
            mouse::wheel(app, act.column, act.row, act.as<pick::Vertical>() == pick::Vertical::Down);
            return;
        case A::ConflictChoice:
        case A::Reply:
        case A::Prefix:
            return;
        default:
            panel(app, act, editor);
            return;
    }
}

}  // namespace apply_steps

void apply(app::App& app, Act act, const EditorPort& editor) {
    using A = Act::Kind;
    apply_steps::agent_tab(app, act);
    if (act.kind != A::Quit) app.end_quit_ask();
    if (act.kind != A::Close && app.msg && !app.msg->lasting) app.msg.reset();
    if (!app.core.vault.held.empty()) {
        apply_steps::conflict(app, act);
        return;
    }
    if (act.kind == A::Prefix) {
        app.prefix = app::prefix_of(act.as<pick::PrefixKey>());
        return;
    }
    if (app.overlay) {
        apply_steps::overlay(app, act);
        return;
    }
    const Ctx c = ctx(app, editor);
    if (c.kind == Ctx::Kind::Recovery &&
        (act.kind == A::Close || apply_steps::in(act.kind, A::Up, A::ScrollLine) || act.kind == A::Restore ||
         act.kind == A::RestoreTo || act.kind == A::CopySnapshot || act.kind == A::SnapshotDiff)) {
        recovery::recovery_act(app, act);
        return;
    }
    if (c.kind == Ctx::Kind::Find &&
        (act.kind == A::Close || act.kind == A::PageUp || act.kind == A::PageDown ||
         act.kind == A::FindNext || act.kind == A::FindPrev)) {
        reading::find_act(app, act);
        return;
    }
    if (c.kind == Ctx::Kind::SearchLine &&
        (act.kind == A::Close || act.kind == A::NextPanel || act.kind == A::PrevPanel)) {
        app.searching = false;
        if (act.kind == A::Close) return;
    }
    apply_steps::act_on(app, std::move(act), editor);
}

}  // namespace ostrel_tui::input
