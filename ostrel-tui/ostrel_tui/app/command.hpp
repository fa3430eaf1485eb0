// The App's own running of a core command: the command goes to the core, its effects come back into the
// App, and a few commands get their follow-up in the shell (a new note or folder is named at once). And
// where the focus goes after what the user ran: to the main pane when it now shows something else.
#pragma once

#include <cstdint>
#include <optional>

#include "ostrel_core/command/command.hpp"
#include "ostrel_core/effects/effect.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/workspace/tab.hpp"

namespace ostrel_tui::app {

class App;

// Runs a command of the core and takes in its effects, with the follow-ups of a few commands: a template
// or base goes in below the editor's cursor line, a new note or folder is named at once. The focus
// follows what the command showed (`Going`).
void run_command(App& app, ostrel_core::command::Command cmd);
// `run_command`, and whether the command put a tab or file in front (also one shown already).
bool run_showing(App& app, ostrel_core::command::Command cmd);

// Where the focus goes after something the user ran (a key's command, a picker's row, a prompt's Done, a
// question's answer), decided when it ends. To the main pane when the act put a tab or file in front
// (`Core::placed` grew: a file, a tab, a vault, the agent's or a script's output tab), also one shown
// already, or said it showed something itself (`Sides::show_asked`). Otherwise, when nothing it ran failed
// (a failed save of another pending edit is told on its own and counts not), to the main pane when it now
// shows another vault, another tab while the one before is still open, or in the same tab another file or
// view than before (a tab that followed its renamed, moved or deleted file shows the same). Moving among
// the open tabs (a click on the tab bar, the next or previous tab) and opening from the right sidebar,
// whose views follow the main pane, keep it (`Sides::focus_kept`).
class Going {
  public:
    explicit Going(App& app);
    Going(const Going&) = delete;
    Going& operator=(const Going&) = delete;
    ~Going();

  private:
    App& app_;
    std::uint64_t tab_id_ = 0;
    ostrel_core::workspace::Tab tab_;
    std::optional<ostrel_core::paths::Path> vault_;
    std::uint64_t placed_ = 0;
    std::uint64_t failures_ = 0;
};

// Asks for the new name of a file or folder: the name without its last extension (a folder's whole
// name), shown selected.
void ask_rename(App& app, const ostrel_core::paths::Path& path);

}  // namespace ostrel_tui::app
