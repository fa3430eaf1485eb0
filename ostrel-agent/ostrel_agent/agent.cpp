#include "ostrel_agent/agent.hpp"

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace {

namespace i18n = ostrel_core::i18n;
using PanelKey = ostrel_core::agent::KeyState;

bool base_set(const config::Endpoint& e) {
    return !ostrel_core::text::trim(e.base_url).empty();
}

}  // namespace

Agent::Agent() {
    refresh();
}

void Agent::pump(ostrel_core::app::Core& core, Instant now, ostrel_core::vault::write::Docs&,
                 ostrel_core::vault::write::Effects& out) {
    const auto* folder = core.vault.folder();
    const std::optional<ostrel_core::paths::Path> vault = folder ? std::optional(*folder) : std::nullopt;
    allowed.at(vault);
    allow::refreshed(allowed, vault, now, allowed_quiet);
    take_in_key(core, out);
    imported.pumped();
    // The sessions of a vault are not kept yet: there is none to reopen.
    reopen = false;
}

void Agent::clear() {
    reopen = true;
}

std::optional<std::string> Agent::keep() {
    return std::nullopt;
}

bool Agent::unkept() const {
    return false;
}

bool Agent::ready() const {
    return set_up() && !key_reader && !std::holds_alternative<Silent>(reach);
}

bool Agent::set_up() const {
    return base_set(endpoint_);
}

std::vector<ostrel_core::agent::Session> Agent::sessions() const {
    return {};
}

std::expected<std::vector<ostrel_core::agent::Imported>, std::string> Agent::imports() const {
    return imported.rows();
}

void Agent::configure(config::Endpoint endpoint, Secret key) {
    if (!(endpoint == endpoint_) || key.view() != key_.view()) {
        reach = Unknown{};
        checking.reset();
        next_check.reset();
    }
    endpoint_ = std::move(endpoint);
    key_ = std::move(key);
    refresh();
}

void Agent::take_in_key(ostrel_core::app::Core& core, ostrel_core::vault::write::Effects& out) {
    using Effect = ostrel_core::vault::write::Effect;
    if (key_reader) {
        auto polled = key_reader->receive_for(std::chrono::nanoseconds(0));
        if (polled.item) {
            KeyLoaded& got = *polled.item;
            if (!got) {
                key_state = KeyFailed{got.error().text()};
            } else {
                if (got->moved) core.settings.agent_key = Secret();
                const bool has = got->secret && !got->secret->empty();
                key_state = KeyKnown{has, has && got->move_failed};
                configure(endpoint_, got->secret ? std::move(*got->secret) : Secret());
            }
            key_reader.reset();
        } else if (polled.closed) {
            key_state = KeyFailed{std::string(i18n::tr("The request could not be started."))};
            key_reader.reset();
        }
    }
    // The agent keeps its key; a reading the save abandoned leaves no key state behind that waits forever.
    auto refused = [&](const std::string& text) {
        out.push_back(Effect::failed(
            std::nullopt, std::string(i18n::tr("The password store could not be asked:")) + " " + text));
        if (key_state && std::holds_alternative<KeyReading>(*key_state) && !key_reader)
            key_state = KeyFailed{text};
    };
    if (key_saver) {
        auto polled = key_saver->receive_for(std::chrono::nanoseconds(0));
        if (polled.item) {
            KeySaved& saved = *polled.item;
            if (!saved.kept) {
                refused(saved.kept.error().text());
            } else {
                // Kept in the store: a plain copy an older version left in the settings goes. No store at
                // all: the settings keep it (owner-only), as the user was told in the key's row.
                core.settings.agent_key = *saved.kept ? saved.key : Secret();
                key_state = KeyKnown{!saved.key.empty(), *saved.kept && !saved.key.empty()};
                configure(endpoint_, std::move(saved.key));
            }
            key_saver.reset();
        } else if (polled.closed) {
            refused(std::string(i18n::tr("The request could not be started.")));
            key_saver.reset();
        }
    }
    refresh();
}

std::optional<std::string> Agent::notice() const {
    if (!base_set(endpoint_))
        return std::string(i18n::tr("The agent is not set up: give it an endpoint in the settings."));
    if (key_reader)
        return std::string(i18n::tr("The agent is getting ready: its key is read from the password store."));
    if (const auto* silent = std::get_if<Silent>(&reach)) {
        return std::string(i18n::tr("The agent is not available: its endpoint does not answer. It is looked "
                                    "for again every few "
                                    "seconds.")) +
               "\n" + silent->text;
    }
    return std::nullopt;
}

void Agent::refresh() {
    view_.endpoint = endpoint_;
    if (view_.always != allowed.always) view_.always = allowed.always;
    view_.key_error.clear();
    if (!key_state) {
        view_.key = PanelKey::NotRead;
    } else if (std::holds_alternative<KeyReading>(*key_state)) {
        view_.key = PanelKey::Reading;
    } else if (const auto* known = std::get_if<KeyKnown>(&*key_state)) {
        view_.key = !known->has_key      ? PanelKey::None
                    : known->in_settings ? PanelKey::InSettings
                                         : PanelKey::InStore;
    } else {
        view_.key = PanelKey::Failed;
        view_.key_error = std::get<KeyFailed>(*key_state).text;
    }
    auto now = notice();
    if (now != view_.notice) {
        view_.notice = std::move(now);
        ++view_.changes;
    }
}

}  // namespace ostrel_agent
