// An editor for key dispatch tests: a mode, a completion offer and a pending g set by the test, and the
// keys it was given, in order. Esc takes it to normal mode, as the editor widget does.
#pragma once

#include <optional>
#include <vector>

#include "ostrel_tui/input/editor_port.hpp"
#include "termkit/event.hpp"

namespace ostrel_tui::testing {

struct FakeEditor {
    std::optional<tevrol::state::EditorMode> mode = tevrol::state::EditorMode::Normal;
    bool offer = false;
    bool pending_g = false;
    int drops = 0;
    std::vector<termkit::KeyEvent> taken;

    input::EditorPort port() {
        return input::EditorPort{
            [this](const app::App&) { return mode; },
            [this](const app::App&) { return offer; },
            [this](const app::App&) { return pending_g; },
            [this](app::App&) {
                ++drops;
                pending_g = false;
            },
            [this](app::App&, const termkit::KeyEvent& e) {
                taken.push_back(e);
                if (e.code == termkit::KeyCode::Esc) mode = tevrol::state::EditorMode::Normal;
            },
            [this](const app::App&) { return pending_g; },
        };
    }
};

inline termkit::KeyEvent press(char32_t c, std::uint8_t mods = 0,
                               termkit::KeyKind kind = termkit::KeyKind::Press) {
    return termkit::KeyEvent{termkit::KeyCode::Char, c, 0, {mods}, kind};
}
inline termkit::KeyEvent press(termkit::KeyCode code, std::uint8_t mods = 0,
                               termkit::KeyKind kind = termkit::KeyKind::Press) {
    return termkit::KeyEvent{code, 0, 0, {mods}, kind};
}

}  // namespace ostrel_tui::testing
