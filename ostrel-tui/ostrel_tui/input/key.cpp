#include "ostrel_tui/input/key.hpp"

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/input/acts.hpp"
#include "ostrel_tui/input/apply.hpp"
#include "ostrel_tui/input/ctx.hpp"
#include "ostrel_tui/input/handlers.hpp"
#include "ostrel_tui/keys/lookup.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/reading/find.hpp"
#include "ostrel_tui/right/acts.hpp"
#include "ostrel_tui/side/search.hpp"

namespace ostrel_tui::input {

namespace key_steps {

using C = Ctx::Kind;
using termkit::KeyKind;

// While a quit is held back: true when the event was the question's business and nothing more happens.
bool quit_question(app::App& app, const termkit::KeyEvent& event) {
    const std::optional<Act> act = lookup(C::QuitHeld, event);
    if (act || event.kind == KeyKind::Repeat) {
        // A key held down when the question came up must not answer it, nor push it away unread.
        app.dirty = true;
        if (event.kind == KeyKind::Repeat) return true;
        app.prefix = app::Prefix::None;
        if (act->kind == Act::Kind::Quit) {
            app.quit_app();
        } else if (act->kind == Act::Kind::QuitAnyway) {
            app.quit_anyway();
        } else {
            app.end_quit_ask();
        }
        return true;
    }
    app.end_quit_ask();
    return false;
}

bool typed_into(Ctx c) {
    return c.kind == C::SearchLine || c.kind == C::Picker || c.kind == C::Prompt || c.kind == C::Find;
}

// An unbound key in a context that is typed into goes to the field being typed into.
void to_field(app::App& app, const termkit::KeyEvent& event) {
    if (app.msg && !app.msg->lasting) app.msg.reset();
    if (app.overlay) {
        picking::type(app, event);
        return;
    }
    if (app.focus == app::Focus::Main && app.find) {
        if (app.find->field.key(event)) reading::find_typed(app);
        return;
    }
    if (app.search.key(event)) app.search_sel = 0;
}

bool inserting(Ctx c) {
    return c.kind == C::Completion || (c.kind == C::Editor && c.mode == EditorMode::Insert);
}

// Ctrl-z is bound in Normal mode only: in the editor's other modes it would reach the editor, which does
// nothing with it, so the user is told where it acts instead.
bool suspend_elsewhere(Ctx c, const termkit::KeyEvent& event) {
    const bool editing = c.kind == C::Completion || (c.kind == C::Editor && c.mode != EditorMode::Normal);
    return editing && event.code == termkit::KeyCode::Char && (event.ch == U'z' || event.ch == U'Z') &&
           event.mods.ctrl() && !event.mods.alt();
}

bool is_tab_switch(const std::optional<Act>& act) {
    return act && (act->kind == Act::Kind::NextTab || act->kind == Act::Kind::PrevTab);
}

// Whether the text being typed into (context `c`, beneath what came up) uses the act itself, as the
// dispatch would hand it to that text: in the editor and its completion list the acts of the focused
// panel's own handler (a new line, an indent, a move in the completion list, taking an entry), in the find
// line its moves among matches and pages, in a picker its moves among its rows. An act that reaches beyond
// the text (saving, another tab, the keys' help, taking a picker's row, a prompt's Done, the search line's
// way to its results) is not the text's.
bool text_uses(Ctx c, Act::Kind k) {
    const bool own = handler_of(k) == acts::panel;
    if (inserting(c) || (c.kind == C::Editor && c.mode == EditorMode::Search)) return own;
    if (c.kind == C::Find) return finds(k);
    if (c.kind == C::Picker) return own && k != Act::Kind::Open && k != Act::Kind::OpenNewTab;
    return false;
}

// Carries out an act that the text beneath what came up uses (`text_uses`).
void into_text(app::App& app, Ctx c, const Act& act) {
    if (c.kind == C::Find) {
        reading::find_act(app, act);
    } else if (c.kind == C::Picker) {
        (void)picking::act(app, act);
    } else {
        app::editor_act(app, act);
    }
}

// A key of a run of typing begun before what the program put up by itself was shown was meant for what it
// came up over. Where that is text being typed (a note's editor inserting, its completion list, the find or
// the search line), the key goes there as if nothing had come up, so the typing goes on into the note.
// Anywhere else it is dropped: it acts neither on what came up nor as a command behind it. A key with Alt is
// dropped too (in the editor it would be Esc and then a command).
void meanwhile(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor) {
    if (event.mods.alt()) return;
    const Ctx c = beneath(app, editor);
    const std::optional<Act> act = lookup(c, event);
    if (act) {
        if (text_uses(c, act->kind)) into_text(app, c, *act);
        return;
    }
    if (inserting(c)) {
        if (editor_takes(event)) editor.take(app, event);
        return;
    }
    if (c.kind == C::Find && app.find) {
        if (app.find->field.key(event)) reading::find_typed(app);
    } else if (c.kind == C::SearchLine) {
        if (app.search.key(event)) app.search_sel = 0;
    }
}

// The user leaves the text being typed, deliberately: the editor goes back to normal mode (its search
// ends), the find closes, the search line is no longer typed into. A prompt or picker the user opened
// stays as it is, with its text, under what came up.
void leave_text(app::App& app, Ctx c, const EditorPort& editor) {
    if (c.kind == C::Completion || c.kind == C::Editor) {
        editor.take(app, termkit::KeyEvent{termkit::KeyCode::Esc, 0, 0, {}, termkit::KeyKind::Press});
    } else if (c.kind == C::Find) {
        reading::find_act(app, Act(Act::Kind::Close));
    } else if (c.kind == C::SearchLine) {
        app.searching = false;
    }
}

// Whether the act takes the row of the user's own picker or ends the user's prompt (Enter).
bool takes_row(Ctx c, Act::Kind k) {
    return (c.kind == C::Picker || c.kind == C::Prompt) &&
           (k == Act::Kind::Open || k == Act::Kind::OpenNewTab);
}

void told_held_first(app::App& app) {
    namespace i18n = ostrel_core::i18n;
    app.note(i18n::fill(i18n::tr("First answer the question about “{}”: r reloads it, o overwrites it."),
                        {i18n::visible(ostrel_core::paths::rel_str(app.core.vault.held.front()))}));
}

// A key typed while what the program put up by itself stands aside (`aside`): it goes on into the text.
// Esc, or what stands for it there (Ctrl-c, a key with Alt), leaves the text and turns to what came up; a key
// that nothing in the text takes turns to it; a key the text uses goes on into it (`text_uses`), and one
// bound to something beyond the text is dropped.
void aside_key(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor) {
    const Ctx c = beneath(app, editor);
    const std::optional<Act> act = lookup(c, event);
    const bool esc = event.code == termkit::KeyCode::Esc && event.mods.bits == 0;
    const bool leaves = esc || event.mods.alt() ||
                        (act && (act->kind == Act::Kind::NormalMode || act->kind == Act::Kind::Close));
    if (leaves && app.overlay && app.overlay->in_front && (c.kind == C::Picker || c.kind == C::Prompt)) {
        (void)picking::act(app, Act(Act::Kind::Close));
        return;
    }
    if (leaves) {
        leave_text(app, c, editor);
        app.turn_to();
        return;
    }
    if (act) {
        if (text_uses(c, act->kind)) {
            into_text(app, c, *act);
        } else if (takes_row(c, act->kind) && !app.core.vault.held.empty()) {
            // Nothing acts while a file changed on disk is held: the user's picker or prompt stays with its
            // text, and the question, which comes first, has the keys now.
            app.turn_to();
            told_held_first(app);
        }
        return;
    }
    if (!editor_takes(event)) {
        app.turn_to();
        return;
    }
    if (c.kind == C::Completion || c.kind == C::Editor) {
        editor.take(app, event);
    } else if (c.kind == C::Find && app.find) {
        if (app.find->field.key(event)) reading::find_typed(app);
    } else if (c.kind == C::SearchLine) {
        if (app.search.key(event)) app.search_sel = 0;
    } else if (c.kind == C::Prompt || c.kind == C::Picker) {
        // The user's own prompt or picker under the changed-on-disk question.
        picking::type(app, event);
    }
}

void dropped(app::App& app) {
    app.note(ostrel_core::i18n::tr("A key typed before this came up was dropped."));
}

// `:`, Ctrl-p or Ctrl-o: the act that opens the user's own picker.
std::optional<Act> own_picker(const termkit::KeyEvent& event) {
    std::optional<Act> act = lookup(C::Everywhere, event);
    if (act && act->kind == Act::Kind::OpenPicker && event.kind != KeyKind::Repeat) return act;
    return std::nullopt;
}

// Opens the user's own picker in front of what the program put up by itself, which waits behind it: an
// overlay until the picker closes (`held_back`), the changed-on-disk question standing aside while the
// picker is typed into.
bool open_own_picker(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor) {
    const std::optional<Act> act = own_picker(event);
    if (!act) return false;
    if (app.overlay && app.overlay->unasked) {
        // One held back already is shown again first.
        if (app.held_back) return false;
        app.held_back = std::move(app.overlay);
        app.overlay.reset();
    }
    app.conflict_turned.reset();
    app.dirty = true;
    if (app.msg && !app.msg->lasting) app.msg.reset();
    handler_of(act->kind)(app, *act, editor);
    if (app.overlay && !app.core.vault.held.empty()) app.overlay->in_front = true;
    return true;
}

// A key of a run the user began before what the program put up by itself on top was shown: typed for what
// was there. Into the text being typed beneath it, it goes on; `:` and Ctrl-o open the user's own picker;
// anything else is dropped with a word. A prompt that follows one whose Done was given takes nothing of
// it: what the key was typed for is gone.
void not_for_it(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor) {
    const bool follows = app.core.vault.held.empty() && app.overlay && app.overlay->follows;
    if (!follows && open_own_picker(app, event, editor)) return;
    if (!follows && typed_text(beneath(app, editor))) {
        meanwhile(app, event, editor);
        return;
    }
    if (event.kind == KeyKind::Repeat) return;
    dropped(app);
}

// Whether an answer drops or sends something: the answers to the changed-on-disk question, and yes to
// the merge's abort or to a chat with the agent.
bool discards(const app::App& app, const Act& act) {
    if (act.kind == Act::Kind::ConflictChoice) return true;
    if (act.kind != Act::Kind::Reply || act.as<pick::Answer>() != pick::Answer::Yes) return false;
    return app.overlay && app.overlay->question != app::Question::Told;
}

// A key typed for what the program put up by itself: `:` and Ctrl-o open the user's own picker in front
// of it; a question is answered only by its key typed alone, and an answer that drops or sends something
// acts once no key followed it (`App::answer_later`). True when the key was handled here.
bool for_it(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor) {
    const Ctx c = ctx(app, editor);
    // A box's line is text: a `:` typed into it is a character of it.
    if (c.kind == C::Prompt && app.overlay && app.overlay->unasked) return false;
    if (open_own_picker(app, event, editor)) return true;
    if (c.kind != C::Conflict && c.kind != C::Question) return false;
    const std::optional<Act> act = lookup(c, event);
    if (!act || act->kind == Act::Kind::Quit) return false;
    const bool esc = event.code == termkit::KeyCode::Esc || (event.mods.ctrl() && event.ch == U'c');
    if (esc) return false;
    if (!app.key_alone || event.kind == KeyKind::Repeat) {
        app.note(ostrel_core::i18n::tr("Nothing was answered: an answer is its key typed alone."));
        return true;
    }
    if (!discards(app, *act)) return false;
    const std::optional<ostrel_core::paths::Path> held =
        app.core.vault.held.empty() ? std::nullopt : std::optional(app.core.vault.held.front());
    const std::optional<std::uint64_t> stamp = app.overlay ? app.overlay->unasked : std::nullopt;
    app.answer_later([&app, a = *act, held, stamp] {
        const bool same = held
                              ? (!app.core.vault.held.empty() && app.core.vault.held.front() == *held)
                              : (app.core.vault.held.empty() && app.overlay && app.overlay->unasked == stamp);
        if (same) apply(app, a);
    });
    return true;
}

}  // namespace key_steps

void key(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor) {
    using C = Ctx::Kind;
    if (event.kind == termkit::KeyKind::Release) return;
    app.key_came(ostrel_core::clock::source().instant());
    if (app.quit_kind && key_steps::quit_question(app, event)) return;
    // What the program put up by itself takes no key while it stands aside for the text being typed,
    // and then none typed for something else, nor a key held down.
    if (aside(app, editor)) {
        key_steps::aside_key(app, event, editor);
        app.aside = aside(app, editor);
        return;
    }
    if (app.unasked_up()) {
        if (!app.typed_for_top()) {
            // A key of a run begun before it was shown was typed for something else.
            key_steps::not_for_it(app, event, editor);
            return;
        }
        if (key_steps::for_it(app, event, editor)) return;
    } else if (app.front_came && (!app.run_from || *app.run_from < *app.front_came)) {
        // Another tab or note came in front by itself after the run of keys began.
        key_steps::dropped(app);
        return;
    }
    const Ctx c = ctx(app, editor);
    if (app.prefix != app::Prefix::None) {
        app.prefix = app::Prefix::None;
    }
    const app::Focus focus = app.focus;
    const bool right_was_shown = app.right_shown;
    const side::SidesShown shown_before = side::sides_shown(app);

    if (std::optional<Act> act = lookup(c, event)) {
        // A key held down never quits.
        if (event.kind == termkit::KeyKind::Repeat && act->kind == Act::Kind::Quit) return;
        apply(app, std::move(*act), editor);
    } else if (key_steps::typed_into(c)) {
        key_steps::to_field(app, event);
    } else if (c.kind == C::Editor && c.mode == EditorMode::Normal && editor.pending_g(app) &&
               key_steps::is_tab_switch(lookup(C::AfterG, event))) {
        // gt and gT switch tabs from the editor as they do elsewhere.
        editor.drop_pending(app);
        apply(app, *lookup(C::AfterG, event), editor);
    } else if (key_steps::inserting(c) && event.mods.alt() && editor_takes(event)) {
        // A typed Esc that the next key followed within the input decoder's escape wait arrives as that key
        // with Alt (common under tmux): it is taken as Esc and then the key, each as if typed alone.
        key(app, termkit::KeyEvent{termkit::KeyCode::Esc, 0, 0, {}, event.kind}, editor);
        termkit::KeyEvent plain = event;
        plain.mods.bits &= static_cast<std::uint8_t>(~termkit::Modifiers::Alt);
        key(app, plain, editor);
        return;
    } else if (key_steps::suspend_elsewhere(c, event)) {
        app.note(ostrel_core::i18n::tr("Ctrl-z suspends from normal mode: Esc first."));
    } else if ((c.kind == C::Editor || c.kind == C::Completion) && editor_takes(event)) {
        editor.take(app, event);
    }

    if (app.focus != focus) app.focus_before = focus;
    if (!right_was_shown && app.right_shown) app::clamp_right(app);
    if (!shown_before.search && side::sides_shown(app).search) app::clamp_search(app);
}

}  // namespace ostrel_tui::input
