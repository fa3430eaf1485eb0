// The agent's operations that the terminal's agent panel calls through `ostrel_core::agent::Panel`: a chat
// input read as a command, what is always allowed, saving the endpoint and taking one from opencode, and
// the base URLs the key may go to unencrypted.
#include <algorithm>
#include <type_traits>
#include <utility>

#include "ostrel_agent/agent.hpp"
#include "ostrel_agent/message/message.hpp"
#include "ostrel_agent/setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace panel_ops {

using ostrel_core::agent::Saved;
using ostrel_core::agent::Slash;

// The panel's form of a chat command.
Slash slash_of(message::Slash&& read) {
    return std::visit(
        [](auto&& s) -> Slash {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, message::New>) return {Slash::Is::New, {}};
            if constexpr (std::is_same_v<T, message::Save>) return {Slash::Is::Save, {}};
            if constexpr (std::is_same_v<T, message::Compact>) return {Slash::Is::Compact, {}};
            if constexpr (std::is_same_v<T, message::Retry>) return {Slash::Is::Retry, {}};
            if constexpr (std::is_same_v<T, message::Model>) return {Slash::Is::Model, std::move(s.name)};
            if constexpr (std::is_same_v<T, message::Reply>) return {Slash::Is::Reply, std::move(s.text)};
            if constexpr (std::is_same_v<T, message::Send>) return {Slash::Is::Send, std::move(s.text)};
            return {};
        },
        std::move(read));
}

// Whether the key would now go unencrypted where the settings do not allow it.
Saved asks(const config::Endpoint& endpoint, const Secret& key, const ostrel_core::app::Core& core) {
    // Only whether there is a key counts: the key itself is not copied into a plain string.
    const std::string some_key = key.empty() ? std::string() : std::string("key");
    const bool clear =
        provider::key_in_the_clear(endpoint.base_url, some_key, core.settings.agent_plain_http).has_value();
    return clear ? Saved::AskPlainHttp : Saved::Done;
}

}  // namespace panel_ops

ostrel_core::agent::Slash Agent::slash(const ostrel_core::app::Core& core, std::string_view text) const {
    return panel_ops::slash_of(message::slash(core.vault, text));
}

ostrel_core::errors::Status Agent::set_always(ostrel_core::app::Core& core, ostrel_core::agent::Change change,
                                              bool on) {
    const auto* folder = core.vault.folder();
    allowed.at(folder ? std::optional(*folder) : std::nullopt);
    auto done = allowed.set_always(change, on);
    refresh();
    return done;
}

ostrel_core::agent::Saved Agent::save_settings(ostrel_core::app::Core& core, config::Endpoint endpoint,
                                               std::optional<Secret> key) {
    // The key that goes with the endpoint from now on: the new one once the store took it, else the one held.
    const ostrel_core::agent::Saved saved = panel_ops::asks(endpoint, key ? *key : key_, core);
    ostrel_agent::save_settings(core, this, std::move(endpoint), std::move(key),
                                key_place ? *key_place : system_key_place());
    refresh();
    return saved;
}

ostrel_core::errors::Result<ostrel_core::agent::Taken> Agent::take_import(ostrel_core::app::Core& core,
                                                                          std::string_view provider,
                                                                          std::string_view model) {
    namespace i18n = ostrel_core::i18n;
    opencode::Found found = imported.fresh();
    if (!found) return std::unexpected(std::move(found.error()));
    const auto it = std::ranges::find_if(*found, [&](const opencode::Imported& e) {
        return e.provider == provider && e.endpoint.model == model;
    });
    if (it == found->end()) return ostrel_core::agent::Taken{};
    ostrel_core::agent::Taken taken;
    if (it->key.empty()) {
        // A key goes only to the endpoint it was given for: the one held so far leaves with its endpoint,
        // here and in the store, whatever the store makes of the removal.
        taken.no_key = it->key_refused.empty()
                           ? std::string(i18n::tr("No API key came with it: type the key in the settings "
                                                  "(Agent: API key)."))
                           : i18n::fill(i18n::tr("Its API key was not taken: opencode names it by the "
                                                 "environment variable “{}”, and a key is taken only from "
                                                 "one whose name ends in _KEY or _TOKEN. Type the key in "
                                                 "the settings (Agent: API key)."),
                                        {i18n::visible(it->key_refused)});
        configure(endpoint_, Secret());
    }
    // An empty key removes the one kept before.
    taken.saved = save_settings(core, std::move(it->endpoint), std::move(it->key));
    return taken;
}

void Agent::allow_plain_http(ostrel_core::app::Core& core, std::string_view base_url) {
    const std::string base(ostrel_core::text::trim(base_url));
    std::vector<std::string>& allowed_urls = core.settings.agent_plain_http;
    if (!base.empty() && std::ranges::find(allowed_urls, base) == allowed_urls.end())
        allowed_urls.push_back(base);
    turn_options.plain_http = allowed_urls;
}

}  // namespace ostrel_agent
