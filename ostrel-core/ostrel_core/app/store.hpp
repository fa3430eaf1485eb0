// The settings store as the core's start uses it: where settings.json lives, reading it at start. The core
// is handed a `StoreSource` that adopts the older settings folder and opens the store (none when there is no
// settings folder); until the real store is in place the source gives a store that loads the defaults and
// writes nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ostrel_core/settings/settings.hpp"

namespace ostrel_core::app {

// The settings read at start, and the warning about the settings file to show (none when all was well).
struct Loaded {
    settings::Settings settings;
    std::optional<std::string> warning;
};

class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // Reads the settings file; never fails (what cannot be read keeps its default and is warned about).
    virtual Loaded load() = 0;
};

struct StoreSource {
    // Copies the older settings folder's file into the settings folder when the latter has none.
    std::function<void()> adopt_old_name;
    // The store of the settings folder; none when there is no settings folder.
    std::function<std::unique_ptr<SettingsStore>()> open;
};

// Loads the defaults and writes nothing.
class DefaultsStore final : public SettingsStore {
  public:
    Loaded load() override { return {}; }
};

// A source whose store is a `DefaultsStore`.
StoreSource defaults_source();

}  // namespace ostrel_core::app
