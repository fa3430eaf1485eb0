/*
 * Turns the App's state into the one `views::Model` that a frame is drawn from, so that the
 * drawing reads a finished copy of the values it needs. `model_of` runs at each frame: it copies
 * the cheap fields itself and leaves the costly parts (tree rows, backlink rows, counts, the open
 * overlay) to the helpers above it. Several helpers keep their last result in the App beside the
 * inputs it was made from, and build again only when one of these inputs differs. Those kept
 * results are written although the App comes in as const. Whatever a helper newly reads for a kept
 * result must therefore join both its comparison and its stored inputs, or the screen goes on
 * showing old rows.
 */
#include "ostrel_tui/frame/model_of.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/git/state.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/counts.hpp"
#include "ostrel_core/note/folder.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/workspace/tab.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/backlinks.hpp"
#include "ostrel_tui/app/script_runs.hpp"
#include "ostrel_tui/keys/help_view.hpp"
#include "ostrel_tui/picking/items.hpp"
#include "ostrel_tui/right/rows.hpp"
#include "ostrel_tui/side/marks.hpp"
#include "ostrel_tui/side/search.hpp"
#include "ostrel_tui/side/tree.hpp"

namespace ostrel_tui::frame {

namespace {

using app::App;
using app::CountsSeen;
using app::Overlay;
using app::Question;
using app::SidesSeen;
using ostrel_core::paths::Path;
using ostrel_core::workspace::Tab;
using side::Row;
using views::LeftView;
using views::RightView;

// The views name the editor's modes in the editor widget's order.
static_assert(
    static_cast<int>(views::EditorMode::Insert) == static_cast<int>(tevrol::state::EditorMode::Insert) &&
    static_cast<int>(views::EditorMode::Visual) == static_cast<int>(tevrol::state::EditorMode::Visual) &&
    static_cast<int>(views::EditorMode::Search) == static_cast<int>(tevrol::state::EditorMode::Search));

// The names agree but for `Empty`, which the views call `New`. The switch has no default case, so
// a compiler can warn when a kind is added and not mapped here.
views::TabKind kind_of(Tab::Kind kind) {
    switch (kind) {
        case Tab::Empty:
            return views::TabKind::New;
        case Tab::Note:
            return views::TabKind::Note;
        case Tab::Canvas:
            return views::TabKind::Canvas;
        case Tab::Base:
            return views::TabKind::Base;
        case Tab::File:
            return views::TabKind::File;
        case Tab::Script:
            return views::TabKind::Script;
        case Tab::Output:
            return views::TabKind::Output;
        case Tab::Changes:
            return views::TabKind::Changes;
        case Tab::Agent:
            return views::TabKind::Agent;
        case Tab::Graph:
            return views::TabKind::Graph;
        case Tab::Web:
            return views::TabKind::Web;
    }
    // Reached only by a value outside the cases above; it is then shown as a new tab.
    return views::TabKind::New;
}

views::FieldView field_view(const pick::Field& f) {
    return views::FieldView{f.text, f.cursor, f.fresh};
}

// The drawing names the picker kinds in the same order.
static_assert(static_cast<int>(views::PKind::ImportOpencode) + 1 == pick::kPickKinds);

// An open question as drawn, with the agent's readiness where it offers a chat.
views::QuestionShown question_of(const App& app, const Overlay& o) {
    using K = views::QKind;
    // Every text the question may need is copied, whatever its kind; `kind`, set at the end, tells
    // the drawing which words to use.
    views::QuestionShown q;
    if (o.path) q.path = o.path->bytes();
    q.name = o.name;
    q.time = o.time;
    q.title = o.title;
    q.text = o.text;
    q.agent_ready = app.core.agent != nullptr && app.core.agent->ready();
    // A reason is looked for only when an agent is set up but not ready. The notice belongs to
    // `Panel`, hence the cast: with another kind of agent, or a panel without a notice,
    // `agent_why` stays unset.
    if (!q.agent_ready && app.core.agent != nullptr && app.core.agent->set_up()) {
        const auto* panel = dynamic_cast<const ostrel_core::agent::Panel*>(app.core.agent.get());
        if (panel != nullptr && panel->state().notice) q.agent_why = *panel->state().notice;
    }
    // The conflicts are asked for only when their answer can matter, for this question and with an
    // agent that is ready. Help is offered when at least one file is listed for the agent; no
    // conflicts at all, or an empty list, gives false.
    if (o.question == Question::Conflicts && q.agent_ready) {
        const std::optional<ostrel_core::git::Conflicts> c = app.core.git_conflicts();
        q.agent_helps = c && !c->agent_files.empty();
    }
    switch (o.question) {
        case Question::Problem:
            q.kind = K::AgentChat;
            break;
        case Question::Conflicts:
            q.kind = K::Conflicts;
            break;
        case Question::AbortMerge:
            q.kind = K::AbortMerge;
            break;
        case Question::RemoveProp:
            q.kind = K::RemoveProp;
            break;
        case Question::Restore:
            q.kind = K::Restore;
            break;
        case Question::PlainHttp:
            q.kind = K::PlainHttp;
            break;
        case Question::Told:
            q.kind = K::Told;
            break;
        // Both kinds are drawn as the delete question; the texts copied above are what sets them
        // apart.
        case Question::Delete:
        case Question::Other:
            q.kind = K::Delete;
            break;
    }
    return q;
}

// The open picker with its rows built now, the open prompt or the open question.
void overlay_of(const App& app, views::Model& m) {
    // With nothing open the model's overlay stays unset. A picker goes before a prompt, and a
    // prompt before a question; the help overlay never gets here, as `model_of` handles it itself.
    if (!app.overlay) return;
    if (const auto& p = app.overlay->picker) {
        // Built before the selection, which is worked out against these very rows. The loop below
        // moves the labels and hints out of them, so anything that reads the rows has to come
        // before it.
        std::vector<pick::Item> rows = picking::items(app, *p);
        // The cast needs both enums in one order; the assertion further up compares the last
        // kind's place with the number of kinds, so a new kind goes at the same place in both.
        views::PickerShown shown{static_cast<views::PKind>(p->kind.kind),
                                 field_view(p->field),
                                 picking::selected(*p, rows),
                                 {},
                                 {},
                                 {}};
        for (pick::Item& item : rows) {
            shown.rows.push_back(views::PickRow{std::move(item.label), std::move(item.hint)});
        }
        shown.none = p->none;
        if (p->kind.kind == pick::PickKind::MoveTo) {
            // What moves: the file tree's selection may be a folder with all it holds.
            const ostrel_core::paths::Path& moved = p->kind.path;
            // A path is a folder when the vault lists it among its folders; any other path gets
            // the plain wording.
            const bool folder =
                std::ranges::find(app.core.vault.folders, moved) != app.core.vault.folders.end();
            // The path is filled in after the translation, so that the text looked up is one of
            // two fixed strings and not a different one for each path.
            shown.title = ostrel_core::i18n::fill(
                ostrel_core::i18n::tr(folder ? "Move the folder “{}” to…" : "Move “{}” to…"),
                {ostrel_core::i18n::visible(ostrel_core::paths::rel_str(moved))});
            if (folder) shown.placeholder = "Move the folder and all it holds to a folder…";
        }
        m.overlay = std::move(shown);
    } else if (const auto& q = app.overlay->prompt) {
        m.overlay = views::PromptShown{std::string(q->title(app.core)), q->hint(app.core),
                                       field_view(q->shown()), q->notice, q->secret()};
    } else if (app.overlay->kind == Overlay::Kind::Question) {
        m.overlay = question_of(app, *app.overlay);
    }
}

// The number of notes linking to `path`, counted again only when the vault's links may have changed; none
// while notes are still unread.
std::optional<std::size_t> backlinks_of(const App& app, const Path& path) {
    const ostrel_core::vault::Vault& vault = app.core.vault;
    // A count made now would miss the links of the notes not read yet, so none is given instead of
    // one that is too low.
    if (!vault.unread.empty()) return std::nullopt;
    // One count is kept, for the last path asked. It holds while the path, the links' generation
    // and the numbers of notes and files are the same: a vault going from 120 to 121 notes is
    // counted again even if the generation stood still.
    std::optional<app::BackCountSeen>& seen = app.back_count_seen;
    if (!seen || !(seen->path == path) || seen->generation != vault.backs_generation ||
        seen->notes != vault.notes.size() || seen->files != vault.files.size())
        seen = app::BackCountSeen{path, vault.backs_generation, vault.notes.size(), vault.files.size(),
                                  vault.backlink_count(path)};
    return seen->count;
}

// The counts of the current tab's note: those an edited note keeps up to date at each change, else counted
// again only when its text changed.
std::optional<views::Counts> counts_of(const App& app) {
    const ostrel_core::vault::Vault& vault = app.core.vault;
    const auto& ws = app.core.workspace;
    // Without tabs `current` is not below the size, so this test also covers the empty workspace
    // and must come before the tab is read.
    if (ws.current >= ws.tabs.size() || ws.tabs[ws.current].tab.kind != Tab::Note) return std::nullopt;
    const Path& path = ws.tabs[ws.current].tab.path;
    const ostrel_core::note::Note* note = vault.note(path);
    if (note == nullptr) return std::nullopt;
    // Counts kept by the note itself are used first, since they spare reading its text: reading it
    // whole at each frame would undo what the core keeps for typing in it.
    if (const std::optional<ostrel_core::md::Counts> kept = note->current_counts())
        return views::Counts{backlinks_of(app, path), kept->words, kept->chars};
    // The path is compared as well as the revision, because two notes can stand at the same
    // revision number.
    std::optional<CountsSeen>& seen = app.counts_seen;
    if (!seen || seen->rev != note->rev || !(seen->path == path))
        seen = CountsSeen{path, note->rev, ostrel_core::md::counts(note->text())};
    return views::Counts{backlinks_of(app, path), seen->counts.words, seen->counts.chars};
}

// The changed files as the git service last read them; none before it read a repository.
std::optional<views::Changes> changes_of(const App& app) {
    const ostrel_core::git::Changes* changes = app.core.git_changes();
    // None means that no repository was read; a repository without changes gives an empty map
    // instead.
    if (changes == nullptr) return std::nullopt;
    views::Changes out;
    for (const ostrel_core::git::Changes::Entry& e : changes->entries) out.kinds[e.path.bytes()] = e.kind;
    return out;
}

// The file tree's rows that the frame can show (the terminal's height from the scroll position, and as
// many before it when it is near the end), with their place and the selected row's; made again only when
// the vault's tree, the closed folders, the scroll position, the height or the selection changed.
void tree_shown(const App& app, views::Model& m) {
    SidesSeen& seen = app.sides_seen;
    const ostrel_core::vault::Vault& vault = app.core.vault;
    if (vault.folder() == nullptr) {
        // The kept tree goes too, so that the rows of a closed vault cannot pass for those of the
        // next one opened.
        seen.tree.reset();
        seen.tree_rows.clear();
        m.tree_total = 0;
        return;
    }
    auto tree = vault.tree();
    const std::size_t height = app.size.height;
    // All that the rows and the selected place depend on is compared here, and stored again at the
    // end of the block; the two lists must name the same inputs.
    if (!seen.tree || seen.tree != tree || seen.closed != app.core.workspace.collapsed ||
        seen.tree_top != app.tree_top || seen.tree_height != height || seen.tree_sel != app.tree_sel) {
        const side::TreeShape shape(app);
        const std::size_t n = shape.size();
        // The window starts at the scroll position, or earlier near the end so that it still fills
        // the height. With 100 rows and a height of 30, scrolling to 20 gives rows 20 to 49, and
        // scrolling to 90 gives 70 to 99. A tree shorter than the height starts at 0; testing `n >
        // height` first keeps the unsigned subtraction from wrapping.
        const std::size_t first = std::min(app.tree_top, n > height ? n - height : 0);
        const std::size_t end = std::min(n, app.tree_top + height);
        seen.tree_rows.clear();
        // `end` equals `first` for an empty tree or a height of 0, and no rows are asked for then.
        for (Row& row : shape.rows(first, end > first ? end - first : 0)) {
            const views::TreeKind kind = row.kind == Row::File     ? views::TreeKind::File
                                         : row.kind == Row::Opened ? views::TreeKind::OpenFolder
                                                                   : views::TreeKind::ClosedFolder;
            seen.tree_rows.push_back(
                views::TreeRow{row.path.bytes(), std::move(row.name), std::move(row.ext), row.depth, kind});
        }
        seen.tree_first = first;
        seen.tree_total = n;
        // Row 0 stands for no selection and for a selection that has no row in the shape, so this
        // number alone does not tell that something is selected; `tree_selected` in the model
        // does.
        seen.tree_sel_row = app.tree_sel ? shape.index_of(*app.tree_sel).value_or(0) : 0;
        seen.tree = std::move(tree);
        seen.closed = app.core.workspace.collapsed;
        seen.tree_top = app.tree_top;
        seen.tree_height = height;
        seen.tree_sel = app.tree_sel;
    }
    // Filled from the kept values whether or not they were just made, as the model is new at each
    // frame.
    m.tree = seen.tree_rows;
    m.tree_first = seen.tree_first;
    m.tree_total = seen.tree_total;
    m.tree_sel_row = seen.tree_sel_row;
}

// The right sidebar's rows; the backlinks view's made again only when its lists or the language changed.
std::vector<views::SideRow> right_shown(const App& app) {
    SidesSeen& seen = app.sides_seen;
    const ostrel_core::vault::Vault& vault = app.core.vault;
    const auto& ws = app.core.workspace;
    // The backlinks and tags of a vault whose notes are still being read would be short of some.
    if (!vault.unread.empty() &&
        (app.right_view == RightView::Backlinks || app.right_view == RightView::Tags))
        return {};
    // Stays null for the other views, for a tab that is not a note and for a note the vault does
    // not know.
    const ostrel_core::note::Note* note = nullptr;
    if (app.right_view == RightView::Backlinks && ws.current < ws.tabs.size() &&
        ws.tabs[ws.current].tab.kind == Tab::Note)
        note = vault.note(ws.tabs[ws.current].tab.path);
    // These rows are made at every frame. The two lists kept for the backlinks view are let go,
    // since they no longer describe what is on screen.
    if (note == nullptr) {
        seen.backlinks.reset();
        seen.mentions.reset();
        return right::rows(app).rows;
    }
    auto backlinks = app::backlinks(app, note->path);
    auto mentions = vault.unlinked_mentions(note->path, note->name);
    const std::uint8_t lang = ostrel_core::i18n::lang();
    // The language counts as an input because switching it changes neither list, yet the rows have
    // to be made again.
    if (seen.backlinks != backlinks || seen.mentions != mentions || seen.lang != lang) {
        seen.right_rows = right::rows(app).rows;
        seen.backlinks = std::move(backlinks);
        seen.mentions = std::move(mentions);
        seen.lang = lang;
    }
    return seen.right_rows;
}

}  // namespace

// What is set under a condition here keeps the model's default otherwise, so each frame starts
// clean and nothing is carried over from the one before.
views::Model model_of(const App& app) {
    const ostrel_core::app::Core& core = app.core;
    const ostrel_core::vault::Vault& vault = core.vault;
    views::Model m;
    m.colours = app.theme.colours;

    m.left_shown = app.left_shown;
    m.right_shown = app.right_shown;
    m.focus = app.focus;
    m.left_view = app.left_view;
    m.right_view = app.right_view;
    m.right_selected = app.right_sel;
    // Asked for only while the sidebar is on screen, which spares the work of its rows when it is
    // hidden.
    if (app.right_shown) m.right_rows = right_shown(app);
    m.prefix = app.prefix;
    // Failure notices stay until closed and are drawn as alerts; plain notices do not.
    if (app.msg) m.msg = views::Msg{app.msg->text, app.msg->lasting && !app.msg->removable};
    m.height = app.size.height;
    m.readable = core.settings.readable;
    m.side_by_side = core.settings.diff_split;

    m.search = views::FieldView{app.search.text, app.search.cursor, app.search.fresh};
    m.search_typing = app.searching;
    m.search_selected = app.search_sel;
    m.marks_selected = app.mark_sel;
    if (app.tree_sel) m.tree_selected = app.tree_sel->bytes();
    m.tree_scroll = app.tree_top;
    for (const Path& p : app.raw) m.stored.insert(p.bytes());
    for (const auto& [path, lines] : app.folds) m.folds.emplace(path.bytes(), lines);

    if (app.quit_kind) {
        // Kind 3 alone means that the settings are busy; every other kind is drawn as not all
        // saved, and `typed` below singles out one of these.
        m.quit = *app.quit_kind == 3 ? views::QuitState::SettingsBusy : views::QuitState::NotAllSaved;
        m.quit_messages = app.quit_told;
        for (const Path& p : app.quit_loss.files) m.losses.paths.push_back(p.bytes());
        m.losses.settings = app.quit_loss.settings;
        m.losses.agent = app.quit_loss.agent;
        for (const auto& [note, copy] : app.quit_loss.away)
            m.losses.away.emplace_back(note.bytes(), ostrel_core::paths::shown(copy));
        m.losses.typed = *app.quit_kind == app::quit_typed;
    }
    // After the drawing, `draw_app` stores the stamp that the drawing reports in `quit_drawn`,
    // which ties an answer to a question that was really shown.
    m.quit_stamp = app.quit_stamp;
    // Only the first held file is asked about, one question at a time; the full list goes into
    // `held` below.
    if (!vault.held.empty()) m.changed_on_disk = vault.held.front().bytes();
    m.aside = app.aside;
    m.overlay_unasked = app.overlay && app.overlay->unasked;

    const auto& ws = core.workspace;
    for (const auto& t : ws.tabs) {
        m.tabs.push_back(views::Tab{kind_of(t.tab.kind), t.tab.path.bytes(), t.tab.rev,
                                    ostrel_core::workspace::tab_title(t.tab), t.id});
    }
    // Copied unchecked: it may lie past the last tab, so a reader compares it with the number of
    // tabs first, as is done further down for the editor.
    m.current = ws.current;
    m.history_pos = ws.history_at;
    m.history_len = ws.history.size();

    if (const Path* folder = vault.folder()) {
        m.vault_open = true;
        m.vault_name = std::string(folder->file_name());
    }
    for (const Path& v : core.vaults) m.known_vaults.push_back(v.bytes());
    for (const Path& p : core.marks()) m.bookmarked.insert(p.bytes());
    m.mark_rows = drawn(side::mark_rows(app));
    // Unlike the bookmark rows just above, the search rows are made only while their list is on
    // screen, with a number taken from the terminal's height: 42 for 40 lines.
    if (app.left_shown && app.left_view == LeftView::Search)
        m.search_rows = drawn(side::search_rows(app, app.size.height + 2u));
    for (const Path& p : ws.collapsed) m.closed.insert(p.bytes());
    m.vault_changes = vault.change_count;
    m.notes = vault.notes.size();
    m.other_files = vault.files.size();
    for (const auto& [path, since] : vault.pending) m.unsaved.insert(path.bytes());
    for (const Path& p : vault.held) m.held.push_back(p.bytes());
    m.watch_problem = vault.watch_error.value_or("");
    // The file tree's rows are drawn (and clicked) only while the left sidebar shows the tree: a search
    // or bookmarks list on screen does not build a row per file for every frame.
    if (app.left_shown && app.left_view == LeftView::Files) tree_shown(app, m);
    if (ws.current < ws.tabs.size()) {
        const auto ed = app.editors.find(ws.tabs[ws.current].id);
        if (ed != app.editors.end() && ed->second.editing) {
            // The cast relies on the mode order asserted at the top. The borrow is a temporary
            // that ends with this statement, so it is not held while the rest of the model is
            // built.
            const auto mode = static_cast<views::EditorMode>(ed->second.state.borrow()->mode);
            m.editor = views::EditorShown{mode, ed->second.path.bytes()};
        }
    }
    m.counts = counts_of(app);
    m.git_changes = changes_of(app);
    m.running = app::runs_shown(core);
    // Help needs nothing but its scroll position, so it is built here and the other overlays in
    // `overlay_of`.
    if (app.overlay && app.overlay->kind == Overlay::Kind::Help) {
        m.overlay = keys::help_view(app.help_scroll);
    } else {
        overlay_of(app, m);
    }
    return m;
}

}  // namespace ostrel_tui::frame
