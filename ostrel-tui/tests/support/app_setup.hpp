// An App under test: a fake clock in place, the settings folder in a temporary data home, the start's
// settings given by the test, and a vault folder made with the files a test names (each holding its own
// name unless the test writes it). The App owns the core the way the program's does.
#pragma once

#include <chrono>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/settings/settings.hpp"
#include "ostrel_tui/app/app.hpp"
#include "support/core_setup.hpp"
#include "support/fake_clock.hpp"

namespace ostrel_tui::testing {

class AppSetup {
  public:
    using Path = ostrel_core::paths::Path;

    // An App without a vault.
    explicit AppSetup(ostrel_core::settings::Settings s = {}, const app::Hosts& hosts = {}) {
        setup_.given(std::move(s));
        app_ = std::make_unique<app::App>(std::move(setup_.core), theme::Theme{}, hosts);
    }

    // Makes the folder with these files and starts the core on it, taking in the start's effects.
    void start(std::initializer_list<std::string_view> files) {
        dir = setup_.folder("v", files);
        auto [warning, effects] = app_->core.start_on(dir, app_->docs);
        app_->take_in(std::move(effects));
    }
    // Writes a file of the vault.
    void write(std::string_view rel, std::string_view bytes) const {
        ostrel_test::put_file(dir / Path(rel), bytes);
    }
    // Opens a vault file in a new tab and takes the effects in.
    void open(std::string_view rel) {
        ostrel_core::effects::Effects out;
        app_->core.open_into(Path(rel), true, app_->docs, out);
        app_->take_in(std::move(out));
    }
    // The box on top as a frame shows it (`app::boxes_drawn`, and one the program opened by itself as
    // shown), then a second passes: a key typed next is one the user could type for it.
    void box_seen() {
        if (app_->overlay && app_->overlay->unasked) {
            app_->unasked_drawn = app_->overlay->unasked;
            app_->unasked_shown();
        }
        app::boxes_drawn(*app_, true);
        clock.advance(std::chrono::seconds(1));
    }
    // A second passes with no key: an answer that waited for no key to follow it acts.
    void quiet() {
        clock.advance(std::chrono::seconds(1));
        app_->answer_due();
    }
    std::uint64_t current_id() const { return app_->core.workspace.tabs.at(app_->core.workspace.current).id; }

    app::App& app() { return *app_; }
    ostrel_test::FakeClock clock;
    Path dir;

  private:
    ostrel_test::CoreSetup setup_;
    std::unique_ptr<app::App> app_;
};

}  // namespace ostrel_tui::testing
