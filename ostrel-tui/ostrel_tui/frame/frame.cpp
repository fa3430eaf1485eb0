#include "ostrel_tui/frame/frame.hpp"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/facts.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/base_tab.hpp"
#include "ostrel_tui/app/git_panel.hpp"
#include "ostrel_tui/app/offer.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/app/seen.hpp"
#include "ostrel_tui/draw/dialog.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/draw/main_pane.hpp"
#include "ostrel_tui/frame/model_of.hpp"
#include "ostrel_tui/reading/find.hpp"
#include "ostrel_tui/recovery/panes.hpp"

namespace ostrel_tui::frame {

namespace {

namespace i18n = ostrel_core::i18n;
using draw::Frame;
using draw::Kept;
using termkit::Rect;
using termkit::Span;
using termkit::Style;

// What the main pane shows of the current tab: the App's state for it, read for this frame.
void main_pane(app::App& app, const views::Model& model, Frame& frame, Rect area) {
    using ostrel_core::workspace::Tab;
    views::MainIn in;
    in.colours = model.colours;
    in.focused = app.focus == views::Focus::Main;
    in.boxed = model.boxed();
    in.readable = model.readable;
    in.tab = model.current_tab();
    in.vault_open = model.vault_open;
    in.known_vaults = model.known_vaults;
    in.recovery_open = app.recovery.has_value();
    if (in.recovery_open) {
        const bool presentable = !app.overlay && !app.quit_kind && app.core.vault.held.empty();
        in.recovery = [&app, presentable](Frame& f, Rect area) {
            recovery::recovery(f, app, area, presentable);
        };
    }
    const auto& ws = app.core.workspace;
    if (in.tab == nullptr || ws.current >= ws.tabs.size()) {
        draw::main(frame, in, area);
        return;
    }
    const ostrel_core::workspace::TabS& cur = ws.tabs[ws.current];
    const Tab& tab = cur.tab;
    const bool text_tab = tab.kind == Tab::Note || tab.kind == Tab::Script;
    in.unreadable = app.unreadable();
    if (text_tab && !in.unreadable) {
        if (auto ed = app.editors.find(cur.id);
            ed != app.editors.end() && ed->second.editing && ed->second.path == tab.path) {
            in.editor = &ed->second;
            // The editor marks a note from its own rows: the note's text is not read (reading it whole
            // at every frame would close the room the core keeps for typing in it).
            in.vault_note = app.core.vault.note(tab.path) != nullptr;
            if (!in.vault_note) in.script_marks = app::editor_script_marks(app, *in.editor);
            in.offer = app::offer_shown(app);
        }
    }
    if (tab.kind == Tab::File) {
        in.file_shown =
            ostrel_core::content::text_lang(tab.path) || ostrel_core::content::is_converted(tab.path);
    }
    const bool boxed = tab.kind == Tab::Graph || tab.kind == Tab::Web || tab.kind == Tab::Base ||
                       (tab.kind == Tab::File && !in.file_shown);
    if (tab.kind == Tab::Base && app.core.vault.folder() != nullptr) {
        in.base = [&app](Frame& f, Rect area) {
            if (const auto shown = app::base_shown_in(app, area.width, area.height))
                base_view(f, *shown, app.theme.colours, area);
        };
    }
    if (boxed && tab.kind != Tab::Graph && tab.kind != Tab::Web) {
        if (const ostrel_core::paths::Path* folder = app.core.vault.folder())
            in.facts = ostrel_core::content::facts(*folder / tab.path);
    }
    if (in.editor == nullptr && !boxed && tab.kind != Tab::Empty && !in.recovery_open) {
        in.page = app.page();
        in.diff_rows = ostrel_tui::app::diff_rows(app, in.page);
        if (auto v = app.views.find(cur.id); v != app.views.end() && v->second.tab == cur.tab) {
            in.top = v->second.top;
            in.selected = v->second.selected;
        }
        if (const views::Find* f = app::find_of(app)) {
            in.find = views::FindShown{{f->field.text, f->field.cursor, f->field.fresh}, nullptr, f->current};
            if (const app::Found* found = reading::find_found(app); found != nullptr && in.page) {
                // Only the hits on the rows that may show are made in full: those from the top row (as
                // the pane may move it up to fill its height) for the area's height.
                const std::size_t n = in.page->rows.size(), h = area.height;
                app::Found::Shown shown = found->shown(std::min(in.top, n > h ? n - h : 0), in.top + h);
                in.find->hits = std::make_shared<const std::vector<read::Hit>>(std::move(shown.hits));
                in.find->count = found->size();
                in.find->first = shown.first;
            }
        }
    }
    draw::main(frame, in, area);
}

}  // namespace

namespace {

std::optional<termkit::Position> draw_app(app::App& app, Frame& frame) {
    app.quit_drawn.reset();
    app.conflict_drawn.reset();
    const views::Model model = frame::model_of(app);
    draw::Painters painters;
    painters.main = [&](Frame& f, Rect area) { main_pane(app, model, f, area); };
    painters.git = [&](Frame& f, Rect area, bool focused) {
        ostrel_tui::app::draw_git(app, f, area, focused);
    };
    const views::Drawn drawn = draw(frame, model, painters);
    app.quit_drawn = drawn.quit_stamp;
    // Words that told of a file gone count once a frame showed them: only then is its name written again.
    if (drawn.message && app.msg && app.msg->path) app.core.vault.gone_seen(*app.msg->path, app.msg->text);
    if (drawn.help) app.help_max = drawn.help_max_scroll;
    if (drawn.changed_on_disk) app.conflict_drawn = ostrel_core::paths::Path(*drawn.changed_on_disk);
    // An overlay the program opened by itself counts as shown only where nothing covers it.
    app.unasked_drawn.reset();
    const bool overlay_shown =
        drawn.overlay && !model.changed_on_disk && model.quit == views::QuitState::None && app.overlay;
    if (overlay_shown) app.unasked_drawn = app.overlay->unasked;
    app.unasked_shown();
    app::boxes_drawn(app, overlay_shown);
    return frame.cursor;
}

}  // namespace

std::optional<termkit::Position> draw(app::App& app, termkit::Buffer& buf) {
    Frame frame{buf, buf.area(), std::nullopt};
    return draw_app(app, frame);
}

std::optional<termkit::Position> draw(app::App& app, termkit::Buffer& cleared, Kept& kept) {
    Frame frame{cleared, cleared.area(), std::nullopt, true, &kept};
    return draw_app(app, frame);
}

}  // namespace ostrel_tui::frame
