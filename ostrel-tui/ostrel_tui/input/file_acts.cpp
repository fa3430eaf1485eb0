// The handlers of the actions on files, properties and what a tab shows of its file.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/picker_open.hpp"
#include "ostrel_tui/app/prop_edit.hpp"
#include "ostrel_tui/input/handlers.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/questions/question.hpp"
#include "ostrel_tui/side/side.hpp"

namespace ostrel_tui::input::acts {

namespace file_steps {

// Shared by the handlers that fall back on the current file and find none.
constexpr std::string_view no_file = "No file is shown.";

// Looks the path up in the vault's folder list, one by one. A path missing from that list is
// treated as a file by the callers.
bool is_folder(const app::App& app, const Path& p) {
    const auto& folders = app.core.vault.folders;
    return std::find(folders.begin(), folders.end(), p) != folders.end();
}

// The folder a new note or folder goes into: the selected folder, else the selected file's folder, else
// the top folder.
Path folder_here(const app::App& app) {
    // An empty path stands for the top folder. With `a/b.md` selected the result is `a`; with
    // `b.md` at the top there is no parent, so it is the empty path again.
    const std::optional<Path> sel = side::selected(app);
    if (!sel) return Path();
    if (is_folder(app, *sel)) return *sel;
    return sel->has_parent() ? sel->parent() : Path();
}

}  // namespace file_steps

// Takes the file from the changes tab's own path, so it acts only while such a tab is shown;
// otherwise the user gets a note.
void open_changed(app::App& app, const Act&, const EditorPort&) {
    const Tab* tab = tab_shown(app);
    if (tab != nullptr && tab->kind == Tab::Changes) {
        app::run_command(app, Cmd{Cmd::Open{tab->path, false}});
    } else {
        app.note(i18n::tr("No changes of a file are shown."));
    }
}

// With nothing selected the command goes out without a path, and its target is left to the
// command. A selected folder is refused before any command runs.
void bookmark_selected(app::App& app, const Act&, const EditorPort&) {
    const std::optional<Path> sel = side::selected(app);
    if (!sel) {
        app::run_command(app, Cmd{Cmd::Bookmark{}});
    } else if (file_steps::is_folder(app, *sel)) {
        app.note(i18n::tr("Only a file can be bookmarked."));
    } else {
        app::run_command(app, Cmd{Cmd::Bookmark{*sel}});
        const std::size_t marks = app.core.marks().size();
        // The command may have shortened the list, so the selected row is pulled back into it: row
        // 2 of three marks becomes row 1 when two are left. An empty list gives 0, since `marks -
        // 1` would wrap around.
        app.mark_sel = std::min(app.mark_sel, marks > 0 ? marks - 1 : 0);
    }
}

// Without a selection this does nothing and says nothing, unlike `rename_current`, which leaves a
// note.
void rename_selected(app::App& app, const Act&, const EditorPort&) {
    if (const std::optional<Path> sel = side::selected(app)) app::ask_rename(app, *sel);
}

void rename_current(app::App& app, const Act&, const EditorPort&) {
    if (const std::optional<Path> current = app.core.workspace.current_file()) {
        app::ask_rename(app, *current);
    } else {
        app.note(i18n::tr(file_steps::no_file));
    }
}

// The selection is handed on even when empty; `ask_delete` deals with that case.
void delete_selected(app::App& app, const Act&, const EditorPort&) {
    questions::ask_delete(app, side::selected(app));
}

void delete_current(app::App& app, const Act&, const EditorPort&) {
    questions::ask_delete(app, app.core.workspace.current_file());
}

// The side panel's selection wins over the current file. A selected folder is passed on as well,
// for nothing here tells it from a file.
void move_to(app::App& app, const Act&, const EditorPort&) {
    std::optional<Path> which = side::selected(app);
    if (!which) which = app.core.workspace.current_file();
    if (which) {
        app::open_picker(app, PKind(PickKind::MoveTo, *which));
    } else {
        app.note(i18n::tr(file_steps::no_file));
    }
}

void new_note_here(app::App& app, const Act&, const EditorPort&) {
    app::run_command(app, Cmd{Cmd::NewNote{file_steps::folder_here(app)}});
}

void new_folder_here(app::App& app, const Act&, const EditorPort&) {
    app::run_command(app, Cmd{Cmd::NewFolder{file_steps::folder_here(app)}});
}

// The link goes to the clipboard and is also shown in the note, so the user sees what was copied.
void copy_link(app::App& app, const Act&, const EditorPort&) {
    if (const std::optional<Path> current = app.core.workspace.current_file()) {
        const std::string link = app.core.uri_for(*current);
        app.clip.copy(link);
        app.note(i18n::fill("{} {}", {i18n::tr("Copied:"), link}));
    } else {
        app.note(i18n::tr(file_steps::no_file));
    }
}

// Switches how the shown tab presents its file: raw or not for a text file, split or not for a
// changes tab. The raw state is kept per path, the split in the settings, so the latter is not
// tied to this one tab.
void toggle_raw(app::App& app, const Act&, const EditorPort&) {
    const Tab* tab = tab_shown(app);
    if (tab != nullptr && tab->kind == Tab::File && ostrel_core::content::text_lang(tab->path)) {
        // `erase` returns how many entries it removed: 0 means the path was not in the set, so it
        // is put in. One call thus flips the state.
        if (!app.raw.erase(tab->path)) app.raw.insert(tab->path);
    } else if (tab != nullptr && tab->kind == Tab::Changes) {
        const ostrel_core::settings::Pref pref{
            ostrel_core::settings::Pref::DiffSplit{!app.core.settings.diff_split}};
        app::run_command(app, Cmd{Cmd::SetPref{pref}});
    } else {
        app.note(i18n::tr("No text file is shown."));
        return;
    }
    // Reached only after a switch. The lines are laid out differently now, so the old scroll
    // position no longer fits and the view goes back to the top. `find` keeps a tab without a view
    // from getting an empty one.
    if (auto v = app.views.find(app.core.workspace.tabs[app.core.workspace.current].id); v != app.views.end())
        v->second.top = 0;
}

// Accepts converted files besides text, which `toggle_raw` does not. This goes one way: the path
// is added to `whole`, and calling it again does not take it out.
void load_whole(app::App& app, const Act&, const EditorPort&) {
    const Tab* tab = tab_shown(app);
    if (tab != nullptr && tab->kind == Tab::File &&
        (ostrel_core::content::text_lang(tab->path) || ostrel_core::content::is_converted(tab->path))) {
        app.whole.insert(tab->path);
        return;
    }
    app.note(i18n::tr("No file that could be cut is shown."));
}

// Removes nothing itself: it puts up a question holding the file's path and the property's name.
// With no property selected it asks about deleting the whole current file instead.
void delete_prop(app::App& app, const Act&, const EditorPort&) {
    if (auto prop = app::selected_prop(app)) {
        app::Overlay o = app::Overlay::asking(app::Question::RemoveProp);
        o.path = std::move(prop->first);
        o.name = std::move(prop->second);
        app.overlay = std::move(o);
    } else {
        questions::ask_delete(app, app.core.workspace.current_file());
    }
}

void ask_add_prop(app::App& app, const Act&, const EditorPort&) {
    picking::ask_add_prop(app);
}

// Needs a selected property, whose path and name are moved into the picker's kind; without one the
// note tells how to reach it.
void ask_prop_type(app::App& app, const Act&, const EditorPort&) {
    if (auto prop = app::selected_prop(app)) {
        app::open_picker(app, PKind(PickKind::PropKind, std::move(prop->first), std::move(prop->second)));
    } else {
        app.note(i18n::tr("Move to a property first (n, N)."));
    }
}

// `folder()` gives a null pointer while no vault is open, so it is tested before the path is read.
void open_vault_prefs(app::App& app, const Act&, const EditorPort&) {
    if (const Path* folder = app.core.vault.folder()) {
        app::open_picker(app, PKind(PickKind::VaultPrefs, *folder));
    } else {
        app.note(i18n::tr("Open a vault first."));
    }
}

}  // namespace ostrel_tui::input::acts
