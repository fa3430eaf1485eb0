// The terminal session of quondel-tui: checks that standard output is a terminal, sets up the event
// channel, the wake function and the signal thread, takes the terminal, builds the core and the App, opens
// the vault, runs the event loop on the main thread until the user quits, a signal hangs up or an error
// ends it, and gives the terminal back. What could not be kept at the end becomes the error.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace ostrel_tui::app {
class App;
struct Hosts;
}  // namespace ostrel_tui::app

namespace ostrel_tui::term {

// Runs the session on the vault folder `dir` (raw bytes; none: the vault open last). The error is the text
// the program prints after "quondel-tui: ".
// `hosts` fill the core's host slots when the App is built.
[[nodiscard]] std::expected<void, std::string> run(const std::optional<std::string>& dir,
                                                   const app::Hosts& hosts);

// Called with the App once the start has taken in its effects, just before the loop runs (test builds arm
// their faults here).
void set_after_start(std::function<void(app::App&)> hook);

}  // namespace ostrel_tui::term
