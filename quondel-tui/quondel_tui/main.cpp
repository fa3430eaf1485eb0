#include "quondel_tui/main.hpp"

#include <string>
#include <vector>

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
    return ostrel_tui::cli::main(args, "quondel-tui");
}

}  // namespace quondel_tui
