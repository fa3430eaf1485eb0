// The App's script part reading the script host: what the pages, the status line and the tab bar show of
// the runs, the count that tells the tick and the page cache that a run moved on, and the Respond key
// (allow or answer what a run waits for). Without the script host in the core's slot there are no runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/output_page.hpp"
#include "ostrel_tui/views/model.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::app {

class App;

// The revisions of every run summed (each with its start instant): it moves whenever a run's shown
// output or its state changes or a run is started again, and not for a call served without output.
std::uint64_t script_events(const ostrel_core::app::Core& core);
// Whether the script's run has not ended (it goes or waits for the user).
bool script_going(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& script);
// What the output page shows of the script's run; none without a run.
std::optional<read::RunView> run_view(const ostrel_core::app::Core& core,
                                      const ostrel_core::paths::Path& script);
// The unfinished runs, in run order, with whether each waits for the user.
std::vector<views::Run> runs_shown(const ostrel_core::app::Core& core);
// The options of the pick() question the script's run waits on; empty when it waits on none.
std::vector<std::string> script_options(const ostrel_core::app::Core& core,
                                        const ostrel_core::paths::Path& script);

// The Respond key: on the output tab of a run that waits for the user, a consent is given, a question with
// options opens their picker and one without opens the answer prompt holding its default answer; else the
// message line says that no script asks for anything here.
void respond(App& app);

}  // namespace ostrel_tui::app
