// Folding a note's reading page: at the selection (the heading, list item or callout that holds the line
// shown there; again on a folded line unfolds it) and the whole note at once. Folds belong to the note,
// kept in the App's `folds` as the folded lines in the order they were folded; the page builder hides what
// they fold. Neither changes the note.
#pragma once

#include <cstdint>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/pick/act.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::reading {

using app::App;
using ostrel_core::paths::Path;

// Folds or unfolds at the selected item of the page when it is on screen, else at the top row; "Nothing
// to fold here." where no fold holds that line. Nothing on a tab that is no note or has no page.
void fold_here(App& app);

// How `fold_all` folds: as the action FoldAll chose.
using FoldAll = pick::Folding;

// Folds every foldable line of the current note, unfolds them all, or (Toggle) unfolds them all when any
// is folded and folds them all otherwise. Nothing on a tab that shows no note of the vault.
void fold_all(App& app, FoldAll how);

}  // namespace ostrel_tui::reading
