// What a user feels of the terminal session, each figure from fresh processes in the same run:
// - start to first frame: quondel-tui itself (the whole process: exec, the large-page restart, the libraries,
//   the settings, the vault's open) started on a pseudo-terminal of 120 x 40 until its first frame is
//   written (the screen cleared, the rows down to the status line, the cursor placed), on the synthetic
//   vaults of 10,000 and 50,000 notes, against `rg -j1 -c WORD` and `rg -c WORD` over the same folder; and
//   against a process that only opens the vault (start to exit). Targets: 10,000 notes <= rg -j1, <= 1.5x
//   rg and <= 1.2x the opening process; 50,000 notes <= 1.5 s;
// - memory: the program's resident memory right after the first frame and once the start's work behind
//   it is done (1 s later), against the note text; target <= 2x;
// - hang-up: from SIGHUP, with an edit not yet saved, until the program has saved it and exited; target
//   <= 100 ms;
// - idle: the program's wake-ups (context switches of all its threads) over 5 s with nothing to do;
//   target 0.
// The hang-up and idle program is this binary started as `--program DIR [edit]`: the shell's own entry,
// with an unsaved edit of the first note made right after the start when asked.
//
//     bench_session [--runs N] [--small] [--keep]      (--small: 10,000 notes only; --keep leaves the
//                                                        vaults in the temporary folder)
//     BENCH_QUONDEL_TUI=/path/to/another/quondel-tui bench_session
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
#include "ostrel_git/init.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/cli/entry.hpp"
#include "ostrel_tui/term/session.hpp"
#include "support/no_docs.hpp"
#include "support/peer_run.hpp"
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
    // As the program's entry does first: the git library set up before any thread of the session uses it.
    (void)ostrel_git::init();
    if (note != nullptr) {
        const std::string path = note;
        ostrel_tui::term::set_after_start([path](ostrel_tui::app::App& app) {
            app.core.vault.set_text(paths::Path(path), "edited by the bench\n");
            // The bench hangs up once it sees the edit made: the start reads the notes after its
            // first frame, and a hang-up before the edit would find nothing to save.
            app.note("the bench edited a note");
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

// The first frame's first bytes: the screen cleared after the terminal was taken. The frame ends with the
// cursor shown or hidden, after its last row (the status line).
constexpr std::string_view first_frame = "\x1b[0m\x1b[2J";
constexpr std::string_view frame_end = "\x1b[?25";

// The program timed: the one built beside this bench, or the one named by BENCH_QUONDEL_TUI (to time two
// builds in the same period).
std::string program_file() {
    const char* other = std::getenv("BENCH_QUONDEL_TUI");
    return other != nullptr && *other != '\0' ? other : QUONDEL_TUI_PROGRAM;
}

// A figure of /proc/PID/status in MiB (VmRSS, VmHWM, RssFile), 0 when it cannot be read.
double status_mb(pid_t pid, std::string_view field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
            line[field.size()] == ':')
            return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    }
    return 0;
}

// The bytes of the notes' text (the .md files), which the memory figures are set against.
double note_text_mb(const fsys::path& dir, const support::SynthVault& made) {
    std::uintmax_t bytes = 0;
    for (const auto& p : made.paths) {
        if (p.extension() == ".md") bytes += fsys::file_size(dir / p);
    }
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// One start of the program to its first frame: the ms; the memory it holds (its anonymous resident pages:
// the heap, the stacks) right after the frame and once the start's work behind it is done; then its
// resident total with the program's and the libraries' pages.
struct Start {
    double ms = 0;
    double held_frame = 0;
    double held_later = 0;
    double rss_later = 0;
    double file_pages = 0;
};

// When the program had written its first frame (read up to its end), or none when it did not in 60 s.
std::optional<Clock::time_point> frame_written(bench_pty::PtyRun& app) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
        const std::optional<Clock::time_point> last = app.settle(1, 100);
        const std::size_t at = app.seen.find(first_frame);
        if (last && at != std::string::npos && app.seen.find(frame_end, at) != std::string::npos) return last;
    }
    return std::nullopt;
}

std::optional<Start> start_once(const std::string& dir, const std::string& home) {
    const auto t0 = Clock::now();
    bench_pty::PtyRun app({program_file(), dir}, bench_pty::home_env(home), 120, 40);
    const std::optional<Clock::time_point> framed = frame_written(app);
    if (!framed) return std::nullopt;
    Start s;
    s.ms = bench_pty::ms_between(t0, *framed);
    s.held_frame = status_mb(app.pid(), "RssAnon");
    app.settle(1000, 1000);
    s.held_later = status_mb(app.pid(), "RssAnon");
    s.rss_later = status_mb(app.pid(), "VmRSS");
    s.file_pages = status_mb(app.pid(), "RssFile");
    if (app.quit_rss_mb("q") == 0) return std::nullopt;
    return s;
}

// Start to first frame on a vault of `notes` notes beside rg and the opening process, interleaved so that
// a change in the machine's load falls on all alike. The vault's first note goes to `first_note`.
bool frames(const std::string& self, const fsys::path& base, std::size_t notes, int runs, bool keep,
            std::string& first_note) {
    const fsys::path dir = base / ("vault-" + std::to_string(notes));
    const support::SynthVault made = support::make_vault(dir, notes, 42);
    first_note = made.paths.front().generic_string();
    const double text_mb = note_text_mb(dir, made);
    const std::string home = (base / ("home-" + std::to_string(notes))).string();
    fsys::create_directories(home);
    const std::string folder = dir.string(), word = "garden";
    // The page cache warm for all, the program's settings and session written once.
    (void)bench_peer::run({"rg", "-c", word, folder});
    (void)run_open(self, folder);
    if (!start_once(folder, home)) {
        std::fprintf(stderr, "the program drew no frame\n");
        return false;
    }
    std::vector<double> framed, opened, rg1, rg_all, held_frame, held_later, rss_later, file_pages;
    const std::string load_before = bench_peer::load_average();
    for (int i = 0; i < runs; ++i) {
        const std::optional<Start> s = start_once(folder, home);
        if (!s) {
            std::fprintf(stderr, "the program drew no frame or did not quit\n");
            return false;
        }
        framed.push_back(s->ms);
        held_frame.push_back(s->held_frame);
        held_later.push_back(s->held_later);
        rss_later.push_back(s->rss_later);
        file_pages.push_back(s->file_pages);
        opened.push_back(run_open(self, folder));
        rg1.push_back(bench_peer::run({"rg", "-j1", "-c", word, folder}).ms);
        rg_all.push_back(bench_peer::run({"rg", "-c", word, folder}).ms);
    }
    const double f = median(framed), o = median(opened), r1 = median(rg1), ra = median(rg_all);
    std::printf("%zu notes (%.1f MiB of note text), median of %d fresh processes each, load %s -> %s\n",
                notes, text_mb, runs, load_before.c_str(), bench_peer::load_average().c_str());
    std::printf("  start to first frame   %8.1f ms   (%.1f-%.1f)\n", f,
                *std::min_element(framed.begin(), framed.end()),
                *std::max_element(framed.begin(), framed.end()));
    std::printf("  rg -j1 -c %s       %8.1f ms   frame / rg -j1 = %.2f   (target <= 1)\n", word.c_str(), r1,
                f / r1);
    std::printf("  rg -c %s           %8.1f ms   frame / rg     = %.2f   (target <= 1.5)\n", word.c_str(), ra,
                f / ra);
    std::printf("  vault open (process)   %8.1f ms   frame / open   = %.2f   (target <= 1.2)\n", o, f / o);
    if (notes >= 50000) std::printf("  first frame on %zu notes: target <= 1500 ms\n", notes);
    const double hf = median(held_frame), hl = median(held_later);
    std::printf(
        "  memory held            %8.1f MiB at the frame (%.2fx the text), %.1f MiB 1 s later (%.2fx)   "
        "(target <= 2x)\n",
        hf, hf / text_mb, hl, hl / text_mb);
    std::printf("    resident 1 s later %.1f MiB, of which program and library pages %.1f MiB\n",
                median(rss_later), median(file_pages));
    if (!keep) fsys::remove_all(dir);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--open") return open_only(argv[2]);
    if ((argc == 3 || argc == 4) && std::string(argv[1]) == "--program")
        return program(argv[2], argc == 4 ? argv[3] : nullptr);
    int runs = 7;
    bool small = false, keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        if (a == "--small") small = true;
        if (a == "--keep") keep = true;
    }
    const std::string self = fsys::canonical("/proc/self/exe");
    const fsys::path base =
        fsys::temp_directory_path() / ("quondel-session-bench-" + std::to_string(::getpid()));
    fsys::remove_all(base);
    std::printf("machine: %u threads, program %s\n", std::thread::hardware_concurrency(),
                program_file().c_str());
    std::string note, unused;
    if (!frames(self, base, 10000, runs, true, note)) return 1;
    if (!small && !frames(self, base, 50000, std::max(3, runs / 2), keep, unused)) return 1;

    // The hang-up and the idle wake-ups, on the vault of 10,000 notes.
    const fsys::path dir = base / "vault-10000";
    std::string original;
    {
        std::ifstream in(dir / note, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        original = s.str();
    }
    const std::string home = (base / "home").string();
    fsys::create_directories(home);

    std::vector<double> hung_up;
    for (int i = 0; i < runs; ++i) {
        auto app = on_pty(self, dir.string(), home, note.c_str());
        if (!app->wait_for(first_frame) || !app->wait_for("the bench edited a note")) {
            std::fprintf(stderr, "the program drew no frame or made no edit\n");
            return 1;
        }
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

    std::printf("10000 notes, the shell's own entry\n");
    std::printf("  SIGHUP to exit, 1 edit %8.1f ms   (target <= 100 ms)\n", median(hung_up));
    std::printf("  idle wake-ups in 5 s   %8ld      (target 0)\n", idle);
    if (!keep) fsys::remove_all(base);
    return 0;
}
