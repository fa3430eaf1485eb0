// An App under test with a fake git service installed; `git` is the service, `log` what was asked of it.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/settings/settings.hpp"
#include "ostrel_tui/app/app.hpp"
#include "support/app_setup.hpp"
#include "support/fake_git_host.hpp"

namespace ostrel_tui::testing {

struct GitApp {
    ostrel_test::HostLog log;
    ostrel_test::FakeGitHost* git = nullptr;
    AppSetup setup;

    explicit GitApp(ostrel_core::settings::Settings s = {}) : setup(std::move(s), hosts()) {}

    app::Hosts hosts() {
        app::Hosts h;
        h.git = [this](ostrel_core::app::Core& c) {
            auto host = std::make_unique<ostrel_test::FakeGitHost>("git", log);
            git = host.get();
            c.git = std::move(host);
        };
        return h;
    }
    app::App& app() { return setup.app(); }
    void tick() { app().tick(setup.clock.instant()); }
    bool logged(const std::string& line) const { return std::ranges::find(log, line) != log.end(); }
};

}  // namespace ostrel_tui::testing
