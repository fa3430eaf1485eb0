// An agent for tests of what the shell shows of it and asks of it: an agent host whose state, kept sessions
// and found endpoints the test sets, which counts how often its settings rows were shown and logs every
// operation the panel's actions call, in order, as one line each ("save base=… model=… key=…").
#pragma once

#include <algorithm>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/agent/panel.hpp"
#include "support/quiet_agent_host.hpp"

namespace ostrel_tui::testing {

class FakeAgent final : public ostrel_test::QuietAgentHost, public ostrel_core::agent::Panel {
  public:
    using Endpoint = ostrel_core::agent::Endpoint;
    using Saved = ostrel_core::agent::Saved;

    ostrel_core::agent::State shown;
    std::vector<ostrel_core::agent::Session> kept;
    ostrel_core::errors::Result<std::vector<ostrel_core::agent::Imported>> found;
    mutable int settings_seen = 0;
    // What the panel asked, one line per call.
    std::vector<std::string> calls;
    // The commands `slash` knows, by the input as given; any other input is plain text.
    std::map<std::string, ostrel_core::agent::Slash, std::less<>> commands;
    // What a save answers, and the refusal of `set_always` (none: it succeeds).
    Saved saving = Saved::Done;
    std::optional<std::string> always_refused;
    // The messages sent, as `send` got them.
    std::vector<std::string> sent;

    bool ready() const override { return !shown.endpoint.base_url.empty() && !shown.notice; }
    bool set_up() const override { return !shown.endpoint.base_url.empty(); }
    bool send(ostrel_core::app::Core&, std::string text, std::optional<ostrel_core::paths::Path>,
              std::optional<std::uint64_t>, std::string) override {
        sent.push_back(std::move(text));
        return true;
    }
    bool new_session(ostrel_core::effects::Effects&) override {
        calls.emplace_back("new_session");
        return true;
    }
    bool retry(ostrel_core::app::Core&) override {
        calls.emplace_back("retry");
        if (retry_starts) shown.busy = true;
        return retry_starts;
    }
    // Whether `retry` finds a message to send again (and starts its turn).
    bool retry_starts = true;
    void compact(ostrel_core::app::Core&) override { calls.emplace_back("compact"); }
    void stop() override { calls.emplace_back("stop"); }
    // The session's transcript and the last answer, as the test sets them (none: nothing yet).
    std::optional<ostrel_core::agent::Transcript> session;
    std::optional<std::string> answered;
    std::optional<ostrel_core::agent::Transcript> transcript() const override { return session; }
    std::optional<std::string> last_answer() const override { return answered; }
    void set_model(std::string name) override {
        calls.push_back("set_model " + name);
        shown.chosen_model = name;
    }

    const ostrel_core::agent::State& state() const override { return shown; }
    std::vector<ostrel_core::agent::Session> sessions() const override { return kept; }
    ostrel_core::errors::Result<std::vector<ostrel_core::agent::Imported>> imports() const override {
        return found;
    }
    void settings_shown() const override { ++settings_seen; }

    ostrel_core::agent::Slash slash(const ostrel_core::app::Core&, std::string_view text) const override {
        const auto it = commands.find(text);
        return it == commands.end() ? ostrel_core::agent::Slash{} : it->second;
    }
    void say(std::string text) override {
        calls.push_back("say " + text);
        shown.items.push_back({ostrel_core::agent::Item::Kind::Note, std::move(text)});
        ++shown.changes;
    }
    void test(ostrel_core::app::Core&) override { calls.emplace_back("test"); }
    void list_models(ostrel_core::app::Core&) override { calls.emplace_back("list_models"); }
    void close_models() override { calls.emplace_back("close_models"); }
    ostrel_core::errors::Status set_always(ostrel_core::app::Core&, ostrel_core::agent::Change change,
                                           bool on) override {
        calls.push_back("set_always " + std::to_string(static_cast<int>(change)) + (on ? " on" : " off"));
        if (always_refused)
            return std::unexpected(
                ostrel_core::errors::Error::own(ostrel_core::errors::ErrorKind::Other, *always_refused));
        std::erase(shown.always, change);
        if (on) shown.always.push_back(change);
        return {};
    }
    Saved save_settings(ostrel_core::app::Core&, Endpoint endpoint,
                        std::optional<ostrel_core::secrets::Secret> key) override {
        calls.push_back("save " + describe(endpoint) +
                        (key ? " key=" + std::string(key->view()) : std::string(" key unchanged")));
        shown.endpoint = std::move(endpoint);
        if (key)
            shown.key =
                key->empty() ? ostrel_core::agent::KeyState::None : ostrel_core::agent::KeyState::InStore;
        return saving;
    }
    ostrel_core::errors::Result<ostrel_core::agent::Taken> take_import(ostrel_core::app::Core& core,
                                                                       std::string_view provider,
                                                                       std::string_view model) override {
        calls.push_back("take_import " + std::string(provider) + " " + std::string(model));
        if (!found) return std::unexpected(found.error());
        const auto it = std::ranges::find_if(*found, [&](const ostrel_core::agent::Imported& e) {
            return e.provider == provider && e.model == model;
        });
        if (it == found->end()) return ostrel_core::agent::Taken{};
        Endpoint taken;
        taken.base_url = it->base_url;
        taken.model = it->model;
        return ostrel_core::agent::Taken{save_settings(core, std::move(taken), std::nullopt), import_no_key};
    }
    // What `take_import` says of the key: empty when one came with the endpoint.
    std::string import_no_key;
    void allow_plain_http(ostrel_core::app::Core&, std::string_view base_url) override {
        calls.push_back("allow_plain_http " + std::string(base_url));
    }

    // "base=… model=… kind=0 effort=0 context=…" (context "-" when there is none).
    static std::string describe(const Endpoint& e) {
        return "base=" + e.base_url + " model=" + e.model +
               " kind=" + std::to_string(static_cast<int>(e.kind)) +
               " effort=" + std::to_string(static_cast<int>(e.effort)) +
               " context=" + (e.context_size ? std::to_string(*e.context_size) : std::string("-"));
    }
};

}  // namespace ostrel_tui::testing
