// Where a key, a paste and a click go: the one place that decides. Read it first.
//
// Every box the program puts up is a row of the table in app/boxes.hpp (what it takes, what its answers
// drop or send), and `app::box_up` tells which box is on top, when it was first drawn (on the keys' clock)
// and whether it came by itself or the user's key of that moment asked for it. The router reads those:
//
// - A box coming clears a key half typed for what was there (the editor's count, operator or prefix, the
//   shell's Ctrl-w, g or z) and says so (`box_came`).
// - The quit question takes its own keys; its "quit anyway" is an answer that drops (`quit_question`).
// - A box that came by itself stands aside while the user types text beneath it (an editor in any mode, a
//   find, search or prompt line): the keys go on into the text, Esc alone turns to it, in the editor only
//   from normal mode (`aside_key`).
// - A box that came by itself takes a key only when the run of keys that key belongs to began at least
//   `quiet_wait` after it was drawn (`App::typed_for_top`); a key of an earlier run goes on into the text
//   beneath it, or `:`, Ctrl-p or Ctrl-o open the user's own picker in front of it, or it is dropped with a
//   word (`not_for_it`).
// - An answer that drops or sends something acts only on a key typed alone, at least `quiet_wait` after
//   its box was drawn, and only once no key followed it within `quiet_wait`, on the very box (and version
//   of the file) it answered (`answer_step`). The same holds for the questions on a page (a script's run,
//   the agent), whose answer key is `Respond` typed alone (`page_answer`, `page_key_in_a_word`), and for the
//   row taken from the picker of answers that key opens, or the Done of the line it opens: they are the
//   question's box (`app::box_up`).
// - An act of the list of acts (app/boxes.hpp: stop a run or the agent's turn, run again, close a page with
//   a live run, remove or forget a row's item, give a secret) acts at most once from one run of keys, the
//   second saying what the first did; from a key, under a question of the page, only from its key typed alone
//   once the question was on screen a moment; a picker's row that removes or forgets, and a secret's Done,
//   only from a run begun once its picker or prompt was drawn; a picker back after a removal stands on no
//   row; and a stop only stops the run shown (`deed_held`).
// - Everything else is the key table's: the context (`ctx`), the act (`keys::lookup`), `apply`.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/boxes.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/lists.hpp"
#include "ostrel_tui/app/script_runs.hpp"
#include "ostrel_tui/input/acts.hpp"
#include "ostrel_tui/input/apply.hpp"
#include "ostrel_tui/input/ctx.hpp"
#include "ostrel_tui/input/events.hpp"
#include "ostrel_tui/input/handlers.hpp"
#include "ostrel_tui/input/key.hpp"
#include "ostrel_tui/keys/lookup.hpp"
#include "ostrel_tui/picking/actions.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "ostrel_tui/reading/find.hpp"
#include "ostrel_tui/right/acts.hpp"
#include "ostrel_tui/side/search.hpp"
#include "ostrel_tui/side/side.hpp"

namespace ostrel_tui::input {

namespace key_steps {

using C = Ctx::Kind;
using termkit::KeyKind;

void nothing_answered(app::App& app) {
    app.note(ostrel_core::i18n::tr(
        "Nothing was answered: an answer is its key typed alone, once the question was on screen a moment."));
}

// Whether the key being handled came at least `quiet_wait` after its box was first drawn.
bool settled(const app::App& app, const app::Up& up) {
    return up.drawn && app.typed_at && *app.typed_at >= *up.drawn + app::quiet_wait;
}

// While a quit is held back: true when the event was the question's business and nothing more happens.
// "Quit anyway" drops what could not be saved: it is an answer like any other that drops something.
bool quit_question(app::App& app, const termkit::KeyEvent& event, const app::Up& up) {
    const std::optional<Act> act = lookup(C::QuitHeld, event);
    if (act || event.kind == KeyKind::Repeat) {
        // A key held down when the question came up must not answer it, nor push it away unread.
        app.dirty = true;
        if (event.kind == KeyKind::Repeat) return true;
        app.prefix = app::Prefix::None;
        if (act->kind == Act::Kind::Quit) {
            app.quit_app();
        } else if (act->kind == Act::Kind::QuitAnyway) {
            if (!app.key_alone || !settled(app, up)) {
                nothing_answered(app);
            } else {
                const std::uint64_t stamp = app.quit_stamp;
                app.answer_later([&app, stamp] {
                    if (app.quit_kind && app.quit_stamp == stamp) app.quit_anyway();
                });
            }
        } else {
            app.end_quit_ask();
        }
        return true;
    }
    app.end_quit_ask();
    return false;
}

// A box came since the last key: a key half typed for what was there (the editor's count, operator or
// prefix, the shell's Ctrl-w, g or z) would join the first key typed after it, so it is dropped, with a
// word.
void box_came(app::App& app, const std::optional<app::Up>& up, const EditorPort& editor) {
    const std::optional<app::Box> now = up ? std::optional(up->box) : std::nullopt;
    const bool came = now && app.box_met != now;
    app.box_met = now;
    if (!came) return;
    const bool shell = app.prefix != app::Prefix::None;
    // Keys the editor holds while inserting are text, not a command.
    const bool inserting = editor.mode(app) == EditorMode::Insert;
    const bool held = !inserting && editor.pending && editor.pending(app);
    if (!shell && !held) return;
    app.prefix = app::Prefix::None;
    if (held) editor.drop_pending(app);
    app.note(ostrel_core::i18n::tr("Something came up: the command half typed before it was dropped."));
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

// The editor in any mode, or its completion list.
bool editing(Ctx c) {
    return c.kind == C::Completion || c.kind == C::Editor;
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
    if (editing(c)) return own;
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
    if (editing(c)) {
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
// Esc, or what stands for it there (Ctrl-c, a key with Alt), leaves the text and turns to what came up (in
// the editor, Esc out of insert mode goes to normal mode, and only the next turns to it); a key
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
        // In the editor Esc is vim's own key, out of insert mode and the others: it turns to the question
        // only from normal mode, where it does nothing else.
        if (editing(c) && !(c.kind == C::Editor && c.mode == EditorMode::Normal)) return;
        app.turn_to();
        return;
    }
    // In the editor's normal mode the question's own answer keys are commands too (r replaces the
    // character under the cursor, o opens a line): one typed for the question on screen would change the
    // note with the next key. It is dropped, and the question has the keys now.
    const bool commanding =
        c.kind == C::Editor && c.mode != EditorMode::Insert && c.mode != EditorMode::Search;
    if (commanding && !app.core.vault.held.empty()) {
        const std::optional<Act> answer = lookup(C::Conflict, event);
        if (answer && answer->kind == Act::Kind::ConflictChoice) {
            app.turn_to();
            told_held_first(app);
            return;
        }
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

// A key of a run of typing that the box on top takes nothing of was dropped: a run begun before the box
// came (at `came`, when it is known) was typed for what was there; one begun after it, in its first moment,
// was too soon to be meant for it.
void dropped(app::App& app, std::optional<ostrel_core::clock::Instant> came = std::nullopt) {
    if (came && app.run_from && *app.run_from >= *came) {
        app.note(ostrel_core::i18n::tr(
            "A key typed the moment this came up was dropped: keys count once it was on screen a moment."));
        return;
    }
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
    // Text being typed: not the editor's normal or visual mode, whose keys are commands, which the user
    // left the text for.
    const Ctx c = beneath(app, editor);
    const bool commands = c.kind == C::Editor && c.mode != EditorMode::Insert && c.mode != EditorMode::Search;
    if (!follows && typed_text(c) && !commands) {
        meanwhile(app, event, editor);
        return;
    }
    if (event.kind == KeyKind::Repeat) return;
    dropped(app, app.top_shown() ? app.shown_at : std::nullopt);
}

// Whether the act answers the box on top with an answer that drops or sends something (its row says
// what): the changed-on-disk question's reload and overwrite, yes to a question whose row drops or sends,
// a row taken from the answers to such a question or the Done of the line answering it (the agent's, a
// script's).
bool drops_or_sends(const app::Up& up, Ctx c, const Act& act) {
    if (app::row_of(up.box).answers == app::Answers::Nothing) return false;
    if (c.kind == C::Picker || c.kind == C::Prompt) return takes_row(c, act.kind);
    if (act.kind == Act::Kind::ConflictChoice) return true;
    return act.kind == Act::Kind::Reply && act.as<pick::Answer>() == pick::Answer::Yes;
}

// What tells the box answered from the one that may be there when the answer acts: the held file and
// the version of it that the question showed, else the overlay, and when the overlay holds the answers to
// a question on the page, that question too.
struct Answered {
    std::optional<ostrel_core::paths::Path> held;
    std::optional<std::size_t> disk;
    std::optional<std::uint64_t> unasked;
    std::uint64_t serial = 0;
    std::optional<app::PageBox> page;

    static Answered of(const app::App& app, const app::Up& up) {
        Answered a;
        if (!app.core.vault.held.empty()) {
            a.held = app.core.vault.held.front();
            a.disk = app.conflict_disk;
        } else if (app.overlay) {
            a.unasked = app.overlay->unasked;
            a.serial = app.overlay->serial;
            a.page = app::page_box(app);
            if (a.page && a.page->box != up.box) a.page.reset();
        }
        return a;
    }
    bool same(const app::App& app) const {
        if (held) {
            return !app.core.vault.held.empty() && app.core.vault.held.front() == *held &&
                   app.disk_mark(*held) == disk;
        }
        return app.core.vault.held.empty() && app.overlay && app.overlay->unasked == unasked &&
               app.overlay->serial == serial && (!page || app::page_box(app) == page);
    }
};

// A key typed for the question on top (one that came by itself and the run began once it was shown, or
// one the user's own key opened). `:`, Ctrl-p and Ctrl-o open the user's own picker in front of one that
// came by itself. An answer is its key typed alone; to a box with answers that drop or send, every answer
// acts only once no key followed it, on the box it answered. An answer that drops or sends
// something acts on a key typed alone at least `quiet_wait` after the box was drawn, once no key followed it
// (`App::answer_later`), and only on the box it answered; if that file changed again meanwhile, the question
// is asked again. True when the key was handled here.
bool answer_step(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor, const app::Up& up) {
    const Ctx c = ctx(app, editor);
    // A box's line is text: a `:` typed into it is a character of it.
    const bool line = c.kind == C::Prompt;
    if (!line && up.by_itself && open_own_picker(app, event, editor)) return true;
    if (c.kind != C::Conflict && c.kind != C::Question && c.kind != C::Picker && !line) return false;
    const std::optional<Act> act = lookup(c, event);
    if (!act || act->kind == Act::Kind::Quit) return false;
    const bool esc = event.code == termkit::KeyCode::Esc || (event.mods.ctrl() && event.ch == U'c');
    if (esc) return false;
    const bool drops = drops_or_sends(up, c, *act);
    // In a picker or a line only taking a row or Done answers: what is typed and the moves are theirs.
    if ((c.kind == C::Picker || line) && !drops) return false;
    // A question is answered only by its key typed alone: a letter of a word typed on is no answer.
    if (!app.key_alone || event.kind == KeyKind::Repeat) {
        nothing_answered(app);
        return true;
    }
    if (!drops) {
        if (app::row_of(up.box).answers == app::Answers::Nothing) return false;
        // A box with answers that drop or send takes none of its others from the first letter of a word
        // typed on either (`n` of "nary" would close the conflicts' question or the merge's abort and the
        // rest run in the Git view beneath, `a` there sending the conflicts to the agent): it acts once no
        // key followed.
        app.answer_later([&app, a = *act, answered = Answered::of(app, up)] {
            if (answered.same(app)) apply(app, a);
        });
        return true;
    }
    if (!settled(app, up)) {
        nothing_answered(app);
        return true;
    }
    app.answer_later([&app, a = *act, answered = Answered::of(app, up)] {
        if (answered.same(app)) {
            apply(app, a);
        } else if (answered.held && !app.core.vault.held.empty() &&
                   app.core.vault.held.front() == *answered.held) {
            // The file changed again meanwhile: the question is asked anew, about the version now there.
            app.conflict_ready.reset();
            app.shown_at.reset();
            app.note(ostrel_core::i18n::tr("The file changed again on disk: nothing was answered."));
        }
    });
    return true;
}

// Ctrl-p and Ctrl-o in a prompt open the user's own picker, as they do everywhere: one the program opened
// by itself waits behind it; the user's own prompt waits behind it too, its text as typed, and comes again
// when the picker is done (`prompt_behind`).
bool picker_from_prompt(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor) {
    if (ctx(app, editor).kind != C::Prompt || !event.mods.ctrl() || !own_picker(event)) return false;
    if (app.overlay && app.overlay->unasked) return open_own_picker(app, event, editor);
    app.prompt_behind = std::move(app.overlay);
    app.overlay.reset();
    app.dirty = true;
    const std::optional<Act> act = own_picker(event);
    handler_of(act->kind)(app, *act, editor);
    return true;
}

// The key that answers a question on a page (a script's run, the agent) answers only typed alone: the y
// of a word typed on, its Enter with it, opens no answers to take.
bool page_key_in_a_word(app::App& app, const Act& act) {
    if (act.kind != Act::Kind::Respond || app.key_alone || !app::page_box(app)) return false;
    nothing_answered(app);
    return true;
}

}  // namespace key_steps

bool page_answer(app::App& app, const Act& act, bool from_key) {
    const bool answers = act.kind == Act::Kind::Respond ||
                         (act.kind == Act::Kind::Agent && act.as<AgentAct>() == AgentAct::Answer);
    if (!answers) return false;
    const std::optional<app::PageBox> page = app::page_box(app);
    if (!page) return false;
    // Came by itself: the run of keys that answers it began once it was on screen a moment.
    // Hidden by a box of the user's own, it is drawn anew once that is gone: a key answers it only then.
    const bool hidden = from_key && app.page_hidden;
    if (app.page_seen != page || hidden || !app.page_seen_at || !app.run_from ||
        *app.run_from < *app.page_seen_at + app::quiet_wait) {
        key_steps::dropped(app, app.page_seen == page && !hidden ? app.page_seen_at : std::nullopt);
        return true;
    }
    if (page->box != app::Box::ScriptConsent) return false;
    // Consent lets the script change the vault: it acts once no key followed, on the run that asked.
    if (!app.key_alone) {
        key_steps::nothing_answered(app);
        return true;
    }
    app.answer_later([&app, p = *page] {
        if (app::page_box(app) == p) app::respond(app);
    });
    return true;
}

namespace key_steps {

// Whether the key being handled belongs to a run of keys begun after the box on top was drawn, and half a
// second after it when it came by itself: what a picker's row or a prompt's Done acts on was on screen.
// A run begun at the very moment of the frame began before it (the key that opened the box began it).
bool run_saw_box(const app::App& app) {
    const std::optional<app::Up> up = app::box_up(app);
    if (!up || !up->drawn || !app.run_from) return false;
    if (up->by_itself) return *app.run_from >= *up->drawn + app::quiet_wait;
    return *app.run_from > *up->drawn;
}

// The act of the list that the picker's row Enter would take is, when it acts on the row's own item (a
// removal, a forgetting); none otherwise.
std::optional<app::Deed> row_deed(const app::App& app, const Act& act) {
    if (act.kind != Act::Kind::Open && act.kind != Act::Kind::OpenNewTab) return std::nullopt;
    if (!app.overlay || !app.overlay->picker) return std::nullopt;
    const pick::Picker& p = *app.overlay->picker;
    const std::vector<pick::Item> rows = picking::items(app, p);
    const std::size_t at = picking::selected(p, rows);
    if (at >= rows.size()) return std::nullopt;
    const std::optional<app::Deed> deed = app::deed_of(app, rows[at].act);
    if (!deed || app::row_of(*deed).on != app::On::Row) return std::nullopt;
    return deed;
}

}  // namespace key_steps

bool deed_held(app::App& app, const Act& act, bool from_key) {
    namespace i18n = ostrel_core::i18n;
    const bool this_run = app.deed_run && app.run_from == app.deed_run;
    const auto once = [&] {
        app.note(i18n::fill(i18n::tr("{} (once for one run of keys)."), {i18n::tr(app.deed_done)}));
        return true;
    };
    if (from_key && app.overlay && app.overlay->picker && app.overlay->picker->none &&
        (act.kind == Act::Kind::Open || act.kind == Act::Kind::OpenNewTab)) {
        // The picker came back after its row removed an item, on no row: Enter takes none, and says what
        // the Enter before did.
        app.note(
            i18n::fill(i18n::tr("{}: ↑ or ↓ chooses a row."),
                       {i18n::tr(app.deed_done.empty() ? "The row's item was removed" : app.deed_done)}));
        return true;
    }
    if (from_key) {
        if (const std::optional<app::Deed> row = key_steps::row_deed(app, act)) {
            // A row that removes or forgets is taken by a run of keys begun once its picker was drawn: not
            // by keys typed on from the palette's Enter that opened it.
            if (this_run && app.deed_was == row) return once();
            if (!key_steps::run_saw_box(app)) {
                app.note(
                    i18n::tr("Nothing was removed or forgotten: such a row is taken by its Enter typed "
                             "once the picker was on screen."));
                return true;
            }
        }
    }
    const std::optional<app::Deed> deed = app::deed_of(app, act);
    if (!deed) return false;
    const app::DeedRow& row = app::row_of(*deed);
    // One run of keys does one such act once: a key typed on at once (a second Enter on the picker's row
    // that came back, an s or r typed twice) does it no second time and says what the first did.
    if (this_run && app.deed_was == deed) return once();
    if (from_key && row.on == app::On::Field && !key_steps::run_saw_box(app)) {
        // A secret goes only on an Enter of a run of keys begun once its prompt was on screen: none typed
        // on from what opened the prompt, none typed for a box before it.
        app.note(
            i18n::tr("Nothing was sent: a password or key goes on its Enter typed once the prompt was on "
                     "screen. Enter gives it."));
        return true;
    }
    if (from_key && !app.overlay && row.on == app::On::Page) {
        if (*deed == app::Deed::Stop && act.runs<ostrel_core::command::Command::StopScript>() &&
            !act.runs<ostrel_core::command::Command::StopScript>()->path) {
            // s stops the run shown, never one that runs unseen behind another page.
            const ostrel_core::workspace::Tab* tab = acts::tab_shown(app);
            using ostrel_core::workspace::Tab;
            if (tab == nullptr || (tab->kind != Tab::Script && tab->kind != Tab::Output)) {
                app.note(i18n::tr("No run is shown here: s stops the run of the page in front."));
                return true;
            }
        }
        // A question on the page came by itself over the run: the key that stops, repeats or closes it is
        // one typed alone, once the question was on screen a moment.
        const std::optional<app::PageBox> page = app::page_box(app);
        if (page && (!app.key_alone || app.page_seen != page || app.page_hidden || !app.page_seen_at ||
                     !app.run_from || *app.run_from < *app.page_seen_at + app::quiet_wait)) {
            app.note(
                i18n::tr("Nothing was done: under a question, s, r and x act on their key typed alone, "
                         "once the question was on screen a moment."));
            return true;
        }
    }
    app.deed_run = app.run_from;
    app.deed_was = deed;
    app.deed_done = std::string(row.done);
    return false;
}

void key(app::App& app, const termkit::KeyEvent& event, const EditorPort& editor) {
    using C = Ctx::Kind;
    if (event.kind == termkit::KeyKind::Release) return;
    app.key_came(app.key_now());
    std::optional<app::Up> up = app::box_up(app);
    key_steps::box_came(app, up, editor);
    if (up && up->box == app::Box::Quit) {
        if (key_steps::quit_question(app, event, *up)) return;
        up = app::box_up(app);
    }
    // What the program put up by itself takes no key while it stands aside for the text being typed,
    // and then none typed for something else, nor a key held down.
    if (aside(app, editor)) {
        key_steps::aside_key(app, event, editor);
        app.aside = aside(app, editor);
        return;
    }
    if (app.unasked_up()) {
        if (!app.typed_for_top()) {
            // A key of a run begun before it was shown, or in its first moment, was typed for something else.
            key_steps::not_for_it(app, event, editor);
            return;
        }
    } else if (app.front_came && (!app.run_from || *app.run_from < *app.front_came)) {
        // Another tab or note came in front by itself after the run of keys began.
        key_steps::dropped(app);
        return;
    }
    if (up && (app.unasked_up() || app.overlay) && key_steps::answer_step(app, event, editor, *up)) return;
    if (key_steps::picker_from_prompt(app, event, editor)) return;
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
        if (key_steps::page_key_in_a_word(app, *act)) return;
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
    // Nor does one in its first moment.
    if (app.unasked_up() && app.shown_at && app.key_now() < *app.shown_at + app::quiet_wait) return;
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

void paste(app::App& app, std::string text) {
    app.end_quit_ask();
    app.forget_turned();
    // A paste of a run begun before what the program put up by itself was shown is typing that goes on: it
    // goes where the user was typing, as a key does (above), never into what came up.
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

}  // namespace ostrel_tui::input
