// The address the key kept in settings.json was typed for, kept beside it as "agent_key_url": the address
// and its key are one setting, so a key is never taken for another address (a hand edit of the base URL,
// or another app's). Files of earlier builds have none: their key is the key of the address they hold.
#pragma once

#include <string>
#include <string_view>

#include "ostrel_core/settings/settings.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent::config {

inline constexpr std::string_view kKeyUrl = "agent_key_url";

// The address (trimmed) the settings' key was typed for; empty when the settings do not say.
inline std::string key_url(const ostrel_core::settings::Settings& settings) {
    const auto it = settings.rest->find(std::string(kKeyUrl));
    if (it == settings.rest->end() || !it->second.is_string()) return {};
    return std::string(ostrel_core::text::trim(it->second.get_ref<const std::string&>()));
}

// Notes the address the settings' key was typed for; empty: none (the key goes, or is none).
inline void set_key_url(ostrel_core::settings::Settings& settings, std::string_view base_url) {
    const std::string_view url = ostrel_core::text::trim(base_url);
    if (url.empty())
        settings.rest->erase(std::string(kKeyUrl));
    else
        (*settings.rest)[std::string(kKeyUrl)] = std::string(url);
}

}  // namespace ostrel_agent::config
