// Keys while a script is busy: quondel-tui on a pseudo-terminal runs a script that makes 100,000
// `vault.exists('a.md')` calls, and meanwhile 200 characters are typed into a note's editor, one at a time,
// each timed from the key to the last byte of its frame (target p99 <= 25 ms). The same keys are typed into
// the same note with no script running, and into vim (`vim -u NONE -N`) on the same note: the peers of
// this run. Also the keys that found the script still running (all of them should), and the script's
// time from its start to "Finished in".
//
//     bench_script_keys
//     BENCH_QUONDEL_TUI=/path/to/another/quondel-tui bench_script_keys
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/pty_run.hpp"

namespace {

namespace fsys = std::filesystem;

using bench_pty::Clock;
using bench_pty::Figures;
using bench_pty::figures;
using bench_pty::PtyRun;

constexpr int kKeys = 200;
constexpr double kTargetMs = 25;

void put(const fsys::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

PtyRun ours(const fsys::path& vault, const fsys::path& home) {
    const char* other = std::getenv("BENCH_QUONDEL_TUI");
    return PtyRun({other != nullptr && *other != '\0' ? other : QUONDEL_TUI_PROGRAM, vault.string()},
                  bench_pty::home_env(home.string()), 120, 40);
}

// A key of the typed text: letters, and a blank now and then.
std::string key_at(int i) {
    return i % 7 == 6 ? std::string(" ") : std::string(1, static_cast<char>('a' + i % 26));
}

std::vector<double> type_keys(PtyRun& run) {
    std::vector<double> ms;
    for (int i = 0; i < kKeys; ++i) ms.push_back(run.key(key_at(i)));
    return ms;
}

struct Ours {
    Figures keys;
    int while_running = 0;  // keys typed before the script had finished
    double script_ms = 0;   // the script's run, from the Enter that started it to its last write
    std::string slowest;    // the three slowest keys
};

// When the script wrote its last file (it does so as it ends); none when it did not within 2 minutes.
std::optional<std::chrono::system_clock::time_point> ended_at(const fsys::path& file) {
    const auto until = Clock::now() + std::chrono::minutes(2);
    std::error_code ec;
    while (!fsys::exists(file, ec)) {
        if (Clock::now() > until) return std::nullopt;
        usleep(10'000);
    }
    usleep(50'000);
    const auto t = fsys::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(t));
}

// quondel-tui on the vault: with `busy`, the script runs from the palette first; then the note's editor
// takes the keys.
Ours time_ours(const fsys::path& vault, const fsys::path& home, bool busy) {
    PtyRun run = ours(vault, home);
    run.settle(300);
    std::chrono::system_clock::time_point started{};
    if (busy) {
        fsys::remove(vault / "end.txt");
        run.send(":");
        run.send("Run chatty");
        started = std::chrono::system_clock::now();
        run.send("\r", 20, 2000);
        run.send("[", 20, 2000);  // back to the note, the script's output tab behind it
    }
    run.send("e");  // the note's editor
    run.send("G");
    run.send("o", 20, 2000);  // a new line below the last, in Insert mode
    Ours out;
    std::vector<double> ms;
    std::vector<std::chrono::system_clock::time_point> at;
    for (int i = 0; i < kKeys; ++i) {
        at.push_back(std::chrono::system_clock::now());
        ms.push_back(run.key(key_at(i)));
    }
    out.keys = figures(ms, 0);
    if (busy) {
        const auto ended = ended_at(vault / "end.txt");
        if (!ended) {
            std::fprintf(stderr, "the script did not finish\n");
            std::exit(1);
        }
        for (const auto& t : at) out.while_running += t < *ended ? 1 : 0;
        // The slowest keys, and when they came against the script's end.
        std::vector<int> order(ms.size());
        for (int i = 0; i < kKeys; ++i) order[static_cast<std::size_t>(i)] = i;
        std::sort(order.begin(), order.end(), [&](int x, int y) {
            return ms[static_cast<std::size_t>(x)] > ms[static_cast<std::size_t>(y)];
        });
        for (int k = 0; k < 3; ++k) {
            const auto i = static_cast<std::size_t>(order[static_cast<std::size_t>(k)]);
            out.slowest += "  key " + std::to_string(i) + ": " + std::to_string(ms[i]) + " ms, " +
                           std::to_string(std::chrono::duration<double, std::milli>(at[i] - *ended).count()) +
                           " ms from the script's end\n";
        }
        out.script_ms = std::chrono::duration<double, std::milli>(*ended - started).count();
    }
    run.send("\x1b");
    run.quit_rss_mb("q");
    return out;
}

Figures time_vim(const fsys::path& note) {
    PtyRun run({"vim", "-u", "NONE", "-N", "-n", "-i", "NONE", "+", note.string()}, {}, 120, 40);
    run.settle(300);
    run.send("o", 20, 2000);
    Figures f = figures(type_keys(run), 0);
    run.send("\x1b");
    run.quit_rss_mb(":q!\r");
    return f;
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/bench-script-keys-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const fsys::path dir = tmpl;
    const fsys::path vault = dir / "vault";
    fsys::create_directories(vault);
    put(vault / "a.md", "# A\n");
    std::string note;
    for (int i = 0; i < 200; ++i)
        note += "Line " + std::to_string(i) + " of the note, with some words on it.\n";
    put(vault / "note.md", note);
    put(vault / "chatty.py",
        "import vault\n"
        "for _ in range(100000):\n"
        "    vault.exists('a.md')\n"
        "vault.write('end.txt', 'done')\n");

    // The note open in front, from the session the first run leaves behind.
    const fsys::path home = dir / "home";
    {
        PtyRun run = ours(vault, home);
        run.settle(300);
        run.send("\t");  // the file tree
        run.send("G");   // its last file: note.md
        run.send("\r");  // opened
        run.quit_rss_mb("q");
    }

    const Ours idle = time_ours(vault, home, false);
    put(vault / "note.md", note);
    const Ours busy = time_ours(vault, home, true);
    put(vault / "note.md", note);
    const Figures vim = time_vim(vault / "note.md");
    fsys::remove_all(dir);

    std::printf("%d keys typed into a note's editor, key to frame (ms)\n", kKeys);
    std::printf("  %-42s p50 %6.2f  p99 %6.2f\n", "quondel-tui, a script making 100,000 calls", busy.keys.p50,
                busy.keys.p99);
    std::printf("  %-42s p50 %6.2f  p99 %6.2f\n", "quondel-tui, no script", idle.keys.p50, idle.keys.p99);
    std::printf("  %-42s p50 %6.2f  p99 %6.2f\n", "vim", vim.p50, vim.p99);
    std::printf("  busy / vim p99: %.2fx   busy / idle p99: %.2fx\n", busy.keys.p99 / vim.p99,
                busy.keys.p99 / idle.keys.p99);
    std::printf("  keys typed while the script ran: %d of %d; the script took %.0f ms\n", busy.while_running,
                kKeys, busy.script_ms);
    std::printf("slowest keys while busy:\n%s", busy.slowest.c_str());
    const bool met = busy.keys.p99 <= kTargetMs;
    std::printf("target p99 <= %.0f ms while the script runs: %s\n", kTargetMs, met ? "met" : "MISSED");
    return 0;
}
