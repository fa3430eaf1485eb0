#include "ostrel_tui/app/bridge.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/edit/markers.hpp"
#include "ostrel_core/edit/smart.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/offer.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/draw/layout.hpp"
#include "ostrel_tui/editor/ops.hpp"
#include "tevrol/actions/payloads.hpp"
#include "tevrol/events/key/input.hpp"
#include "tevrol/helper/unicode.hpp"

namespace ostrel_tui::app {

namespace bridge_cpp {

namespace i18n = ostrel_core::i18n;
using Cmd = ostrel_core::command::Command;
using ostrel_core::workspace::Mode;
using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;
using tevrol::state::EditorMode;
using A = pick::Act::Kind;

const TabS* current(const App& app) {
    const auto& ws = app.core.workspace;
    return ws.current < ws.tabs.size() ? &ws.tabs[ws.current] : nullptr;
}

bool text_tab(const Tab& tab) {
    return tab.kind == Tab::Note || tab.kind == Tab::Script;
}

// The text of a file as the core holds it now, with its revision: a note of the vault, else an open
// script. The text is a view into the core's own storage, valid until the next core call.
struct Source {
    std::string_view text;
    std::uint64_t rev = 0;
};

std::optional<Source> source(const App& app, const Path& path, std::optional<std::string>& script_text) {
    if (const ostrel_core::note::Note* note = app.core.vault.note(path))
        return Source{note->text(), note->rev};
    const std::optional<std::uint64_t> rev = app.docs.scripts.rev(path);
    if (!rev) return std::nullopt;
    script_text = app.docs.scripts.text(path);
    if (!script_text) return std::nullopt;
    return Source{*script_text, *rev};
}

void run(App& app, const Cmd& cmd) {
    app.take_in(app.core.run(cmd, app.docs));
}

// The settings word of the typographic fix; 0 when every switch is off.
std::uint32_t smart_switches(const App& app) {
    const auto& s = app.core.settings;
    return (s.smart_quotes ? ostrel_core::edit::kSmartQuotes : 0u) |
           (s.smart_dashes ? ostrel_core::edit::kSmartDashes : 0u) |
           (s.text_replace ? ostrel_core::edit::kTextReplace : 0u);
}

// The main pane's height for a page, less the find line when it is open; at least 1.
std::size_t page_rows(const App& app) {
    const std::optional<draw::Panes> panes = app.panes();
    std::size_t rows = panes ? panes->main.height : 1;
    const TabS* cur = current(app);
    if (app.find && cur != nullptr && app.find->path == cur->tab.path && rows > 0) --rows;
    return std::max<std::size_t>(rows, 1);
}

// The page row of a source line: that of the last mapped line at or above it; 0 when none is.
std::size_t row_of_line(const read::Page& page, std::size_t line) {
    std::size_t row = 0;
    for (const read::LineRow& lr : page.line_rows) {
        if (lr.line > line) break;
        row = lr.row;
    }
    return row;
}

// The source line shown at a page row: the last mapped line that starts at or above it; the first mapped
// line when the row is above all.
std::optional<std::size_t> line_at_row(const read::Page& page, std::size_t row) {
    if (page.line_rows.empty()) return std::nullopt;
    std::size_t line = page.line_rows.front().line;
    for (const read::LineRow& lr : page.line_rows) {
        if (lr.row > row) break;
        line = lr.line;
    }
    return line;
}

// Puts the cursor on the line shown at the top of the reading view unless its own line is on screen.
void place_cursor(App& app, editor::Ed& ed) {
    const std::shared_ptr<const read::Page> page = app.page();
    if (!page) return;
    const std::size_t rows = page_rows(app);
    const std::size_t top = view(app).top;
    auto s = ed.state.borrow_mut();
    const std::size_t at = row_of_line(*page, s->cursor.row);
    if (at >= top && at < top + rows) return;
    if (std::optional<std::size_t> line = line_at_row(*page, top)) {
        const std::size_t last = s->lines.empty() ? 0 : s->lines.size() - 1;
        s->cursor = tevrol::Position{std::min(*line, last), 0};
    }
}

// Whether the editor's key handler knows the key: a character or one of the thirteen editor keys.
bool editor_key(const termkit::KeyEvent& key) {
    using termkit::KeyCode;
    switch (key.code) {
        case KeyCode::Backspace:
        case KeyCode::Enter:
        case KeyCode::Left:
        case KeyCode::Right:
        case KeyCode::Up:
        case KeyCode::Down:
        case KeyCode::Home:
        case KeyCode::End:
        case KeyCode::PageUp:
        case KeyCode::PageDown:
        case KeyCode::Tab:
        case KeyCode::Delete:
        case KeyCode::Char:
        case KeyCode::Esc:
            return true;
        default:
            return false;
    }
}

// Whether the cursor's row is a list item (indenting acts on it rather than typing a tab).
bool on_list_line(const editor::Ed& ed) {
    auto s = ed.state.borrow();
    const tevrol::Line* row = s->lines.get(s->cursor.row);
    if (row == nullptr) return false;
    return !ostrel_core::edit::line_parts(tevrol::helper::to_utf8(*row)).marker.empty();
}

bool is_script(const editor::Ed& ed, const App& app) {
    return app.core.vault.note(ed.path) == nullptr;
}

termkit::KeyEvent plain(termkit::KeyCode code) {
    return termkit::KeyEvent{code, 0, 0, {}, termkit::KeyKind::Press};
}

// After the core took an edit of the editor's rows: the editor's revision, and the rows as taken when the
// core's text is exactly them joined. The edit may have closed the tab or dropped the editor with it.
void handed(App& app, const editor::Ed* ed, const Path& path, bool exact, const editor::Cut& cut) {
    auto still = std::ranges::find_if(app.editors, [&](const auto& e) { return &e.second == ed; });
    if (still == app.editors.end()) return;
    if (const ostrel_core::note::Note* after = app.core.vault.note(path)) {
        still->second.rev = after->rev;
        // Assigned in place: the taken rows share all but the changed chunks with the editor's.
        if (exact)
            still->second.taken = still->second.state.borrow()->lines;
        else
            still->second.taken.reset();
        still->second.cut = cut;
    }
}

}  // namespace bridge_cpp

const editor::Ed* editor(const App& app) {
    using namespace bridge_cpp;
    const TabS* cur = current(app);
    if (cur == nullptr || !text_tab(cur->tab) || cur->mode == Mode::Reading) return nullptr;
    const auto it = app.editors.find(cur->id);
    if (it == app.editors.end() || !it->second.editing || !(it->second.path == cur->tab.path)) return nullptr;
    if (app.core.vault.is_unreadable(cur->tab.path)) return nullptr;
    return &it->second;
}

editor::Ed* editor(App& app) {
    using namespace bridge_cpp;
    return const_cast<editor::Ed*>(editor(std::as_const(app)));
}

void enter_editor(App& app, bool insert) {
    using namespace bridge_cpp;
    const TabS* cur = current(app);
    if (cur == nullptr || !text_tab(cur->tab)) {
        app.note(i18n::tr("Only a note or a script can be edited."));
        return;
    }
    const Path path = cur->tab.path;
    const std::uint64_t id = cur->id;
    if (app.core.vault.is_unreadable(path)) {
        app.note(i18n::fill(i18n::tr("“{}” could not be read. It is not shown and stays untouched."),
                            {ostrel_core::paths::rel_str(path)}));
        return;
    }
    std::optional<std::string> script_text;
    if (!source(app, path, script_text)) return;
    if (cur->mode == Mode::Reading) run(app, Cmd{Cmd::ToggleReading{}});
    // The first key typed then costs what the others do, however long the note.
    app.core.vault.ready_edit(path);

    pull(app);
    auto it = app.editors.find(id);
    if (it == app.editors.end() || !(it->second.path == path)) {
        const std::optional<Source> now = source(app, path, script_text);
        if (!now) return;
        app.editors.erase(id);
        it = app.editors.emplace(id, editor::Ed(path, now->text, now->rev, app.clip)).first;
    }
    editor::Ed& ed = it->second;
    place_cursor(app, ed);
    ed.editing = true;
    if (insert) {
        auto s = ed.state.borrow_mut();
        tevrol::actions::Action(tevrol::actions::SwitchMode{EditorMode::Insert}).execute(*s);
    }
    app.focus = Focus::Main;
    app.dirty = true;
}

void leave_editor(App& app) {
    using namespace bridge_cpp;
    editor::Ed* ed = editor(app);
    if (ed == nullptr) return;
    ed->settle();
    ed->editing = false;
    const std::size_t line = ed->state.borrow()->cursor.row;
    // A view kept from the tab's former target starts afresh before the page scrolls to the line.
    view_mut(app);
    show_page_line(app, line);
    app.dirty = true;
}

void editor_search(App& app) {
    editor::Ed* ed = editor(app);
    if (ed == nullptr) return;
    ed->settle();
    edit_key(app, termkit::KeyEvent{termkit::KeyCode::Char, U'/', 0, {}, termkit::KeyKind::Press});
}

void editor_act(App& app, const pick::Act& act) {
    using namespace bridge_cpp;
    editor::Ed* ed = editor(app);
    if (ed == nullptr) return;
    app.dirty = true;
    switch (act.kind) {
        case A::NewLine:
            change(app, is_script(*ed, app) ? editor::script_enter() : editor::note_enter());
            return;
        case A::Indent: {
            const bool indent = act.as<pick::Shift>() == pick::Shift::Indent;
            if (is_script(*ed, app)) {
                if (indent) change(app, editor::script_indent());
            } else if (on_list_line(*ed)) {
                change(app, editor::note_indent(indent));
            } else if (indent) {
                edit_key(app, plain(termkit::KeyCode::Tab));
            }
            return;
        }
        case A::LeaveEdit:
            leave_editor(app);
            return;
        case A::NormalMode:
            edit_key(app, plain(termkit::KeyCode::Esc));
            return;
        default:
            // Up, Down, TakeOffer and DropOffer act on the completion list.
            offer_act(app, act);
            return;
    }
}

void change(App& app, editor::TextOp op) {
    using namespace bridge_cpp;
    pull(app);
    editor::Ed* ed = editor(app);
    if (ed == nullptr) return;
    ed->edit(std::move(op));
    push(app);
}

void edit_key(App& app, const termkit::KeyEvent& key) {
    using namespace bridge_cpp;
    if (app.msg && !app.msg->lasting) app.msg.reset();
    app.dirty = true;
    pull(app);
    editor::Ed* ed = editor(app);
    if (ed == nullptr || !editor_key(key)) return;
    bool typed = false;
    {
        auto s = ed->state.borrow_mut();
        typed = key.code == termkit::KeyCode::Char && s->mode == EditorMode::Insert && !key.mods.ctrl() &&
                !key.mods.alt();
        ed->keys.on_key_event(tevrol::events::key::KeyInput::from(key).normalize_shift(), *s);
    }
    push(app);
    if (!typed) return;
    const std::uint32_t switches = smart_switches(app);
    if (switches == 0) return;
    pull(app);
    if (editor::Ed* now = editor(app)) {
        editor::smart_type(*now, switches);
        push(app);
    }
}

std::string editor_paste_text(std::string_view text) {
    using namespace bridge_cpp;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
        } else {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    return out;
}

bool paste_into_editor(App& app, std::string_view text) {
    using namespace bridge_cpp;
    pull(app);
    editor::Ed* ed = editor(app);
    if (ed == nullptr) return false;
    {
        auto s = ed->state.borrow_mut();
        if (s->mode == EditorMode::Search) return false;
        // An editor may yank the selection a paste replaces: that stays in the clipboard, unsent.
        app.clip.set_quiet(true);
        ed->keys.on_paste_event(editor_paste_text(text), *s);
        app.clip.set_quiet(false);
    }
    push(app);
    app.dirty = true;
    return true;
}

void pull(App& app) {
    using namespace bridge_cpp;
    for (auto& [id, ed] : app.editors) {
        // An unchanged note is not read: reading its text whole would close the room kept for typing.
        if (const ostrel_core::note::Note* note = app.core.vault.note(ed.path); note && note->rev == ed.rev)
            continue;
        std::optional<std::string> script_text;
        const std::optional<Source> now = source(app, ed.path, script_text);
        if (!now || now->rev == ed.rev) continue;
        if (ed.holds(now->text)) {
            ed.taken = ed.state.borrow()->lines;
            ed.cut = {};
        } else {
            ed.reload(now->text, app.clip);
        }
        ed.rev = now->rev;
    }
}

void push(App& app) {
    using namespace bridge_cpp;
    editor::Ed* ed = editor(app);
    if (ed == nullptr) return;
    const Path path = ed->path;
    if (const ostrel_core::note::Note* note = app.core.vault.note(path)) {
        // The rows were last exchanged with the core at this revision: unchanged rows mean an unchanged
        // text, told by shared row pointers without joining the text.
        const bool same_rev = note->rev == ed->rev && ed->taken;
        if (same_rev && ed->state.borrow()->lines == *ed->taken) return;
        // At the same revision the core's text is the taken rows joined: the change is found from it and
        // the rows that changed, and the core changes only those bytes.
        editor::Cut cut = same_rev ? ed->cut : editor::Cut{};
        if (same_rev) {
            // The text read where it lies: the core keeps room for typing inside it, which a whole
            // reading would close at every key.
            const ostrel_core::note::TextPieces was = note->text_pieces();
            std::optional<editor::TextChange> change =
                editor::changed_since(ed->state.borrow()->lines, *ed->taken, was, cut);
            if (change) {
                if (!was.holds(change->from, change->removed, change->text)) {
                    // A CR before the change would join the line feed after it into one line end.
                    const bool exact = change->from == 0 || was[change->from - 1] != '\r';
                    run(app,
                        Cmd{Cmd::ChangeText{path, change->from, change->removed, std::move(change->text)}});
                    handed(app, ed, path, exact, cut);
                    return;
                }
                ed->taken = ed->state.borrow()->lines;
                ed->cut = cut;
                ed->rev = note->rev;
                return;
            }
            cut = editor::Cut{};
        }
        std::optional<std::string> text = editor::joined(*ed->state.borrow());
        if (*text == note->text()) {
            ed->taken = ed->state.borrow()->lines;
            ed->cut = cut;
            ed->rev = note->rev;
            return;
        }
        // The core makes a CR a line end: the rows then no longer join to its text.
        const bool exact = text->find('\r') == std::string::npos;
        run(app, Cmd{Cmd::SetText{path, std::move(*text)}});
        handed(app, ed, path, exact, cut);
        return;
    }
    if (!app.docs.scripts.is_open(path)) return;
    if (ed->taken && ed->state.borrow()->lines == *ed->taken) return;
    if (app.docs.scripts.edit(path, editor::joined(*ed->state.borrow()))) {
        app.core.vault.edit_doc(path);
        ed->rev = app.docs.scripts.rev(path).value_or(ed->rev);
        app.dirty = true;
    }
    ed->taken = ed->state.borrow()->lines;
}

View view(const App& app) {
    using namespace bridge_cpp;
    const TabS* cur = current(app);
    if (cur == nullptr) return View{};
    if (auto it = app.views.find(cur->id); it != app.views.end() && it->second.tab == cur->tab)
        return it->second;
    return View{cur->tab, 0, std::nullopt};
}

View& view_mut(App& app) {
    using namespace bridge_cpp;
    const TabS* cur = current(app);
    static View none;
    if (cur == nullptr) {
        none = View{};
        return none;
    }
    View fresh = view(app);
    return app.views.insert_or_assign(cur->id, std::move(fresh)).first->second;
}

}  // namespace ostrel_tui::app
