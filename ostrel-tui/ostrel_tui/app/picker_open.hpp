// Opening a picker: every picker of the shell opens here, with an empty query on its first row, or the
// message line says why it cannot open now.
#pragma once

#include "ostrel_tui/pick/kind.hpp"

namespace ostrel_tui::app {

class App;

// Whether a picker of the kind may open now.
bool can_open(const App& app, const pick::PKind& kind);

// Opens a picker of the kind (empty query, first row), or says why it cannot open.
void open_picker(App& app, const pick::PKind& kind);

}  // namespace ostrel_tui::app
