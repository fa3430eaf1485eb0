// A script host on a real temporary vault, its runner the fake one unless a test names another, and the
// core's tick driven until a run gets where a test waits for it.
#pragma once

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "api/vault_setup.hpp"
#include "ostrel_core/command/command.hpp"
#include "ostrel_script/host/scripts.hpp"

namespace ostrel_script::testing {

// A vault with a few notes, the script host installed and its runner the fake one.
struct Hosted : VaultSetup {
    explicit Hosted(Files files = {{"a.md", "a"}, {"b.md", "b"}, {"s.py", "done\n"}}) : VaultSetup(files) {
        ostrel_script::install(core);
        host().runner = [] { return std::optional(Path(QUONDEL_FAKE_RUNNER)); };
    }
    Scripts& host() { return *ostrel_script::scripts_mut(core); }
    const run::Run& of(std::string_view path) {
        const run::Run* r = ostrel_script::run_of(core, Path(path));
        if (r == nullptr) throw std::runtime_error("no run of " + std::string(path));
        return *r;
    }
    // Starts a user's run of the steps as the script at `path`.
    void start(std::string_view path, std::string steps) {
        host().start(core, Path(path), std::move(steps), std::nullopt, docs, effects);
    }
    // Ticks the core (which lends the host out, as the app does) until `done` holds, pausing between
    // ticks unless one asked for the next at once.
    template <class F>
    bool tick_until(F done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        using Clock = std::chrono::steady_clock;
        using ostrel_core::effects::Effect;
        const auto until = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > until) return false;
            ostrel_core::effects::Effects got = core.tick(Clock::now(), docs);
            const bool at_once = std::any_of(got.begin(), got.end(), [](const Effect& e) {
                const auto* w = e.as<ostrel_core::effects::Wake>();
                return w && w->wait == std::chrono::nanoseconds(0);
            });
            effects.insert(effects.end(), got.begin(), got.end());
            if (!at_once) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool settles(std::string_view path) {
        return tick_until([&] { return !of(path).state().is<run::State::Running>(); });
    }
    ostrel_core::effects::Effects command(const ostrel_core::command::Command& c) {
        return core.run(c, docs);
    }
};

}  // namespace ostrel_script::testing
