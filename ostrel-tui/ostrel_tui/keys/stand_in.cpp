#include "ostrel_tui/keys/stand_in.hpp"

#include <algorithm>

#include "ostrel_tui/app/app.hpp"

namespace ostrel_tui::keys::stand_in {

std::optional<Path> selected(const app::App& app) {
    if (app.focus != app::Focus::Left || !app.left_shown) return std::nullopt;
    switch (app.left_view) {
        case app::LeftView::Files:
            return app.tree_sel;
        case app::LeftView::Bookmarks: {
            const std::vector<Path> marks = app.core.marks();
            if (app.mark_sel < marks.size()) return marks[app.mark_sel];
            return std::nullopt;
        }
        case app::LeftView::Search:
            return std::nullopt;
    }
    return std::nullopt;
}

void show_left(app::App& app, std::uint8_t view) {
    app.left_shown = true;
    app.left_view = view == 1   ? app::LeftView::Search
                    : view == 2 ? app::LeftView::Bookmarks
                                : app::LeftView::Files;
    app.searching = view == 1;
    app.focus = app::Focus::Left;
}

void clamp_right(app::App&) {}
void tree_act(app::App&, const Act&) {}
void search_act(app::App&, const Act&) {}
void marks_act(app::App&, const Act&) {}
void right_act(app::App&, const Act&) {}
void collapse_all(app::App&) {}
void reveal(app::App&) {}

void main_act(app::App&, const Act&) {}
void base_act(app::App&, const Act&) {}
void open_find(app::App&) {}
void find_typed(app::App&) {}

void find_act(app::App& app, const Act& act) {
    if (act.kind == Act::Kind::Close) app.find.reset();
}

void fold_here(app::App&) {}
void fold_all(app::App&, std::uint8_t) {}
void open_recovery(app::App&) {}

void recovery_act(app::App& app, const Act& act) {
    if (act.kind == Act::Kind::Close) app.recovery.reset();
}

void click(app::App&, std::uint16_t, std::uint16_t) {}
void wheel(app::App&, std::uint16_t, std::uint16_t, bool) {}
void agent_act(app::App&, AgentAct) {}
bool script_waits(const app::App&) {
    return false;
}

}  // namespace ostrel_tui::keys::stand_in
