// A large settings record for the settings benches: about 200 KB of settings.json (100 vaults with sessions
// and own preferences, 50 layouts, 200 recent files, 520 bookmarks, unknown keys).
#pragma once

#include "ostrel_core/settings/settings.hpp"

namespace bench {

ostrel_core::settings::Settings settings_sample();

}  // namespace bench
