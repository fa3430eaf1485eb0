// The reading page of a script's output tab: "▶" and the script's name, the run's status and the keys
// that act on it in its state, then what the run printed, read as Markdown. A script that was not run
// yet says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::read {

// What the output page shows of one run of a script.
struct RunView {
    enum class State : std::uint8_t { Going, Consent, Answer, Finished, Failed, Stopped };
    State state = State::Going;
    std::string status;  // "Running…", the question, "Finished in 2 s.", the error…
    std::string text;    // the output shown

    friend bool operator==(const RunView&, const RunView&) = default;
};

// `script` is the vault path of the script; `run` its run, when it has one.
Page output_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& script,
                 const std::optional<RunView>& run, std::size_t width, const theme::Theme& theme,
                 const OpenText& open_text);

}  // namespace ostrel_tui::read
