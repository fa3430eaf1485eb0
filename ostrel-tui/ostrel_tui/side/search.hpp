// The search view of the left sidebar: the rows of the results for the query line (each note found, then up
// to three of its matching lines and a count of the others), and its acts while the query is typed and
// while the results have the focus.
#pragma once

#include <optional>
#include <vector>

#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/side/side.hpp"

namespace ostrel_tui::side {

// The rows for the search field's text lower-cased: a tip for an empty query, else a heading with the
// number of notes found and the notes in the vault's order. With `after`, the rows end that many rows below
// the selected result: a list drawn no taller than `after` − 1 rows shows the same (every row takes at
// least one line, and the list scrolls to the selected row), and a vault where every note matches does not
// cost a row per matching line for every frame.
std::vector<SideRow> search_rows(const App& app, std::optional<std::size_t> after = std::nullopt);

// The destination of the n-th row (from 0) of `search_rows` with a destination, without building the
// rows (`app::search_targets` counts them).
std::optional<Go> search_go(const App& app, std::size_t n);

// While the query is typed, Down and Open move to the first result; on the results, movements and taking
// the selected result.
void search_act(App& app, const pick::Act& act);

}  // namespace ostrel_tui::side
