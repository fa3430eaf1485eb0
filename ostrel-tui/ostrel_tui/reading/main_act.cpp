/*
 * Turns one action into a new top row and selection for the current tab's reading page. The tab's
 * stored state is copied, the action works on the copies, and the end of the function limits the
 * row and writes both back. Actions that end early, such as a refusal with a message, leave the
 * stored state as it is. Opening takes another path: the selected link's target becomes a command,
 * a message or a property edit.
 */
#include "ostrel_tui/reading/main_act.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/section.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/command.hpp"
#include "ostrel_tui/app/page_view.hpp"
#include "ostrel_tui/app/prop_edit.hpp"
#include "ostrel_tui/pick/act.hpp"

namespace ostrel_tui::reading {

using app::App;
using app::View;

namespace main_act_cpp {

namespace i18n = ostrel_core::i18n;
using A = pick::Act::Kind;
using ostrel_core::command::Command;

// Whether the row lies on screen when the page shows `visible` rows from `top`.
bool on_screen(std::size_t row, std::size_t top, std::size_t visible) {
    return row >= top && row < top + visible;
}

// Subtraction that stops at 0, since rows are unsigned: less(3, 5) is 0, where 3 - 5 would wrap to
// a huge row.
std::size_t less(std::size_t a, std::size_t b) {
    return a > b ? a - b : 0;
}

void follow(App& app, const read::Target& target) {
    const std::optional<ostrel_core::paths::Path> file = app.core.workspace.current_file();
    if (const auto* f = std::get_if<read::target::File>(&target)) {
        app::run_command(app, Command{Command::Open{f->path, false}});
    } else if (const auto* h = std::get_if<read::target::Heading>(&target)) {
        const ostrel_core::paths::Path note_path(h->note);
        // The heading is looked up in the note's present text, so the command gets the line where
        // the section starts now. Without the note or the section, the note is opened with no line
        // given.
        if (const ostrel_core::note::Note* note = app.core.vault.note(note_path)) {
            const std::vector<std::string_view> lines = ostrel_core::text::split_lines(note->text());
            if (const auto range = ostrel_core::md::section(lines, h->heading)) {
                app::run_command(app, Command{Command::OpenAt{note_path, range->first, false}});
                return;
            }
        }
        app::run_command(app, Command{Command::Open{note_path, false}});
    } else if (const auto* l = std::get_if<read::target::Follow>(&target)) {
        app::run_command(app, Command{Command::OpenLink{l->link}});
    } else if (const auto* w = std::get_if<read::target::Web>(&target)) {
        app.note(std::string(i18n::tr("Web link:")) + " " + w->url);
    } else if (const auto* t = std::get_if<read::target::Task>(&target)) {
        if (file && !app.unreadable()) app::run_command(app, Command{Command::ToggleTask{*file, t->line}});
    } else if (const auto* p = std::get_if<read::target::Property>(&target)) {
        if (file) app::edit_prop(app, *file, p->key);
    }
}

}  // namespace main_act_cpp

void main_act(App& app, const pick::Act& act) {
    using namespace main_act_cpp;
    const std::shared_ptr<const read::Page> page = app.page();
    const ostrel_core::workspace::TabS* cur = app::current_tab(app);
    if (!page || cur == nullptr) return;
    const std::size_t visible = app::visible_rows(app);
    // The last top row that still fills the screen: 100 rows with 30 visible give 70, and a page
    // shorter than the screen gives 0.
    const std::size_t max_top = less(page->rows.size(), visible);
    View& view = app::tab_view(app, *cur);
    std::size_t top = view.top;
    std::optional<std::size_t> sel = view.selected;
    const auto& links = page->links;
    // A stored index may lie beyond this page's links; it then counts as no selection, so that
    // `links[*sel]` below stays in range.
    if (sel && *sel >= links.size()) sel.reset();
    switch (act.kind) {
        case A::Up:
            top = less(top, 1);
            break;
        case A::Down:
            // Moves down are not limited here; the clamp before the write at the end stops them at
            // `max_top`.
            top += 1;
            break;
        case A::HalfUp:
            top = less(top, visible / 2);
            break;
        case A::HalfDown:
            top += visible / 2;
            break;
        case A::PageUp:
            // With 30 visible rows a page is 29, so one row of the old screen stays in view; with
            // 1 visible row the step is still 1.
            top = less(top, std::max<std::size_t>(visible - 1, 1));
            break;
        case A::PageDown:
            top += std::max<std::size_t>(visible - 1, 1);
            break;
        case A::First:
            top = 0;
            break;
        case A::Last:
            top = max_top;
            break;
        case A::NextLink:
        case A::PrevLink: {
            if (links.empty()) {
                app.note(i18n::tr("No links or tasks in this note."));
                return;
            }
            const std::size_t n = links.size();
            const bool next = act.kind == A::NextLink;
            if (sel) {
                // Goes round at both ends. `n` is added before 1 is taken away because the index
                // is unsigned: from 0 with 5 links, (0 + 5 - 1) % 5 is 4.
                sel = next ? (*sel + 1) % n : (*sel + n - 1) % n;
            } else if (next) {
                // With nothing selected the move starts from the screen: the first link at or
                // below the top row, or link 0 when they all lie above it.
                const auto it =
                    std::ranges::find_if(links, [&](const read::Link& l) { return l.row >= top; });
                sel = it == links.end() ? 0 : static_cast<std::size_t>(it - links.begin());
            } else {
                // Backwards it is the last link above the screen's bottom edge. The distance from
                // a reverse iterator to `rend` is the index plus 1, so a match at index 2 gives 3
                // - 1.
                const auto it = std::ranges::find_if(
                    links.rbegin(), links.rend(), [&](const read::Link& l) { return l.row < top + visible; });
                sel = it == links.rend() ? n - 1 : static_cast<std::size_t>(links.rend() - it) - 1;
            }
            const std::size_t row = links[*sel].row;
            // A link already on screen does not scroll the page. Otherwise it lands a third of the
            // way down: row 50 with 30 visible rows gives top 40.
            if (!on_screen(row, top, visible)) top = less(row, visible / 3);
            break;
        }
        case A::ScrollTo: {
            if (!sel) {
                app.note(i18n::tr("Move to a link or a task first (n, N)."));
                return;
            }
            const std::size_t row = links[*sel].row;
            const pick::Place place = act.as<pick::Place>();
            // Row 50 with 30 visible rows gives top 50, 35 or 21, which puts it on the first, the
            // middle or the last visible row.
            top = place == pick::Place::Top      ? row
                  : place == pick::Place::Middle ? less(row, visible / 2)
                                                 : less(row, visible - 1);
            break;
        }
        case A::Open:
            if (!sel) {
                app.note(i18n::tr("Move to a link or a task first (n, N)."));
                return;
            }
            // `view` is not touched after this, as the command may open another file and the
            // reference was taken before it ran.
            follow(app, links[*sel].target);
            return;
        default:
            return;
    }
    view.top = std::min(top, max_top);
    // Follows from the limited row, so a page that fits on the screen counts as at its end even at
    // row 0.
    view.at_end = view.top >= max_top;
    view.selected = sel;
}

}  // namespace ostrel_tui::reading
