#include "ostrel_agent/agent.hpp"

#include <algorithm>
#include <chrono>
#include <type_traits>

#include "ostrel_agent/config/key_url.hpp"
#include "ostrel_agent/plan/git.hpp"
#include "ostrel_agent/store/keeping.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/script/host.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_agent {

namespace {

namespace i18n = ostrel_core::i18n;
using PanelKey = ostrel_core::agent::KeyState;

bool base_set(const config::Endpoint& e) {
    return !ostrel_core::text::trim(e.base_url).empty();
}

// The panel's form of a transcript item.
ostrel_core::agent::Item shown(const Item& entry) {
    using Shown = ostrel_core::agent::Item;
    return std::visit(
        [](const auto& e) -> Shown {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, item::User>) {
                return Shown{Shown::Kind::User, e.text, Shown::Tool::Done};
            } else if constexpr (std::is_same_v<T, item::Thinking>) {
                return Shown{Shown::Kind::Thinking, e.text, Shown::Tool::Done};
            } else if constexpr (std::is_same_v<T, item::Text>) {
                return Shown{Shown::Kind::Text, e.text, Shown::Tool::Done};
            } else if constexpr (std::is_same_v<T, item::Note>) {
                return Shown{Shown::Kind::Note, e.text, Shown::Tool::Done};
            } else {
                static constexpr Shown::Tool kStates[] = {Shown::Tool::Done, Shown::Tool::Refused,
                                                          Shown::Tool::Failed, Shown::Tool::NotKnown};
                const Shown::Tool state =
                    e.result ? kStates[static_cast<std::size_t>(e.outcome)] : Shown::Tool::Running;
                return Shown{Shown::Kind::Tool, tools::summary(e.name, e.args), state};
            }
        },
        entry);
}

ostrel_core::agent::End end_of(const Phase& phase) {
    using End = ostrel_core::agent::End;
    switch (phase.is) {
        case Phase::Is::Stopped:
            return End{End::Is::Stopped, {}};
        case Phase::Is::Failed:
            return End{End::Is::Error, phase.text};
        default:
            return End{};
    }
}

bool same(const std::optional<ostrel_core::agent::Asking>& a,
          const std::optional<ostrel_core::agent::Asking>& b) {
    if (!a || !b) return !a && !b;
    return a->title == b->title && a->text == b->text && a->kinds == b->kinds && a->top == b->top;
}

bool same(const std::optional<ostrel_core::agent::ScriptQuestion>& a,
          const std::optional<ostrel_core::agent::ScriptQuestion>& b) {
    if (!a || !b) return !a && !b;
    return a->prompt == b->prompt && a->options == b->options;
}

bool same_end(const ostrel_core::agent::End& a, const ostrel_core::agent::End& b) {
    return a.is == b.is && a.error == b.error;
}

// Sets `field` to `value`; whether it changed.
template <class T, class U>
bool set(T& field, U&& value) {
    if (field == value) return false;
    field = std::forward<U>(value);
    return true;
}

}  // namespace

Agent::Agent() {
    turn_options.key = std::make_shared<turn::LiveKey>();
    refresh();
}

void Agent::pump(ostrel_core::app::Core& core, Instant now, ostrel_core::vault::write::Docs& docs,
                 ostrel_core::effects::Effects& out) {
    take_in(core, now, docs, out);
}

void Agent::take_in(ostrel_core::app::Core& core, Instant now, ostrel_core::vault::write::Docs& docs,
                    ostrel_core::effects::Effects& out) {
    // 1. The kinds of change allowed without asking, of the open vault.
    const auto* folder = core.vault.folder();
    const std::optional<ostrel_core::paths::Path> vault = folder ? std::optional(*folder) : std::nullopt;
    allowed.at(vault);
    allow::refreshed(allowed, vault, now, allowed_quiet);
    listing_pumped(folder);
    read_kept(folder);
    // 2. The key being read or saved.
    take_in_key(core, out);
    take_in_pair(core);
    // 2, 4. The connection test, the model listing and the reachability check.
    take_in_asked(now);
    // 3. What abandoned tool calls left running.
    for (const std::uint64_t ticket : drop_reads) core.git_drop_read(ticket);
    drop_reads.clear();
    for (const auto& path : drop_runs)
        core.lend(&ostrel_core::app::Core::scripts,
                  [&](ostrel_core::script::Host& h) { (void)h.take(path); });
    drop_runs.clear();
    // 4. opencode's endpoints being read for the import picker.
    imported.pumped();
    // 5.
    reopen_latest(folder);
    // 6. A summary in flight. 7. The pending tool call. 8. The turn.
    take_in_summary(core);
    if (pending) take_pending(core, docs, out);
    if (!pending) take_turn(core, now, docs, out);
    // 9.
    watch_deadline(now);
    // 10.
    if ((dirty || !parked.empty()) && (!keep_again || now >= *keep_again)) {
        Keeping keeping;
        keeping.keep_again = keep_again;
        keeping.after(keep_all(), now, out);
        keep_again = keeping.keep_again;
    }
    // 11. What the tool calls carried out, and the notices.
    std::move(carried.begin(), carried.end(), std::back_inserter(out));
    carried.clear();
    for (std::string& text : notices)
        out.push_back(ostrel_core::effects::Effect::failed(std::nullopt, std::move(text)));
    notices.clear();
    // 12.
    check_again(core, now, out);
    refresh();
}

void Agent::clear() {
    stop_turn();
    close_models();
    // A session that cannot be kept now is parked and kept later.
    if (!persist()) park();
    fresh();
    reopen = true;
    refresh();
}

ostrel_core::errors::Status Agent::keep() {
    if (turn || compacting) dirty = true;
    auto kept = keep_all();
    if (!kept) {
        if (!keep_again) keep_again = ostrel_core::clock::source().instant();
        return kept;
    }
    keep_again.reset();
    return {};
}

bool Agent::unkept() const {
    return keep_again.has_value();
}

bool Agent::ready() const {
    return set_up() && !key_reader && !std::holds_alternative<Silent>(reach);
}

bool Agent::set_up() const {
    return base_set(endpoint_);
}

ostrel_core::errors::Result<std::vector<ostrel_core::agent::Imported>> Agent::imports() const {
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

std::vector<std::string> Agent::settle_secrets(ostrel_core::app::Core& core, Instant deadline,
                                               ostrel_core::effects::Effects& out) {
    // Dropped at the end, a save still under way would leave the settings without the word that the
    // store's key was replaced (or the key the settings keep), and the next start would send the key the
    // user replaced.
    if (!key_saver) return {};
    take_in_key(core, out, std::max(deadline - std::chrono::steady_clock::now(), Instant::duration::zero()));
    if (!key_saver) return {};
    return {"the agent's API key may not be saved"};
}

void Agent::take_in_key(ostrel_core::app::Core& core, ostrel_core::effects::Effects& out,
                        std::chrono::nanoseconds wait) {
    using Effect = ostrel_core::effects::Effect;
    // The settings' copy of the key changed: the file is written now, not at the next change of a setting
    // or the end of the app, so that a key kept there (or taken out of it) is on disk when its prompt
    // closes.
    bool settings_key_changed = false;
    if (key_reader) {
        auto polled = key_reader->receive_for(std::chrono::nanoseconds(0));
        if (polled.item) {
            KeyLoaded& loaded = *polled.item;
            auto& got = loaded.got;
            if (loaded.replaced_gone && core.settings.agent_key_replaced) {
                core.settings.agent_key_replaced = false;
                settings_key_changed = true;
            }
            if (!got) {
                key_state = KeyFailed{got.error().text()};
            } else {
                if (got->moved) {
                    core.settings.agent_key = Secret();
                    config::set_key_url(core.settings, "");
                    settings_key_changed = true;
                }
                const bool has = got->secret && !got->secret->empty();
                key_state = KeyKnown{has, has && got->move_failed, has && loaded.store_refused};
                moved_to_store = false;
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
        if (key_state_before) key_state = *key_state_before;
        if (key_state && std::holds_alternative<KeyReading>(*key_state) && !key_reader)
            key_state = KeyFailed{text};
    };
    if (key_saver) {
        auto polled = key_saver->receive_for(wait);
        if (polled.item &&
            ostrel_core::text::trim(polled.item->base_url) != ostrel_core::text::trim(endpoint_.base_url)) {
            // Typed for an address the endpoint has left since: it is kept there, and never this one's.
            key_saver.reset();
            key_state_before.reset();
        } else if (polled.item) {
            KeySaved& saved = *polled.item;
            if (!saved.kept) {
                // The store runs but cannot keep it (locked, no keyring): the key typed is used until the
                // app ends, written nowhere, and asked for again next time. An older key in the settings
                // is the one the user replaced: left there, the next start would send it again. One the
                // store holds cannot go while it is locked: the settings say it was replaced, and the next
                // start removes it instead of using it.
                const bool older = !core.settings.agent_key.empty();
                if (older) {
                    core.settings.agent_key = Secret();
                    config::set_key_url(core.settings, "");
                }
                settings_key_changed = older || !core.settings.agent_key_replaced;
                core.settings.agent_key_replaced = true;
                out.push_back(Effect::failed(
                    std::nullopt,
                    i18n::fill(older ? i18n::tr("The password store cannot keep the key now ({}): it is used "
                                                "until the app ends, and asked for again next time. The "
                                                "older key in settings.json was removed.")
                                     : i18n::tr("The password store cannot keep the key now ({}): it is used "
                                                "until the app ends, and asked for again next time."),
                               {saved.kept.error().text()})));
                key_state = KeyKnown{!saved.key.empty(), false, true};
                configure(endpoint_, std::move(saved.key));
            } else {
                // Kept in the store: a plain copy an older version left in the settings goes, and so does
                // the word that the store's key was replaced. No store at all: the settings keep it
                // (owner-only), as the user was told in the key's row.
                Secret plain = *saved.kept ? saved.key : Secret();
                const bool stored = !*saved.kept;
                // Kept with the address it was typed for: the two are one setting.
                std::string typed_for =
                    plain.empty() ? std::string() : std::string(ostrel_core::text::trim(saved.base_url));
                settings_key_changed = plain.view() != core.settings.agent_key.view() ||
                                       typed_for != config::key_url(core.settings) ||
                                       (stored && core.settings.agent_key_replaced);
                core.settings.agent_key = std::move(plain);
                config::set_key_url(core.settings, typed_for);
                if (stored) core.settings.agent_key_replaced = false;
                key_state = KeyKnown{!saved.key.empty(), *saved.kept && !saved.key.empty()};
                configure(endpoint_, std::move(saved.key));
            }
            key_saver.reset();
            key_state_before.reset();
        } else if (polled.closed) {
            refused(std::string(i18n::tr("The request could not be started.")));
            key_saver.reset();
            key_state_before.reset();
        }
    }
    // Another app said in settings.json that the store's key was replaced: this app's settings say so too
    // (written at once, so that a key saved into the store later takes the word out of the file again).
    if (turn_options.key && turn_options.key->replaced() && !core.settings.agent_key_replaced) {
        core.settings.agent_key_replaced = true;
        settings_key_changed = true;
    }
    // A store that could not be asked at first gave the key to a request that asked it again: it is the
    // agent's key from now on, as though it had been read at the start.
    if (turn_options.key && !key_reader && !key_saver) {
        if (std::optional<Secret> learned = turn_options.key->learned();
            learned && key_state && std::holds_alternative<KeyFailed>(*key_state)) {
            key_state = KeyKnown{true, false, false};
            configure(endpoint_, std::move(*learned));
        }
    }
    if (settings_key_changed)
        core.store_into(true, std::nullopt, ostrel_core::clock::source().instant(), out);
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
    // The key a running turn sends from its next request on. One the password store holds is read from
    // there again (another running app may have replaced it), unless a new one is on its way into it.
    // A store that could not be asked at all is asked again at each request. Both go with the endpoint's
    // address: a request made for another one sends neither key.
    if (turn_options.key) {
        const auto* known = key_state ? std::get_if<KeyKnown>(&*key_state) : nullptr;
        const bool failed = key_state && std::holds_alternative<KeyFailed>(*key_state);
        const bool from_store = moved_to_store && !key_saver &&
                                ostrel_core::secrets::place() != ostrel_core::secrets::Place::Settings;
        turn_options.key->give(turn::address_of(endpoint_), key_.view(),
                               (known != nullptr && known->has_key && !known->in_settings &&
                                !known->store_refused && !key_saver) ||
                                   from_store,
                               failed && !key_saver && !key_reader && !from_store);
    }
    view_.endpoint = endpoint_;
    if (view_.always != allowed.always) view_.always = allowed.always;
    const PanelKey key_was = view_.key;
    const std::string key_error_was = std::move(view_.key_error);
    view_.key_error.clear();
    if (!key_state) {
        view_.key = PanelKey::NotRead;
    } else if (std::holds_alternative<KeyReading>(*key_state)) {
        view_.key = PanelKey::Reading;
    } else if (const auto* known = std::get_if<KeyKnown>(&*key_state)) {
        view_.key = !known->has_key ? PanelKey::None
                    : known->store_refused
                        ? (known->in_settings ? PanelKey::FromSettings : PanelKey::InMemory)
                    : known->in_settings ? PanelKey::InSettings
                                         : PanelKey::InStore;
    } else {
        view_.key = PanelKey::Failed;
        view_.key_error = std::get<KeyFailed>(*key_state).text;
    }
    // The settings rows show the key's state: a change of it is drawn too.
    bool moved = view_.key != key_was || view_.key_error != key_error_was;
    moved |= set(view_.notice, notice());
    // The transcript: only the items changed since the last time are made again.
    const std::vector<Item>& items = session.items;
    if (view_.items.size() > items.size()) view_.items.resize(items.size());
    for (std::size_t i = std::min(stale_, items.size()); i < items.size(); ++i) {
        if (i < view_.items.size())
            view_.items[i] = shown(items[i]);
        else
            view_.items.push_back(shown(items[i]));
    }
    stale_ = items.size();
    moved |= session.changes != shown_changes_;
    shown_changes_ = session.changes;
    moved |= set(view_.session, session.id);
    moved |= set(view_.busy, turn.has_value() || compacting.has_value());
    moved |= set(view_.chosen_model, model);
    // A request that waits for the password store says so in the chat: it sends no older key meanwhile.
    std::string status = session.status ? *session.status : std::string();
    if (turn_options.key && turn_options.key->waiting())
        status =
            i18n::tr("The password store is locked: the agent's request waits until its key can be read.");
    moved |= set(view_.status, std::move(status));
    moved |= set(view_.waiting, session.queued);
    moved |= set(view_.used, session.usage.context.value_or(0));
    if (ostrel_core::agent::End end = end_of(session.phase); !same_end(end, view_.end)) {
        view_.end = std::move(end);
        moved = true;
    }
    if (!same(view_.asking, session.asking)) {
        view_.asking = session.asking;
        moved = true;
    }
    if (!same(view_.question, session.question)) {
        view_.question = session.question;
        moved = true;
    }
    moved |= show_asked();
    if (moved) ++view_.changes;
}

}  // namespace ostrel_agent
