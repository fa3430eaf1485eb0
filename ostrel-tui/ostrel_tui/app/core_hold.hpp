// The application core the App runs on, held on the heap so that this header and the App's need not
// parse the core's whole interface (a source that calls the core includes ostrel_core/app/core.hpp). It
// is the App's first part: built first, so the script, agent and git hosts can be installed before the
// other parts exist, and gone last, after every editor and open document that reaches it.
#pragma once

#include <memory>

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::app {

class CoreHold {
  public:
    explicit CoreHold(ostrel_core::app::Core core_in);
    ~CoreHold();
    CoreHold(const CoreHold&) = delete;
    CoreHold& operator=(const CoreHold&) = delete;

  private:
    std::unique_ptr<ostrel_core::app::Core> owned_;

  public:
    ostrel_core::app::Core& core;
};

}  // namespace ostrel_tui::app
