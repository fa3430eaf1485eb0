/*
 * Applies actions, keys and pasted text to whatever `app.overlay` holds, and puts up the sign-in
 * prompts. `act` sends an action to the open picker first, else to `prompt_act`; `type` and
 * `paste` edit the field found in the same order. Taking a row clears the overlay and returns a
 * `Taken` holding a copy of the row's action and perhaps the picker to restore. The caller must
 * carry out that action before calling `taken`, which looks at the overlay the action left behind.
 * `extract` stands apart: it turns the editor's selection into byte offsets and runs a command
 * with them.
 */
#include "ostrel_tui/picking/actions.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/boxes.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/pick/picker.hpp"
#include "ostrel_tui/pick/prompt.hpp"
#include "ostrel_tui/pick/reads.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "tevrol/state/state.hpp"

namespace ostrel_tui::picking {

using pick::Ask;
using pick::AskKind;
using pick::PrefText;
using pick::Prompt;

namespace {

namespace C = ostrel_core::command;
namespace i18n = ostrel_core::i18n;
using app::Overlay;
using K = Act::Kind;

constexpr std::string_view kNoRemote =
    "This vault has no remote to sign in at (only https:// remotes are signed in at).";

// The pointer leads into `app.overlay`, so it dangles once the overlay is reset or replaced.
Picker* open_picker_of(app::App& app) {
    return app.overlay && app.overlay->picker ? &*app.overlay->picker : nullptr;
}

Prompt* open_prompt_of(app::App& app) {
    return app.overlay && app.overlay->prompt ? &*app.overlay->prompt : nullptr;
}

bool is_list_move(K k) {
    return k == K::Up || k == K::Down || k == K::PageUp || k == K::PageDown || k == K::First || k == K::Last;
}

// The old selection is clamped first, since the list may have shrunk: with sel 9 and 5 rows, Up
// starts from 4 and gives 3. PageUp subtracts at most `s`, so the unsigned value cannot wrap: 3
// with a page of 16 gives 0.
std::size_t moved(std::size_t sel, std::size_t rows, K k, std::size_t page) {
    if (rows == 0) return 0;
    const std::size_t last = rows - 1;
    const std::size_t s = std::min(sel, last);
    switch (k) {
        case K::Up:
            return s > 0 ? s - 1 : 0;
        case K::Down:
            return std::min(s + 1, last);
        case K::PageUp:
            return s - std::min(s, page);
        case K::PageDown:
            return std::min(s + page, last);
        case K::First:
            return 0;
        // Stands for Last; `picker_act` lets only the kinds of `is_list_move` through to here.
        default:
            return last;
    }
}

bool command_is_pref_or_forget(const Act& a) {
    return a.runs<C::Command::SetPref>() != nullptr || a.runs<C::Command::ForgetVault>() != nullptr;
}

// The picker to put back after a row of `was` was taken, by its kind and the row's action.
std::optional<Picker> comes_back(const app::App& app, const Picker& was, const Act& a) {
    const PickKind k = was.kind.kind;
    if ((k == PickKind::Settings || k == PickKind::ManageVaults) && command_is_pref_or_forget(a)) return was;
    if (k == PickKind::Settings && a.kind == K::Agent) {
        // These four change or test the agent without opening a picker of their own. Field opens a
        // prompt instead, and Model puts the settings back itself on its own row.
        const auto agent = a.as<AgentAct>();
        if (agent == AgentAct::Kind || agent == AgentAct::Effort || agent == AgentAct::Test ||
            agent == AgentAct::Revoke) {
            return was;
        }
    }
    if (k == PickKind::VaultPrefs && a.runs<C::Command::VaultSignOut>()) return was;
    if (k == PickKind::AgentSessions && a.runs<C::Command::AgentDelete>()) {
        Picker p = was;
        // The query is kept but the selection starts over; `take_row` overwrites this when the
        // deed is Remove or Forget.
        p.sel = 0;
        p.moved = false;
        return p;
    }
    (void)app;
    return std::nullopt;
}

std::optional<Taken> take_row(app::App& app, const Act& given) {
    // A copy, because the reset below destroys the picker while its kind, query and selection are
    // still needed.
    const Picker was = *app.overlay->picker;
    const std::vector<Item> rows = items(app, was);
    const std::size_t at = selected(was, rows);
    // Leaving before the reset keeps the picker open when there is no row to take, as with an
    // empty list.
    if (at >= rows.size()) return std::nullopt;
    Taken row{rows[at].act, was.kind.kind, std::nullopt};
    app.overlay.reset();
    row.back = comes_back(app, was, row.act);
    const std::optional<app::Deed> deed = app::deed_of(app, row.act);
    if (row.back && (deed == app::Deed::Remove || deed == app::Deed::Forget)) {
        // It comes back on no row, at the removed one's place: the next item is not selected for a
        // second Enter to take.
        row.back->sel = at;
        row.back->moved = true;
        row.back->none = true;
    }
    Act& a = row.act;
    // Only Open and Show commands have a new-tab form; with any other action OpenNewTab does the
    // same as Open. The flag is set on the row's copied action, not on the list.
    if (given.kind == K::OpenNewTab && a.command) {
        if (auto* open = std::get_if<C::Command::Open>(&a.command->value)) open->new_tab = true;
        if (auto* show = std::get_if<C::Command::Show>(&a.command->value)) show->new_tab = true;
    }
    return row;
}

std::optional<Taken> picker_act(app::App& app, const Act& a) {
    Picker& p = *app.overlay->picker;
    if (is_list_move(a.kind)) {
        const std::vector<Item> rows = items(app, p);
        // A page is the screen's height less 8, and at least 1: height 24 gives 16, height 8 or
        // less gives 1. Without the minimum, paging on a small screen would not move.
        const std::size_t page = std::max<std::size_t>(app.size.height > 8 ? app.size.height - 8u : 0u, 1);
        // After a removal no row is selected and `sel` marks the gap, so Down lands on the row
        // that slid into it. With row 2 of 5 removed, Down selects 2, not 3; with row 4 removed,
        // it selects 3, the last one left.
        p.sel = p.none && a.kind == K::Down ? std::min(p.sel, rows.empty() ? 0 : rows.size() - 1)
                                            : moved(selected(p, rows), rows.size(), a.kind, page);
        p.moved = true;
        p.none = false;
    } else if (a.kind == K::Close) {
        app.overlay.reset();
    } else if (a.kind == K::Open || a.kind == K::OpenNewTab) {
        return take_row(app, a);
    }
    return std::nullopt;
}

// The field's text changed: a picker goes back to its first row, a prompt drops its notice and counts an
// edit of the commit message.
void changed(app::App& app) {
    if (Picker* p = open_picker_of(app)) {
        p->sel = 0;
        p->moved = false;
        p->none = false;
    }
    if (Prompt* q = open_prompt_of(app)) {
        q->notice.reset();
        if (q->ask.kind == AskKind::CommitMessage) ++app.commit_edits;
    }
}

Field* field_of(app::App& app) {
    if (Picker* p = open_picker_of(app)) return &p->field;
    if (Prompt* q = open_prompt_of(app)) return &q->field;
    return nullptr;
}

}  // namespace

Picker settings_on(const app::App& app, std::string_view label) {
    Picker p{Field(), PKind(PickKind::Settings), 0};
    // The index found counts in the whole list of settings, which is why the picker starts with an
    // empty query.
    const std::vector<SettingRow> rows = settings(app);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].label == label) {
            p.sel = i;
            break;
        }
    }
    return p;
}

std::optional<Taken> act(app::App& app, const Act& a) {
    if (open_picker_of(app)) return picker_act(app, a);
    if (open_prompt_of(app)) prompt_act(app, a);
    return std::nullopt;
}

void taken(app::App& app, Taken row) {
    // `comes_back` gives nothing for a language row, so the settings are put up here in place of
    // the language list.
    if (row.from == PickKind::Language) row.back = settings_on(app, "Language");
    // An overlay the action opened, such as a prompt or a question, wins, and the saved picker is
    // dropped.
    if (!app.overlay && row.back) app.overlay = Overlay::of(std::move(*row.back));
}

bool type(app::App& app, const termkit::KeyEvent& k) {
    Field* f = field_of(app);
    if (f == nullptr) return false;
    // The key counts as handled even when the field reports no change, but then the selection and
    // the notice stay as they are.
    if (f->key(k)) changed(app);
    return true;
}

bool paste(app::App& app, std::string_view text) {
    Field* f = field_of(app);
    if (f == nullptr) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::string flat(text);
    // Each break character becomes one blank, so a "\r\n" inside the text leaves two.
    std::ranges::replace(flat, '\n', ' ');
    std::ranges::replace(flat, '\r', ' ');
    // A paste of nothing but line breaks is handled without resetting the picker's selection or
    // the prompt's notice.
    if (flat.empty()) return true;
    f->insert(flat);
    // The field can be one for an API key, so the working copy is not left behind as it was.
    pick::zero(flat);
    changed(app);
    return true;
}

std::pair<std::size_t, std::size_t> selection_bytes(std::string_view text, std::size_t row_a,
                                                    std::size_t col_a, std::size_t row_b, std::size_t col_b,
                                                    bool linewise) {
    const std::vector<std::string_view> rows = ostrel_core::text::split_lines(text);
    // A field made from a text has its cursor at the end, so `cursor` is the row's length in the
    // characters that `Field::byte` counts too.
    auto chars = [](std::string_view s) { return Field(s).cursor; };
    // The character position of (row, column), the column clamped to the row's length.
    auto pos = [&](std::size_t row, std::size_t col) {
        std::size_t p = 0;
        // The extra 1 is the line break after each earlier row: in "ab\ncd", row 1 column 0 is
        // position 3.
        for (std::size_t r = 0; r < row && r < rows.size(); ++r) p += chars(rows[r]) + 1;
        const std::size_t len = row < rows.size() ? chars(rows[row]) : 0;
        return p + std::min(col, len);
    };
    // A selection made backwards has its end before its start; rows are compared first, then
    // columns.
    if (std::pair(row_b, col_b) < std::pair(row_a, col_a)) {
        std::swap(row_a, row_b);
        std::swap(col_a, col_b);
    }
    std::size_t start = 0, end = 0;
    if (linewise) {
        start = pos(row_a, 0);
        // The huge column is clamped to the row's length, so the last row's line break stays out:
        // row 0 of "ab\ncd" gives characters 0 to 2.
        end = pos(row_b, static_cast<std::size_t>(-1));
    } else {
        start = pos(row_a, col_a);
        // The selection includes the character at its end, hence the 1: (0,1) to (1,0) in "ab\ncd"
        // gives positions 1 to 4, "b\nc".
        end = pos(row_b, col_b) + 1;
    }
    return {Field::byte(text, start), Field::byte(text, end)};
}

void ask_sign_in(app::App& app) {
    if (!app.core.vault.root) {
        // The core's refusal, headed by the operation's title.
        app::run_command(app, C::Command{C::Command::GitSignIn{}});
        return;
    }
    if (std::optional<std::string> host = app.core.git_remote_host()) {
        Ask q;
        q.kind = AskKind::SignInUser;
        q.host = std::move(*host);
        app.overlay = Overlay::of(prompt(std::move(q)));
        return;
    }
    app.note(i18n::tr(kNoRemote));
}

// The vault need not be the open one: its host is read by path, and the prompt carries the path
// along with the host.
void ask_vault_sign_in(app::App& app, const Path& vault) {
    if (std::optional<std::string> host = pick::reads::vault_remote_host(app.core, vault)) {
        Ask q;
        q.kind = AskKind::VaultSignInUser;
        q.path = vault;
        q.host = std::move(*host);
        app.overlay = Overlay::of(prompt(std::move(q)));
        return;
    }
    app.note(i18n::tr(kNoRemote));
}

void extract(app::App& app) {
    editor::Ed* ed = app::editor(app);
    std::optional<tevrol::state::Selection> sel;
    // The selection is copied out within one statement, so the borrow of the editor's state is
    // over before `settle` and the command run.
    if (ed != nullptr) sel = ed->state.borrow()->selection;
    if (!sel) {
        app.note(i18n::tr("Select text in the editor first (v, V)."));
        return;
    }
    const Path path = ed->path;
    const ostrel_core::note::Note* note = app.core.vault.note(path);
    if (note == nullptr) return;
    // The offsets count in the vault's text of the note, so the selection's rows and columns must
    // fit that text.
    const auto [start, end] = selection_bytes(note->text(), sel->start.row, sel->start.col, sel->end.row,
                                              sel->end.col, sel->line_mode);
    ed->settle();
    app::run_command(app, C::Command{C::Command::Extract{path, ostrel_core::text::ByteOffset(start),
                                                         ostrel_core::text::ByteOffset(end)}});
}

}  // namespace ostrel_tui::picking
