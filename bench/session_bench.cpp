// What a user feels of the terminal session, on the synthetic 10,000-note vault, each figure from fresh
// processes in the same run:
// - start to first frame: from starting the program on a pseudo-terminal until its first frame is written,
//   against a process that only opens the same vault (start to exit); target <= 1.2x;
// - hang-up: from SIGHUP, with an edit not yet saved, until the program has saved it and exited; target
//   <= 100 ms;
// - idle: the program's wake-ups (context switches of all its threads) over 5 s with nothing to do;
//   target 0.
// The program is this binary started as `--program DIR [edit]`: the shell's own entry, with an unsaved edit
// of the first note made right after the start when asked.
//
//     bench_session [--runs N] [--notes N]
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/cli/entry.hpp"
#include "ostrel_tui/term/session.hpp"
#include "support/no_docs.hpp"
#include "support/pty_run.hpp"
#include "support/synth_vault.hpp"

namespace {

using namespace ostrel_core;
using Clock = std::chrono::steady_clock;
namespace fsys = std::filesystem;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The vault-opening process.
int open_only(const char* dir) {
    const paths::Path root{std::string(dir)};
    support::NoDocs docs;
    vault::Vault v;
    auto [ok, effects] = v.open_in(root, note::canonical_or_self(root), {}, docs);
    return ok ? 0 : 1;
}

// The program itself, with an unsaved edit of `note` when given.
int program(const char* dir, const char* note) {
    if (note != nullptr) {
        const std::string path = note;
        ostrel_tui::term::set_after_start([path](ostrel_tui::app::App& app) {
            app.core.vault.set_text(paths::Path(path), "edited by the bench\n");
        });
    }
    const std::vector<std::string> args = {dir};
    return ostrel_tui::cli::main(args, "quondel-tui");
}

double run_open(const std::string& self, const std::string& dir) {
    const char* argv[] = {self.c_str(), "--open", dir.c_str(), nullptr};
    pid_t pid = 0;
    const auto t0 = Clock::now();
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        std::exit(1);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the opening process failed\n");
        std::exit(1);
    }
    return ms_since(t0);
}

// The program on a pseudo-terminal of 120 x 40, with a home of its own.
std::unique_ptr<bench_pty::PtyRun> on_pty(const std::string& self, const std::string& dir,
                                          const std::string& home, const char* note) {
    std::vector<std::string> argv = {self, "--program", dir};
    if (note != nullptr) argv.push_back(note);
    return std::make_unique<bench_pty::PtyRun>(
        argv,
        std::vector<std::pair<std::string, std::string>>{
            {"HOME", home}, {"XDG_DATA_HOME", home + "/data"}, {"XDG_CONFIG_HOME", home + "/config"}},
        120, 40);
}

// Context switches of every thread of the process so far.
long switches(pid_t pid) {
    long total = 0;
    for (const auto& task : fsys::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream in(task.path() / "status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                total += std::atol(line.c_str() + line.find(':') + 1);
        }
    }
    return total;
}

// The first frame's first bytes: the screen cleared after the terminal was taken.
constexpr std::string_view first_frame = "\x1b[0m\x1b[2J";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--open") return open_only(argv[2]);
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--program")
        return program(argv[2], argc == 4 ? argv[3] : nullptr);
    int runs = 7;
    std::size_t notes = 10000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--notes") notes = static_cast<std::size_t>(std::atol(argv[i + 1]));
    }
    const std::string self = fsys::canonical("/proc/self/exe");
    const fsys::path base =
        fsys::temp_directory_path() / ("quondel-session-bench-" + std::to_string(::getpid()));
    fsys::remove_all(base);
    const fsys::path dir = base / "vault";
    const support::SynthVault made = support::make_vault(dir, notes, 42);
    const std::string note = made.paths.front().generic_string();
    std::string original;
    {
        std::ifstream in(dir / note, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        original = s.str();
    }
    const std::string home = (base / "home").string();
    fsys::create_directories(home);
    (void)run_open(self, dir.string());  // the page cache warm for both

    std::vector<double> opened, framed, hung_up;
    for (int i = 0; i < runs; ++i) {
        opened.push_back(run_open(self, dir.string()));
        const auto started = Clock::now();
        auto app = on_pty(self, dir.string(), home, note.c_str());
        if (!app->wait_for(first_frame)) {
            std::fprintf(stderr, "the program drew no frame\n");
            return 1;
        }
        framed.push_back(ms_since(started));
        app->drain();
        const auto t0 = Clock::now();
        kill(app->pid(), SIGHUP);
        const int code = app->wait_exit();
        hung_up.push_back(ms_since(t0));
        std::string now;
        {
            std::ifstream in(dir / note, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            now = s.str();
        }
        if (code != 0 || now != "edited by the bench\n") {
            std::fprintf(stderr, "the hang-up did not save the edit (exit %d)\n", code);
            return 1;
        }
        std::ofstream(dir / note, std::ios::binary) << original;
    }

    long idle = 0;
    {
        auto app = on_pty(self, dir.string(), home, nullptr);
        if (!app->wait_for(first_frame)) return 1;
        // Past the start's own work (the watcher's first reports, the vault's background reading).
        std::this_thread::sleep_for(std::chrono::seconds(1));
        app->drain();
        const long before = switches(app->pid());
        std::this_thread::sleep_for(std::chrono::seconds(5));
        idle = switches(app->pid()) - before;
        app->drain();
        kill(app->pid(), SIGHUP);
        app->wait_exit();
    }

    const double o = median(opened), f = median(framed);
    std::printf("%zu notes, median of %d fresh processes each\n", notes, runs);
    std::printf("  vault open (process)   %8.1f ms\n", o);
    std::printf("  start to first frame   %8.1f ms   frame / open = %.2f   (target <= 1.2)\n", f, f / o);
    std::printf("  SIGHUP to exit, 1 edit %8.1f ms   (target <= 100 ms)\n", median(hung_up));
    std::printf("  idle wake-ups in 5 s   %8ld      (target 0)\n", idle);
    fsys::remove_all(base);
    return 0;
}
