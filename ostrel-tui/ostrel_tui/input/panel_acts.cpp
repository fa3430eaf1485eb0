// The handlers of the actions on panels, the focus and the tabs.
#include <algorithm>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/base_tab.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/choice.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/input/handlers.hpp"
#include "ostrel_tui/reading/main_act.hpp"
#include "ostrel_tui/right/acts.hpp"
#include "ostrel_tui/side/marks.hpp"
#include "ostrel_tui/side/search.hpp"
#include "ostrel_tui/side/side.hpp"
#include "ostrel_tui/side/tree.hpp"

namespace ostrel_tui::input::acts {

namespace panel_steps {

// Focus to the next or previous shown panel, cyclically; a focus not among them counts as the first.
void cycle(app::Sides& sides, bool next) {
    // `shown` must hold at least one panel, because its size is the divisor below.
    const std::vector<app::Focus> shown = sides.panels();
    const auto it = std::find(shown.begin(), shown.end(), sides.focus);
    const std::size_t at = it == shown.end() ? 0 : static_cast<std::size_t>(it - shown.begin());
    const std::size_t n = shown.size();
    // Adding n before taking 1 keeps the unsigned index from wrapping below zero: with three
    // panels, previous from 0 gives (0 + 3 - 1) % 3 = 2, and next from 2 gives 3 % 3 = 0.
    sides.focus = shown[next ? (at + 1) % n : (at + n - 1) % n];
}

// Without `outline`, a shown panel is hidden whatever its view, and a hidden one opens on the view
// it had last. With `outline`, the panel is hidden only when the outline is already in it; on
// another view it stays open and switches.
void right_toggled(app::App& app, bool outline) {
    const app::RightView wanted = outline ? app::RightView::Outline : app::RightView::Backlinks;
    if (app.right_shown && (!outline || app.right_view == wanted)) {
        app.right_shown = false;
        if (app.focus == app::Focus::Right) app.focus = app::Focus::Main;
        return;
    }
    app.right_shown = true;
    if (outline || app.right_view != wanted) app.right_sel = 0;
    if (outline) app.right_view = app::RightView::Outline;
    // `key` clamps only when the panel goes from hidden to shown, so a change of view in an open
    // panel relies on this call.
    app::clamp_right(app);
    app.focus = app::Focus::Right;
}

void go_tab(app::App& app, bool next) {
    const auto& ws = app.core.workspace;
    // At least 1, so that with no tabs the remainders below don't divide by zero; the command then
    // asks for tab 0.
    const std::size_t n = std::max<std::size_t>(ws.tabs.size(), 1);
    const std::size_t at = ws.current % n;
    app::run_command(app, Cmd{Cmd::GoTab{next ? (at + 1) % n : (at + n - 1) % n}});
    app.focus_kept = true;
}

}  // namespace panel_steps

// The result points into the entry `current_tab` returned, not to a copy, so don't keep it past a
// change of the tabs.
const Tab* tab_shown(const app::App& app) {
    const ostrel_core::workspace::TabS* shown = app::current_tab(app);
    return shown != nullptr ? &shown->tab : nullptr;
}

void show_keys(app::Overlays& overlays, const Act&) {
    // Replaces whatever overlay was up; the scroll and its limit are cleared with it, so nothing
    // carries over from an earlier opening.
    overlays.overlay = app::Overlay{};
    overlays.help_scroll = 0;
    overlays.help_max.reset();
}

// A message goes first and the focus moves to the main pane with it. A watch error is dismissed
// only when no message is up, and leaves the focus where it is; with both, it takes a second
// close.
void close(app::App& app, const Act&, const EditorPort&) {
    if (app.msg) {
        app.msg.reset();
    } else if (app.core.vault.watch_error) {
        app.core.vault.dismiss_watch_error();
        return;
    }
    app.focus = app::Focus::Main;
}

void next_panel(app::Sides& sides, const Act&) {
    panel_steps::cycle(sides, true);
}

void prev_panel(app::Sides& sides, const Act&) {
    panel_steps::cycle(sides, false);
}

// Unlike `cycle`, this stops at the ends: left from the first panel, or right from the last,
// changes nothing.
void focus_side(app::Sides& sides, const Act& act) {
    const bool left = act.as<pick::Side>() == pick::Side::Left;
    const std::vector<app::Focus> shown = sides.panels();
    const auto it = std::find(shown.begin(), shown.end(), sides.focus);
    if (it == shown.end()) return;
    if (left && it != shown.begin()) sides.focus = *(it - 1);
    if (!left && it + 1 != shown.end()) sides.focus = *(it + 1);
}

// `key` records the panel just left after each change of focus, so going back twice returns to
// where it started. A remembered panel that is now hidden is ignored.
void focus_back(app::Sides& sides, const Act&) {
    const std::vector<app::Focus> shown = sides.panels();
    if (sides.focus_before && std::find(shown.begin(), shown.end(), *sides.focus_before) != shown.end())
        sides.focus = *sides.focus_before;
}

void toggle_left(app::Sides& sides, const Act&) {
    sides.left_shown = !sides.left_shown;
    if (sides.left_shown) {
        sides.focus = app::Focus::Left;
    } else if (sides.focus == app::Focus::Left) {
        // A hidden panel must not keep the focus.
        sides.focus = app::Focus::Main;
    }
}

void toggle_right(app::App& app, const Act&, const EditorPort&) {
    panel_steps::right_toggled(app, false);
}

void show_outline(app::App& app, const Act&, const EditorPort&) {
    panel_steps::right_toggled(app, true);
}

void show_right(app::Sides& sides, const Act& act) {
    sides.right_shown = true;
    sides.right_view = app::right_view_of(act.as<pick::RightPane>());
    sides.right_sel = 0;
    sides.focus = app::Focus::Right;
}

void show_left(app::App& app, const Act& act, const EditorPort&) {
    side::show_left(app, app::left_view_of(act.as<pick::LeftPane>()));
}

void next_tab(app::App& app, const Act&, const EditorPort&) {
    panel_steps::go_tab(app, true);
}

void prev_tab(app::App& app, const Act&, const EditorPort&) {
    panel_steps::go_tab(app, false);
}

void use_layout(app::App& app, const Act& act, const EditorPort&) {
    auto [sides, effects] = app.core.load_layout(act.text, app.docs);
    // The effects are taken in even when no layout was loaded; only the panels and the focus are
    // then left alone.
    app.take_in(std::move(effects));
    if (!sides) return;
    // Every tab is the layout's now: the keys that follow go to what it shows.
    app.show_asked = true;
    app.left_shown = sides->first;
    app.right_shown = sides->second;
    // Asked after both flags are set, so that the focus is checked against the new layout's
    // panels.
    const std::vector<app::Focus> shown = app.panels();
    if (std::find(shown.begin(), shown.end(), app.focus) == shown.end()) app.focus = app::Focus::Main;
}

// `text_uses` compares an act's handler with this function to tell which acts belong to the text
// being typed, so binding an act here or elsewhere also changes what goes on into that text.
void panel(app::App& app, const Act& act, const EditorPort& editor) {
    switch (app.focus) {
        case app::Focus::Main: {
            const Tab* tab = tab_shown(app);
            // The editor is asked before the tab's kind: while it has a mode, it gets the act even
            // on a Base tab.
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

}  // namespace ostrel_tui::input::acts
