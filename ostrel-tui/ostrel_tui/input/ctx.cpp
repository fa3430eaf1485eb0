/*
 * Works out which key context applies by testing the App's state from the topmost layer down; the
 * first test that holds decides. `ctx` and `beneath` share one walk, `ctx_of`, and differ only in
 * whether what the program put up by itself counts. `aside` joins `beneath` with `typed_text` to
 * tell whether such a question should leave the keys to the text under it. The App is only read
 * here, through const references.
 */
#include "ostrel_tui/input/ctx.hpp"

#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/reading/find.hpp"

namespace ostrel_tui::input {

namespace ctx_rules {

using C = Ctx::Kind;

bool finding(const app::App& app) {
    return app::find_of(app) != nullptr;
}

bool on_base_tab(const app::App& app) {
    const auto& ws = app.core.workspace;
    // The bounds check comes first because `current` may point past the end, as it does when no
    // tab is open.
    return ws.current < ws.tabs.size() && ws.tabs[ws.current].tab.kind == ostrel_core::workspace::Tab::Base;
}

}  // namespace ctx_rules

namespace {

// The context below what the program put up by itself (when `over_unasked`) or of all that is up.
Ctx ctx_of(const app::App& app, const EditorPort& editor, bool over_unasked) {
    using C = Ctx::Kind;
    // Passing over the held conflict does not pass over a pending prefix: that still wins, in
    // either walk.
    if (!app.core.vault.held.empty() && !over_unasked) return C::Conflict;
    switch (app.prefix) {
        case app::Prefix::CtrlW:
            return C::AfterCtrlW;
        case app::Prefix::G:
            return C::AfterG;
        case app::Prefix::Z:
            return C::AfterZ;
        case app::Prefix::None:
            break;
    }
    // An overlay the user opened counts in both walks; only one marked `unasked` is looked
    // through.
    if (app.overlay && !(over_unasked && app.overlay->unasked)) {
        switch (app.overlay->kind) {
            case app::Overlay::Kind::Help:
                return C::Help;
            case app::Overlay::Kind::Picker:
                return C::Picker;
            case app::Overlay::Kind::Prompt:
                return C::Prompt;
            case app::Overlay::Kind::Question:
                return C::Question;
        }
    }
    if (app.focus == app::Focus::Main && app.recovery) return C::Recovery;
    if (app.focus == app::Focus::Main && ctx_rules::finding(app)) return C::Find;
    // Once `searching` is off, the same view falls through to `Results` below.
    if (app.focus == app::Focus::Left && app.left_view == app::LeftView::Search && app.searching)
        return C::SearchLine;
    if (app.focus == app::Focus::Main) {
        // No mode means the tab shows no editor, so the walk goes on to base or note. The
        // completion offer is asked for only in insert mode.
        if (const std::optional<EditorMode> mode = editor.mode(app)) {
            if (*mode == EditorMode::Insert && editor.offer(app)) return C::Completion;
            return Ctx::editor(*mode);
        }
        if (ctx_rules::on_base_tab(app)) return C::Base;
        return C::Note;
    }
    if (app.focus == app::Focus::Right) return C::Sidebar;
    switch (app.left_view) {
        case app::LeftView::Search:
            return C::Results;
        case app::LeftView::Bookmarks:
            return C::Bookmarks;
        case app::LeftView::Files:
            break;
    }
    return C::Tree;
}

}  // namespace

Ctx ctx(const app::App& app, const EditorPort& editor) {
    return ctx_of(app, editor, false);
}

Ctx beneath(const app::App& app, const EditorPort& editor) {
    return ctx_of(app, editor, true);
}

bool typed_text(Ctx c) {
    using C = Ctx::Kind;
    switch (c.kind) {
        case C::Completion:
        case C::Find:
        case C::SearchLine:
        case C::Prompt:
        case C::Picker:
            return true;
        case C::Editor:
            return true;
        default:
            return false;
    }
}

bool aside(const app::App& app, const EditorPort& editor) {
    // For example, a question comes up while the editor is in insert mode: `beneath` gives an
    // editor context, so this is true until `turned()` holds.
    return app.unasked_up() && !app.turned() && typed_text(beneath(app, editor));
}

}  // namespace ostrel_tui::input
