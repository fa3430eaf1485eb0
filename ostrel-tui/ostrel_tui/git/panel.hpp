// The right sidebar's Git view (the repository's status lines and the changed files in groups) and
// History view (the commits that touched the file shown, its uncommitted changes first), drawn from plain
// data one row per screen row. Selection and scrolling belong to the App; these only draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ostrel_core/git/state.hpp"
#include "ostrel_core/git/summary.hpp"
#include "ostrel_tui/draw/frame.hpp"
#include "ostrel_tui/git/history.hpp"
#include "termkit/rect.hpp"
#include "termkit/style.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::git {

// The Git view's lines above the change list (already wrapped, the empty row before the list included),
// the number of rows of the view and the first row shown.
struct GitLines {
    std::vector<ostrel_core::git::StatusLine> lines;
    std::size_t total = 0;
    std::size_t first = 0;
};

// The style of a status line in the sidebar: the branch bold, information dim, a warning bold in magenta.
termkit::Style tone_style(ostrel_core::git::Tone tone, bool colours);
// The colour of a change kind, as a style.
termkit::Style kind_style(std::uint8_t kind, bool colours);

// A changed file's row of width w: its letter and name in the kind's colour, its folder right-aligned.
termkit::Line file_row(const ostrel_core::git::Changes::Entry& entry, std::size_t w, bool colours);

// The History view; `selected` is the App's selection, clamped here to the last entry.
void draw_history(draw::Frame& frame, const History& history, std::size_t selected, bool colours,
                  bool focused, termkit::Rect area);

// The Git view from its lines and the change list (none when the state describes no repository);
// `selected` indexes the changed files in display order, clamped here to the last one.
void draw_changes(draw::Frame& frame, const GitLines& lines, const ostrel_core::git::Changes* changes,
                  std::size_t selected, bool colours, bool focused, termkit::Rect area);

}  // namespace ostrel_tui::git
