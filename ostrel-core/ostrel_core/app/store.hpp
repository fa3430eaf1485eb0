// Where the core finds the settings store at start. The program's source adopts the older settings folder
// and gives the settings folder of the data folder; tests hand the core a source of their own (a temporary
// settings folder, or settings given without reading a file).
#pragma once

#include <functional>
#include <optional>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/settings/store.hpp"

namespace ostrel_core::app {

struct StoreSource {
    // Copies the older settings folder's "app.ron" into the settings folder when the latter has none.
    std::function<void()> adopt_old_name;
    // The settings folder; none when there is none (the defaults are used and nothing is ever written).
    std::function<std::optional<paths::Path>()> folder;
    // Reads the store once at start; when empty, `Store::load`.
    std::function<settings::Loaded(settings::Store&)> load;
};

// The program's source: the settings folder "Quondel" of the data folder, and the older "Velmar" beside it.
StoreSource system_source();

}  // namespace ostrel_core::app
