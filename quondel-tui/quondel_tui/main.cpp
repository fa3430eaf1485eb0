#include "quondel_tui/main.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_agent/setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_git/init.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/cli/entry.hpp"
#ifdef QUONDEL_FAULTS
#include "quondel_tui/faults.hpp"
#endif

namespace quondel_tui {

int main(int argc, char** argv) {
    // The git library and its network time limits, before anything else; the program runs on without
    // them, so a failure is only written to standard error.
    if (const std::optional<std::string> failed = ostrel_git::init())
        std::fputs(("quondel-tui: git: " + *failed + "\n").c_str(), stderr);
#ifdef QUONDEL_FAULTS
    arm_faults();
#endif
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
