#include "ostrel_agent/setup.hpp"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>
#include <thread>

#include "ostrel_agent/config/key_url.hpp"
#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_core/secrets/system.hpp"
#include "ostrel_core/settings/store.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace {

namespace secrets = ostrel_core::secrets;
using ostrel_core::text::trim;

// Linux keeps 15 bytes of a thread's name.
constexpr const char* kKeyThread = "ostrel-ag-key";

// The key's threads take their turns at the store, and each knows whether a later key was given meanwhile:
// a reading that starts after a key was saved moves no older plain key over it, and of two saves the
// later one is the one the store keeps.
std::mutex& store_turn() {
    static std::mutex m;
    return m;
}
std::atomic<std::uint64_t>& last_given() {
    static std::atomic<std::uint64_t> n{0};
    return n;
}

// Whether settings.json, as it is on disk now, says that the key the password store holds was replaced (by
// another app, while the store could not take the new one). A file that cannot be read says nothing.
bool says_replaced(const ostrel_core::paths::Path& file) {
    auto bytes = ostrel_core::settings::read_bytes(file);
    if (!bytes) return false;
    const nlohmann::json read = nlohmann::json::parse(*bytes, nullptr, false);
    if (!read.is_object()) return false;
    const auto it = read.find("agent_key_replaced");
    return it != read.end() && it->is_boolean() && it->get<bool>();
}

// settings.json as it is on disk now, read as settings; none when it cannot be read.
std::optional<ostrel_core::settings::Settings> settings_on_disk(const ostrel_core::paths::Path& file) {
    auto bytes = ostrel_core::settings::read_bytes(file);
    if (!bytes) return std::nullopt;
    auto read = ostrel_core::settings::read_text(*bytes);
    if (!read) return std::nullopt;
    return std::move(read->settings);
}

// The agent's address/key pair of `from` put into `to`.
void take_pair(ostrel_core::settings::Settings& to, const ostrel_core::settings::Settings& from) {
    *to.agent = *from.agent;
    to.agent_key = from.agent_key;
    config::set_key_url(to, config::key_url(from));
}

}  // namespace

KeyPlace system_key_place() {
    KeyPlace place;
    place.store = [] { return secrets::store(); };
    place.spawn = [](std::move_only_function<void()> work) {
        try {
            std::thread([work = std::move(work)]() mutable {
                pthread_setname_np(pthread_self(), kKeyThread);
                std::move_only_function<void()> mine = std::move(work);
                mine();
            }).detach();
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    };
    return place;
}

void install(ostrel_core::app::Core& core) {
    core.agent = std::make_unique<Agent>();
}

namespace {

// The key the settings keep for the endpoint at `base_url`: the one typed for that address. One an earlier
// build kept, without its address, is taken as the key of the address the settings hold, and marked so.
Secret plain_key_for(ostrel_core::settings::Settings& settings, std::string_view base_url) {
    if (settings.agent_key.empty()) return Secret();
    if (config::key_url(settings).empty()) {
        const config::Endpoint held = config::read(*settings.agent).value_or(config::Endpoint{});
        config::set_key_url(settings, held.base_url);
    }
    if (config::key_url(settings) != trim(base_url)) return Secret();
    return settings.agent_key;
}

// Starts reading the key kept for the endpoint at `base_url` on the key's thread: the agent is getting ready
// until it is there. `plain` is a key the settings hold for that address; `replaced`: the settings say the
// key the store holds for it was replaced while the store could not take the new one.
void start_key_reading(ostrel_core::app::Core& core, Agent& a, std::string base_url, Secret plain,
                       bool replaced, const KeyPlace& place) {
    auto [sender, receiver] = http::channel<KeyLoaded>();
    const std::uint64_t given = last_given().load();
    auto work = [store = place.store(), plain = std::move(plain), sender = std::move(sender),
                 wake = core.wake, given, replaced, base_url = std::move(base_url)]() mutable {
        {
            std::lock_guard turn(store_turn());
            const std::string name = secrets::agent_key_for(base_url);
            // A key saved since set-up began is newer than any plain one: it is neither moved nor used.
            std::optional<std::string_view> older;
            if (!plain.empty() && given == last_given().load()) older = plain.view();
            // The key the store holds was replaced by one typed while the store could not keep it: it goes
            // first, and while it cannot go the store is not read, so that it is never sent again.
            ostrel_core::errors::Status gone;
            // So goes a key an earlier build kept without an address: it is this address' key.
            if (replaced && given == last_given().load()) {
                gone = secrets::forget(*store, name);
                if (gone) gone = secrets::forget(*store, secrets::kAgentKey);
            }
            // A key an earlier build kept without an address is this address' key.
            if (gone) (void)secrets::read_agent_key(*store, base_url);
            KeyLoaded loaded{
                gone ? secrets::load(*store, name, older, false)
                     : ostrel_core::errors::Result<secrets::Loaded>(std::unexpected(gone.error()))};
            loaded.replaced_gone = replaced && gone && given == last_given().load();
            loaded.base_url = base_url;
            const bool no_store =
                !loaded.got && loaded.got.error().kind() == ostrel_core::errors::ErrorKind::Unavailable;
            if (!loaded.got && (no_store || older)) {
                // No password store on this system: the key a fallback kept in the settings keeps working.
                // A store that runs but cannot give a key (locked, no keyring) leaves the one written into
                // the settings the key to use.
                secrets::Loaded kept;
                if (older) kept.secret = plain;
                kept.move_failed = true;
                loaded = KeyLoaded{std::move(kept), !no_store, loaded.replaced_gone, base_url};
            }
            sender.send(std::move(loaded));
        }
        // The channel first: the wake-up must find the result.
        { auto done = std::move(sender); }
        plain.wipe();
        if (wake) wake();
    };
    a.key_state = KeyReading{};
    if (place.spawn(std::move(work))) {
        a.key_reader = std::move(receiver);
    } else {
        a.key_reader.reset();
    }
}

// The endpoint moved to another address without a key typed for it: the key kept for that address is read
// (none is sent meanwhile); the key of the address before never goes to it.
void move_to(ostrel_core::app::Core& core, Agent& a, config::Endpoint endpoint, const KeyPlace& place) {
    std::string base_url = endpoint.base_url;
    a.configure(std::move(endpoint), Secret());
    a.key_saver.reset();
    a.key_state_before.reset();
    a.moved_to_store = true;
    start_key_reading(core, a, base_url, plain_key_for(core.settings, base_url), false, place);
    a.refresh();
}

}  // namespace

void setup(ostrel_core::app::Core& core, const KeyPlace& place) {
    config::Endpoint endpoint = config::read(*core.settings.agent).value_or(config::Endpoint{});
    Secret plain = plain_key_for(core.settings, endpoint.base_url);
    const bool replaced = core.settings.agent_key_replaced;
    Agent* a = agent_mut(core);
    if (a == nullptr) return;
    std::string base_url = endpoint.base_url;
    a->configure(std::move(endpoint), Secret());
    a->turn_options.plain_http = core.settings.agent_plain_http;
    if (a->turn_options.key) {
        std::function<bool()> replaced_now;
        if (core.store) {
            const ostrel_core::paths::Path file = core.store->dir / ostrel_core::settings::kSettingsName;
            replaced_now = [file] { return says_replaced(file); };
            a->turn_options.key->follow_pair([file]() -> std::optional<ostrel_core::settings::AgentPair> {
                auto bytes = ostrel_core::settings::read_bytes(file);
                if (!bytes) return std::nullopt;
                const auto read = ostrel_core::settings::parse_object(*bytes);
                if (!read) return std::nullopt;
                return ostrel_core::settings::agent_pair(*read);
            });
        }
        a->turn_options.key->reach(place.store, std::move(replaced_now));
    }
    a->reopen = true;
    start_key_reading(core, *a, std::move(base_url), std::move(plain), replaced, place);
    a->refresh();
}

void save_settings(ostrel_core::app::Core& core, config::Endpoint endpoint, std::optional<Secret> key,
                   const KeyPlace& place) {
    save_settings(core, agent_mut(core), std::move(endpoint), std::move(key), place);
}

void save_settings(ostrel_core::app::Core& core, Agent* a, config::Endpoint endpoint,
                   std::optional<Secret> key, const KeyPlace& place) {
    *core.settings.agent = nlohmann::json::parse(config::write(endpoint).dump());
    // The endpoint and the key given with it go to the agent together: no request in between sends the
    // key held before to the new endpoint.
    std::optional<Secret> given = key ? std::optional<Secret>(Secret(*key)) : std::nullopt;
    if (key) {
        const bool empty = key->empty();
        const std::uint64_t given = ++last_given();
        auto [sender, receiver] = http::channel<KeySaved>();
        // Kept with the address it was typed for.
        auto work = [store = place.store(), key = std::move(*key), sender = std::move(sender),
                     wake = core.wake, given, base_url = endpoint.base_url]() mutable {
            {
                std::lock_guard turn(store_turn());
                if (given == last_given().load()) {
                    auto kept = secrets::save(*store, secrets::agent_key_for(base_url), key.view(), true);
                    sender.send(KeySaved{std::move(key), std::move(kept), base_url});
                }
            }
            { auto done = std::move(sender); }
            key.wipe();
            if (wake) wake();
        };
        // A thread that could not start drops the sending end: the pump finds the channel closed and says so.
        (void)place.spawn(std::move(work));
        if (a != nullptr) {
            // The new key wins over whatever the store still gives for the old one.
            a->key_reader.reset();
            a->moved_to_store = false;
            a->key_saver = std::move(receiver);
            // Known from now on, where the store keeps it (or the settings, on a system without one).
            if (!a->key_state_before) a->key_state_before = a->key_state;
            const secrets::Place place_now = secrets::place();
            a->key_state = KeyKnown{!empty, !empty && place_now == secrets::Place::Settings,
                                    !empty && place_now == secrets::Place::Refused};
        }
    }
    if (a == nullptr) return;
    const bool moved = trim(endpoint.base_url) != trim(a->endpoint().base_url);
    // The user set this app's address/key pair: another app that sets its own later wins the file. The pair
    // claimed before is this app's own no more: the file may hold the new one before it is claimed.
    if (given || moved) {
        a->own_pair = true;
        a->claimed.reset();
        if (a->turn_options.key) a->turn_options.key->claim(std::nullopt);
    }
    if (given) {
        a->configure(std::move(endpoint), std::move(*given));
        return;
    }
    if (moved) {
        // A key the settings keep stays the key of the address it was typed for.
        if (!core.settings.agent_key.empty() && config::key_url(core.settings).empty())
            config::set_key_url(core.settings, a->endpoint().base_url);
        move_to(core, *a, std::move(endpoint), place);
        return;
    }
    a->configure(std::move(endpoint), Secret(a->key()));
}

void Agent::take_in_pair(ostrel_core::app::Core& core) {
    if (!turn_options.key) return;
    turn::LiveKey& live = *turn_options.key;
    if (live.left()) {
        // Another app set its pair over this app's: the file's pair, the newer, is this app's from now on, as
        // though it had been read at the start; the requests made for the pair before were not sent, and
        // said why.
        own_pair = false;
        claimed.reset();
        live.claim(std::nullopt);
        if (!core.store) return;
        const auto held = settings_on_disk(core.store->dir / ostrel_core::settings::kSettingsName);
        if (!held) return;
        take_pair(core.settings, *held);
        // Taken as read: this app's next write leaves the pair as the file holds it.
        if (core.store->base) {
            if (auto base = ostrel_core::settings::read_text(*core.store->base)) {
                take_pair(base->settings, *held);
                core.store->base = base->settings.to_json();
            }
        }
        move_to(core, *this, config::read(*core.settings.agent).value_or(config::Endpoint{}),
                key_place ? *key_place : system_key_place());
        return;
    }
    // The pair this app set is claimed once settings.json holds it: the key is saved, and the settings
    // written as they are now.
    std::optional<ostrel_core::settings::AgentPair> claim;
    if (own_pair && core.store && core.store->base && !key_saver && !key_reader) {
        ostrel_core::settings::AgentPair mine = ostrel_core::settings::agent_pair(core.settings);
        if (claimed && *claimed == mine) return;
        if (!core.store_due && !core.store_problem) {
            const auto base = ostrel_core::settings::parse_object(*core.store->base);
            if (base && ostrel_core::settings::agent_pair(*base) == mine) claim = std::move(mine);
        }
    }
    if (claim == claimed) return;
    claimed = claim;
    live.claim(std::move(claim));
}

const Agent* agent(const ostrel_core::app::Core& core) {
    return dynamic_cast<const Agent*>(core.agent.get());
}

Agent* agent_mut(ostrel_core::app::Core& core) {
    return dynamic_cast<Agent*>(core.agent.get());
}

}  // namespace ostrel_agent
