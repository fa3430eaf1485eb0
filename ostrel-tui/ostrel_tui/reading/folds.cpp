/*
 * Turns a place on the screen into a line of the note, and that into a change of the note's list
 * in `app.folds`. Folding at one place maps a page row to a line through `line_rows`, then either
 * takes that line off the list or adds the line whose fold holds it; folding the whole note
 * replaces the list. After folds are added the view's top row is clamped, since the page may then
 * have fewer rows.
 */
#include "ostrel_tui/reading/folds.hpp"

#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/section.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/bridge.hpp"
#include "ostrel_tui/app/page_view.hpp"

namespace ostrel_tui::reading {

using app::View;
using views::Focus;

namespace folds_cpp {

using ostrel_core::workspace::Tab;
using ostrel_core::workspace::TabS;

const TabS* note_tab(const App& app) {
    const auto& ws = app.core.workspace;
    if (ws.current >= ws.tabs.size() || ws.tabs[ws.current].tab.kind != Tab::Note) return nullptr;
    return &ws.tabs[ws.current];
}

std::string_view after_blanks(std::string_view s) {
    const std::size_t at = s.find_first_not_of(" \t");
    return at == std::string_view::npos ? std::string_view{} : s.substr(at);
}

// A callout's head line: ">", blanks, then "[!".
bool callout_head(std::string_view line) {
    line = after_blanks(line);
    return line.starts_with('>') && after_blanks(line.substr(1)).starts_with("[!");
}

bool quoted(std::string_view line) {
    return after_blanks(line).starts_with('>');
}

// The line whose fold holds `line`: the nearest one at or above it whose fold hides a line and reaches
// past `line` (or is `line` itself); none when no fold holds it.
std::optional<std::size_t> holder(std::span<const std::string_view> lines, std::size_t line) {
    if (lines.empty()) return std::nullopt;
    const auto holds = [&](std::size_t i) {
        const std::size_t end = ostrel_core::md::fold_end(lines, i);
        return end > i + 1 && (i == line || line < end);
    };
    for (std::size_t i = std::min(line, lines.size() - 1); i >= 1; --i) {
        if (holds(i)) return i;
    }
    if (holds(0)) return 0;
    return std::nullopt;
}

// The view's top row kept within the page as folding changed it.
void clamp_top(App& app) {
    const std::shared_ptr<const read::Page> page = app.page();
    if (!page) return;
    const std::size_t h = app::visible_rows(app);
    View& v = view_mut(app);
    // With 30 rows visible, a page cut from 100 rows to 40 brings a top row of 60 down to 10; a
    // page shorter than the screen starts at 0.
    v.top = std::min(v.top, page->rows.size() > h ? page->rows.size() - h : 0);
}

}  // namespace folds_cpp

void fold_here(App& app) {
    using namespace folds_cpp;
    const TabS* cur = note_tab(app);
    if (cur == nullptr) return;
    const std::shared_ptr<const read::Page> page = app.page();
    if (!page) return;
    const Path path = cur->tab.path;
    const View v = view(app);
    const std::size_t h = app::visible_rows(app);
    std::size_t row = v.top;
    if (v.selected && *v.selected < page->links.size()) {
        const std::size_t at = page->links[*v.selected].row;
        if (at >= v.top && at < v.top + h) row = at;
    }
    std::size_t line = page->line_rows.empty() ? 0 : page->line_rows.front().line;
    // The last entry at or above the row gives the line, which relies on `line_rows` being in row
    // order: with entries for rows 0, 3 and 8, row 5 takes the one for row 3.
    for (const read::LineRow& lr : page->line_rows) {
        if (lr.row > row) break;
        line = lr.line;
    }
    const ostrel_core::note::Note* note = app.core.vault.note(path);
    if (note == nullptr) return;
    const std::vector<std::string_view> lines = ostrel_core::text::split_lines(note->text());
    std::vector<std::size_t>& folded = app.folds[path];
    if (const auto it = std::ranges::find(folded, line); it != folded.end()) {
        folded.erase(it);
        return;
    }
    std::optional<std::size_t> fold;
    // A callout head with a quoted line under it folds itself without asking `fold_end`; a head
    // with none goes through `holder` like other lines and may fold something above it.
    if (line < lines.size() && callout_head(lines[line]) && line + 1 < lines.size() &&
        quoted(lines[line + 1])) {
        fold = line;
    } else {
        fold = holder(lines, line);
    }
    if (!fold) {
        app.note(ostrel_core::i18n::tr("Nothing to fold here."));
        return;
    }
    folded.push_back(*fold);
    clamp_top(app);
}

void fold_all(App& app, FoldAll how) {
    using namespace folds_cpp;
    const TabS* cur = note_tab(app);
    if (cur == nullptr) return;
    const Path path = cur->tab.path;
    const ostrel_core::note::Note* note = app.core.vault.note(path);
    if (note == nullptr) return;
    const auto all = [&] {
        const std::vector<std::string_view> lines = ostrel_core::text::split_lines(note->text());
        return ostrel_core::md::foldable(lines);
    };
    std::vector<std::size_t> folded;
    switch (how) {
        case FoldAll::Fold:
            folded = all();
            break;
        case FoldAll::Unfold:
            break;
        case FoldAll::Toggle: {
            const auto it = app.folds.find(path);
            // A missing entry and an empty list (left when the last folded line is unfolded) both
            // count as nothing folded. Otherwise `folded` stays empty, so a single folded line is
            // enough for the toggle to unfold the note.
            if (it == app.folds.end() || it->second.empty()) folded = all();
            break;
        }
    }
    app.folds[path] = std::move(folded);
    clamp_top(app);
}

}  // namespace ostrel_tui::reading
