#include "quondel_tui/main.hpp"

#include <string>
#include <vector>

#include "ostrel_agent/setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/cli/entry.hpp"
#ifdef QUONDEL_FAULTS
#include "quondel_tui/faults.hpp"
#endif

namespace quondel_tui {

int main(int argc, char** argv) {
#ifdef QUONDEL_FAULTS
    arm_faults();
#endif
    // The git library's time-outs belong to the git service, which sets them when it is built in.
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // Messages always name the program "quondel-tui", whatever file it was started as.
    // The hosts of the services built in so far; the App installs them, the session sets them up.
    ostrel_tui::app::Hosts hosts;
    hosts.agent = [](ostrel_core::app::Core& core) { ostrel_agent::install(core); };
    hosts.started = [](ostrel_core::app::Core& core) { ostrel_agent::setup(core); };
    return ostrel_tui::cli::main(args, "quondel-tui", hosts);
}

}  // namespace quondel_tui
