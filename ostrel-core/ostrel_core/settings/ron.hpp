// A reader of the one RON shape the older settings file "app.ron" has: a single map from strings to strings.
// It knows RON's comments (`//`, nested `/* */`), its `#![enable(...)]` header, trailing commas, escapes
// (`\" \\ \/ \' \b \f \n \r \t \0 \xNN \uXXXX \u{…}`) and raw strings (`r"…"`, `r#"…"#`). Anything else —
// a value that is no string, broken text, a second value — gives none; nothing nests, so nothing recurses.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::settings {

using LegacyMap = std::map<std::string, std::string>;

// The map of a RON text (a later key replaces an earlier equal one); none for anything else.
std::optional<LegacyMap> read_ron_map(std::string_view text);

}  // namespace ostrel_core::settings
