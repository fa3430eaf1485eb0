// The one settings value the text machinery reads: the language of the user interface. The settings
// store calls `apply_language` when the settings are loaded and whenever the preference changes.
#pragma once

#include <cstdint>

#include "ostrel_core/i18n/tr.hpp"

namespace ostrel_core::settings {

enum class Language : std::uint8_t { English, German };

// Sets the language flag of `i18n::tr`: German exactly when the chosen language is not English.
inline void apply_language(Language language) {
    i18n::set_lang(language == Language::English ? 0 : 1);
}

}  // namespace ostrel_core::settings
