/*
 * Puts the App's bookkeeping around each input event before and after it is dispatched. Keys and
 * mouse events share one order: forget the turn, mind the typing, dispatch, mind it again, settle
 * the base tab, forget the turn once more, then work out `aside`. A paste takes a shorter path.
 */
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
    // A key that only moves a test build's held keys' clock on (`KeyClock`).
    if (app.key_clock.steps && app.key_clock.steps(event)) {
        app.dirty = true;
        return;
    }
    app.forget_turned();
    app.mind_typing();
    key(app, event);
    app.mind_typing(true);
    app::settle_base(app);
    app.forget_turned();
    // Comes last because the key may have changed the overlay, focus or mode that `aside` reads.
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

void on_paste(app::App& app, std::string text) {
    app.key_came(app.key_now());
    app.mind_typing();
    paste(app, std::move(text));
    app.mind_typing(true);
}

}  // namespace ostrel_tui::input
