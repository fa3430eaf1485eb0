/*
 * Runs core commands for the App and settles where the focus goes afterwards. `run_command` fills
 * in what the editors know, lets the core act, hands the effects to `take_in` and, for a new note
 * or folder, ends in the rename prompt. `Going` brackets such work: its constructor records the
 * tab, the vault and two counters, and its destructor compares them, so it has to be built before
 * the work and outlive it.
 */
#include "ostrel_tui/app/command.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/pick/prompt.hpp"

namespace ostrel_tui::app {

void ask_rename(App& app, const Path& path) {
    const auto& folders = app.core.vault.folders;
    const bool folder = std::ranges::find(folders, path) != folders.end();
    std::string_view name = path.file_name();
    if (!folder) {
        const std::size_t dot = name.rfind('.');
        // Only the last extension is cut, and a leading dot starts none: `a.b.md` gives `a.b`,
        // while `.env` stays whole. A folder keeps its full name.
        if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
    }
    // The name is shown, so its bytes are read as UTF-8 with bad sequences replaced.
    const std::string text = ostrel_core::paths::shown(Path(name));
    pick::Ask ask;
    ask.kind = pick::AskKind::Rename;
    ask.path = path;
    app.overlay = Overlay::of(pick::prompt(std::move(ask), text, true));
    app.dirty = true;
}

void run_command(App& app, ostrel_core::command::Command cmd) {
    // Rows count from 0 in the editor and from 1 in the command: row 4 is sent as 5. None when the
    // current tab has no editor in use.
    auto editor_line = [&]() -> ostrel_core::command::At {
        const auto& ws = app.core.workspace;
        if (ws.current >= ws.tabs.size()) return std::nullopt;
        const auto ed = app.editors.find(ws.tabs[ws.current].id);
        if (ed == app.editors.end() || !ed->second.editing) return std::nullopt;
        return ed->second.state.borrow()->cursor.row + 1;
    };
    if (auto* t = std::get_if<ostrel_core::command::Command::InsertTemplate>(&cmd.value))
        t->at = editor_line();
    if (auto* b = std::get_if<ostrel_core::command::Command::InsertBase>(&cmd.value)) b->at = editor_line();
    if (auto* folder = std::get_if<ostrel_core::command::Command::NewFolder>(&cmd.value)) {
        auto [made, effects] = app.core.new_folder(folder->folder, app.docs);
        app.take_in(std::move(effects));
        if (!made) return;
        // Unfolds the folders above the new one, so that its row can show in the tree: for
        // `a/b/c`, first `a/b`, then `a`.
        for (Path up = made->parent(); !up.empty(); up = up.parent()) {
            app.core.workspace.collapsed.erase(up);
            if (!up.has_parent()) break;
        }
        app.tree_sel = *made;
        ask_rename(app, *made);
        return;
    }
    const bool new_note = std::holds_alternative<ostrel_core::command::Command::NewNote>(cmd.value);
    ostrel_core::effects::Effects effects = app.core.run(cmd, app.docs);
    std::optional<Path> created;
    if (new_note) {
        // The path is read before the effects are moved into `take_in`; the prompt waits until
        // they have been taken in.
        for (const auto& e : effects) {
            if (const auto* c = e.as<ostrel_core::effects::Created>()) {
                created = c->path;
                break;
            }
        }
    }
    app.take_in(std::move(effects));
    if (created) ask_rename(app, *created);
}

bool run_showing(App& app, ostrel_core::command::Command cmd) {
    const std::uint64_t placed = app.core.placed;
    run_command(app, std::move(cmd));
    return app.core.placed != placed;
}

Going::Going(App& app) : app_(app), placed_(app.core.placed), failures_(app.failures) {
    app.show_asked = false;
    const auto& ws = app.core.workspace;
    if (ws.current < ws.tabs.size()) {
        tab_id_ = ws.tabs[ws.current].id;
        tab_ = ws.tabs[ws.current].tab;
    }
    if (const Path* folder = app.core.vault.folder()) vault_ = *folder;
}

Going::~Going() {
    // Both flags are reset before the first return, so neither carries over to a later `Going`. A
    // kept focus outranks a request to show something, and that outranks a failure, which leaves
    // the focus where it is.
    const bool kept = std::exchange(app_.focus_kept, false);
    const bool asked = std::exchange(app_.show_asked, false) || app_.core.placed != placed_;
    if (kept) return;
    if (asked) {
        app_.focus = Focus::Main;
        return;
    }
    if (app_.failures != failures_) return;
    const Path* folder = app_.core.vault.folder();
    // No vault before and none now counts as the same; opening a first one or closing the last
    // counts as a change.
    const bool other_vault = folder != nullptr ? vault_ != *folder : vault_.has_value();
    if (other_vault) {
        app_.focus = Focus::Main;
        return;
    }
    const auto& ws = app_.core.workspace;
    if (ws.current >= ws.tabs.size()) return;
    const ostrel_core::workspace::TabS& now = ws.tabs[ws.current];
    if (now.id != tab_id_) {
        // Another tab is in front. When the one before was closed (its file went, or the tab was closed),
        // nothing was gone to.
        const bool before_open = std::ranges::any_of(ws.tabs, [&](const auto& t) { return t.id == tab_id_; });
        if (before_open) app_.focus = Focus::Main;
        return;
    }
    if (now.tab == tab_) return;
    // The same tab shows something else: another file or view, unless its file was renamed, moved or
    // went (it is no longer in the vault), which the tab followed.
    const auto& vault = app_.core.vault;
    // A tab that had no path cannot have lost its file, so any change of it moves the focus.
    const bool file_went = !tab_.path.empty() && vault.note(tab_.path) == nullptr &&
                           std::ranges::find(vault.files, tab_.path) == vault.files.end();
    if (!file_went) app_.focus = Focus::Main;
}

}  // namespace ostrel_tui::app
