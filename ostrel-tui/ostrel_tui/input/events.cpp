#include "ostrel_tui/input/events.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/base_tab.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/input/apply.hpp"
#include "ostrel_tui/input/ctx.hpp"
#include "ostrel_tui/input/key.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/reading/find.hpp"
#include "ostrel_tui/side/side.hpp"

namespace ostrel_tui::input {

void on_key(app::App& app, const termkit::KeyEvent& event) {
    app.forget_turned();
    app.mind_typing();
    key(app, event);
    app.mind_typing(true);
    app::settle_base(app);
    app.forget_turned();
    app.aside = aside(app);
}

void on_mouse(app::App& app, const termkit::MouseEvent& event) {
    app.forget_turned();
    app.mind_typing();
    mouse_event(app, event);
    app.mind_typing(true);
    app::settle_base(app);
    app.forget_turned();
    app.aside = aside(app);
}

void mouse_event(app::App& app, const termkit::MouseEvent& event) {
    using termkit::MouseKind;
    // A click on the screen while what the program put up by itself stands aside for the text being typed
    // turns to it; a turn of the wheel does nothing.
    if (aside(app)) {
        if (event.kind == MouseKind::Down) app.turn_to();
        return;
    }
    // A click or a turn of the wheel before what the program put up by itself was drawn was meant for what
    // was there before it.
    if (app.unasked_up() && !app.top_shown()) return;
    if (app.prefix != app::Prefix::None) {
        app.prefix = app::Prefix::None;
    }
    const app::Focus focus = app.focus;
    const bool right_was = side::sides_shown(app).right;
    if (event.kind == MouseKind::Down && event.button == termkit::MouseButton::Left) {
        apply(app, Act::at(Act::Kind::Click, event.column, event.row));
    } else if (event.kind == MouseKind::ScrollDown || event.kind == MouseKind::ScrollUp) {
        apply(app, Act::at(Act::Kind::Wheel, event.column, event.row,
                           event.kind == MouseKind::ScrollDown ? pick::Vertical::Down : pick::Vertical::Up));
    } else {
        return;
    }
    if (app.focus != focus) app.focus_before = focus;
    if (!right_was && side::sides_shown(app).right) app::clamp_right(app);
}

namespace events_cpp {

void paste(app::App& app, std::string text) {
    app.end_quit_ask();
    app.forget_turned();
    // A paste of a run begun before what the program put up by itself was shown is typing that goes on: it
    // goes where the user was typing, as a key does (key.cpp), never into what came up.
    const bool stands_aside = aside(app);
    const bool meanwhile = stands_aside || !app.typed_for_top();
    // While a file changed on disk is held only its question's keys act: a paste reaches nothing behind it
    // once the question takes keys.
    if (!meanwhile && !app.core.vault.held.empty()) return;
    if (!meanwhile && picking::paste(app, text)) {
        return;
    }
    const Ctx c = meanwhile ? beneath(app) : ctx(app);
    // The user's own prompt or picker under the changed-on-disk question takes it as it would.
    if (stands_aside && (c.kind == Ctx::Kind::Prompt || c.kind == Ctx::Kind::Picker)) {
        (void)picking::paste(app, text);
        return;
    }
    const bool editing = c.kind == Ctx::Kind::Completion ||
                         (c.kind == Ctx::Kind::Editor && c.mode != tevrol::state::EditorMode::Search);
    // The find and search lines take a paste as one line, as the other fields do.
    auto one_line = [&text] {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        std::ranges::replace(text, '\n', ' ');
        std::ranges::replace(text, '\r', ' ');
    };
    if (editing) {
        app::paste_into_editor(app, text);
    } else if (c.kind == Ctx::Kind::Find && app.find) {
        one_line();
        app.find->field.insert(text);
        reading::find_typed(app);
    } else if (c.kind == Ctx::Kind::SearchLine) {
        one_line();
        app.search.insert(text);
        app.search_sel = 0;
    }
}

}  // namespace events_cpp

void on_paste(app::App& app, std::string text) {
    app.key_came(ostrel_core::clock::source().instant());
    app.mind_typing();
    events_cpp::paste(app, std::move(text));
    app.mind_typing(true);
}

}  // namespace ostrel_tui::input
