// The import of the older settings file "app.ron": a RON map from text keys to text values, turned into
// `Settings` key by key (`Settings::from_legacy`). Neither step fails: what cannot be read keeps its default.
#pragma once

#include <optional>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/settings/ron.hpp"

namespace ostrel_core::settings {

// The map of the file; none when it is missing, unreadable, larger than 64 MB, no UTF-8 text or no RON map
// of texts.
std::optional<LegacyMap> read_legacy(const paths::Path& path);

}  // namespace ostrel_core::settings
