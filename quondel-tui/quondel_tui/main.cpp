#include "quondel_tui/main.hpp"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "ostrel_agent/setup.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_git/init.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/cli/entry.hpp"
#ifdef QUONDEL_FAULTS
#include "quondel_tui/faults.hpp"
#endif

namespace quondel_tui {

namespace {

// The git library and its network time limits, set up first thing on a thread of their own: loading the
// library's certificates takes a few milliseconds that the start goes on beside. Every git call waits
// until the library is set up (`lib::init`), and `finish` waits for the time limits before the session
// runs (nothing goes on the network before). The program runs on without them, so a failure is only
// written to standard error.
class GitSetup {
  public:
    GitSetup() {
        try {
            thread_ = std::thread([this] { done_ = ostrel_git::init(); });
        } catch (const std::exception&) {
            done_ = ostrel_git::init();  // no thread to be had: here and now
        }
    }
    ~GitSetup() { finish(); }
    GitSetup(const GitSetup&) = delete;
    GitSetup& operator=(const GitSetup&) = delete;

    void finish() {
        if (thread_.joinable()) thread_.join();
        if (!done_) std::fputs(("quondel-tui: git: " + done_.error().text() + "\n").c_str(), stderr);
        done_ = {};
    }

  private:
    ostrel_core::errors::Status done_;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    GitSetup git;
#ifdef QUONDEL_FAULTS
    arm_faults();
#endif
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    // Messages always name the program "quondel-tui", whatever file it was started as.
    // The hosts of the services built in so far; the App installs them, the session sets them up.
    ostrel_tui::app::Hosts hosts;
    hosts.agent = [](ostrel_core::app::Core& core) { ostrel_agent::install(core); };
    hosts.started = [&git](ostrel_core::app::Core& core) {
        git.finish();
        ostrel_agent::setup(core);
    };
    return ostrel_tui::cli::main(args, "quondel-tui", hosts);
}

}  // namespace quondel_tui
