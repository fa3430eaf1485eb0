// The handlers of actions that act on the panels, the focus and the tabs (panel_acts.cpp) and on files,
// properties and views of a file (file_acts.cpp), for the binding in acts.cpp. Each has the shape of a
// `Handler`, or takes only the part of the App it needs (the binding hands it that part).
#pragma once

#include "ostrel_core/command/command.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/workspace/tab.hpp"
#include "ostrel_tui/input/editor_port.hpp"
#include "ostrel_tui/pick/act.hpp"

namespace ostrel_tui::app {
class App;
struct Overlays;
struct Sides;
}  // namespace ostrel_tui::app

namespace ostrel_tui::input::acts {

namespace i18n = ostrel_core::i18n;
using Cmd = ostrel_core::command::Command;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Tab;
using pick::Act;
using pick::PickKind;
using pick::PKind;

// The tab shown in the main pane; null when there is none.
const Tab* tab_shown(const app::App& app);

// Panels, focus and tabs.
void show_keys(app::Overlays& overlays, const Act& act);
void close(app::App& app, const Act& act, const EditorPort& editor);
void next_panel(app::Sides& sides, const Act& act);
void prev_panel(app::Sides& sides, const Act& act);
void focus_side(app::Sides& sides, const Act& act);
void focus_back(app::Sides& sides, const Act& act);
void toggle_left(app::Sides& sides, const Act& act);
void toggle_right(app::App& app, const Act& act, const EditorPort& editor);
void show_outline(app::App& app, const Act& act, const EditorPort& editor);
void show_right(app::Sides& sides, const Act& act);
void show_left(app::App& app, const Act& act, const EditorPort& editor);
void next_tab(app::App& app, const Act& act, const EditorPort& editor);
void prev_tab(app::App& app, const Act& act, const EditorPort& editor);
void use_layout(app::App& app, const Act& act, const EditorPort& editor);
// The focused panel's own handler, for the actions of lists, the editor and the page.
void panel(app::App& app, const Act& act, const EditorPort& editor);

// Files, properties and what a tab shows of its file.
void open_changed(app::App& app, const Act& act, const EditorPort& editor);
void bookmark_selected(app::App& app, const Act& act, const EditorPort& editor);
void rename_selected(app::App& app, const Act& act, const EditorPort& editor);
void rename_current(app::App& app, const Act& act, const EditorPort& editor);
void delete_selected(app::App& app, const Act& act, const EditorPort& editor);
void delete_current(app::App& app, const Act& act, const EditorPort& editor);
void move_to(app::App& app, const Act& act, const EditorPort& editor);
void new_note_here(app::App& app, const Act& act, const EditorPort& editor);
void new_folder_here(app::App& app, const Act& act, const EditorPort& editor);
void copy_link(app::App& app, const Act& act, const EditorPort& editor);
void toggle_raw(app::App& app, const Act& act, const EditorPort& editor);
void load_whole(app::App& app, const Act& act, const EditorPort& editor);
void delete_prop(app::App& app, const Act& act, const EditorPort& editor);
void ask_add_prop(app::App& app, const Act& act, const EditorPort& editor);
void ask_prop_type(app::App& app, const Act& act, const EditorPort& editor);
void open_vault_prefs(app::App& app, const Act& act, const EditorPort& editor);

}  // namespace ostrel_tui::input::acts
