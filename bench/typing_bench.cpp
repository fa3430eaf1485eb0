// What typing feels like in quondel-tui itself, key to frame written, with vim (`vim -u NONE -N`) as the
// peer: both programs run on a pseudo-terminal of the same size and get the same keys, one at a time; a
// key counts as done once the program has written its frame (no output for 3 ms after the last byte, the
// wait not counted).
// - 1,000 characters typed in Insert mode at line 50,000 of a 100,000-line note, with the backlinks side
//   list shown (120 x 40); target p99 <= 8 ms and <= 2x vim's;
// - one line of 1 MB, wrap on, text 100 columns wide: `l` x 200 and `gj` x 200; target <= 5 ms per key.
// Peak RSS of both from their exit.
//
//     bench_typing
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

namespace {

using Clock = std::chrono::steady_clock;
namespace fsys = std::filesystem;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double rss_mb = 0;
};

Figures figures(std::vector<double> ms, double rss_mb) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return {0, 0, rss_mb};
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    return {at(0.50), at(0.99), rss_mb};
}

// A note of `lines` lines of Markdown: headings, list items, links, tags and a code fence now and then.
std::string big_note(std::size_t lines) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i % 50 == 0) {
            text += "## Section " + std::to_string(i / 50) + "\n";
        } else if (i % 997 == 0) {
            text += "```\n";
        } else if (i % 7 == 0) {
            text += "- item with a [[Link " + std::to_string(i % 300) + "]] and #tag" +
                    std::to_string(i % 9) + "\n";
        } else {
            text += "Plain words of line " + std::to_string(i) + " that run on for a while, as prose does.\n";
        }
    }
    return text;
}

std::string long_line(std::size_t bytes) {
    std::string line;
    while (line.size() < bytes) line += "word" + std::to_string(line.size() % 97) + " ";
    line.resize(bytes);
    return line + "\n";
}

// A program on a pseudo-terminal of its own.
struct Pty {
    int master = -1;
    pid_t pid = -1;

    Pty(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
        std::uint16_t cols, std::uint16_t rows) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master);
        unlockpt(master);
        const std::string slave = ptsname(master);
        winsize ws{};
        ws.ws_col = cols;
        ws.ws_row = rows;
        ioctl(master, TIOCSWINSZ, &ws);
        pid = fork();
        if (pid == 0) {
            setsid();
            const int tty = open(slave.c_str(), O_RDWR);
            ioctl(tty, TIOCSCTTY, 0);
            const int null = open("/dev/null", O_WRONLY);
            dup2(tty, 0);
            dup2(tty, 1);
            dup2(null, 2);
            setenv("TERM", "xterm-256color", 1);
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
    }
    ~Pty() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
    }

    // Reads until nothing came for `quiet` ms; the time of the last byte read (or none).
    std::optional<Clock::time_point> settle(int quiet, int first_wait = 10000) {
        std::optional<Clock::time_point> last;
        int wait = first_wait;
        char buf[65536];
        while (true) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, wait) <= 0) return last;
            if (read(master, buf, sizeof buf) <= 0) return last;
            last = Clock::now();
            wait = quiet;
        }
    }
    void send(std::string_view bytes, int quiet = 300) {
        if (::write(master, bytes.data(), bytes.size()) < 0) std::exit(1);
        settle(quiet, 2000);
    }
    double key(std::string_view bytes) {
        const auto t0 = Clock::now();
        if (::write(master, bytes.data(), bytes.size()) < 0) std::exit(1);
        const std::optional<Clock::time_point> last = settle(3);
        return last ? ms_between(t0, *last) : 0;
    }
    double quit_rss_mb(std::string_view quit) {
        if (::write(master, quit.data(), quit.size()) < 0) std::exit(1);
        int status = 0;
        rusage u{};
        const auto end = Clock::now() + std::chrono::seconds(20);
        pid_t got = 0;
        while ((got = wait4(pid, &status, WNOHANG, &u)) == 0 && Clock::now() < end) settle(5, 5);
        if (got == pid) pid = -1;
        return static_cast<double>(u.ru_maxrss) / 1024.0;
    }
};

Pty vim(const fsys::path& file, const std::string& start, std::uint16_t cols, std::uint16_t rows) {
    return Pty({"vim", "-u", "NONE", "-N", "-n", "-i", "NONE", start, file.string()}, {}, cols, rows);
}

// quondel-tui on the vault with its own home; the note is opened through the switcher.
Pty ours(const fsys::path& vault, const fsys::path& home, std::string_view note, std::uint16_t cols,
         std::uint16_t rows) {
    Pty p({QUONDEL_TUI_PROGRAM, vault.string()},
          {{"HOME", home.string()},
           {"XDG_DATA_HOME", (home / "data").string()},
           {"XDG_CONFIG_HOME", (home / "config").string()},
           {"XDG_STATE_HOME", (home / "state").string()},
           {"XDG_CACHE_HOME", (home / "cache").string()}},
          cols, rows);
    p.settle(1000, 20000);
    p.send("\x0f");
    p.send(note);
    p.send("\r", 1000);
    return p;
}

void print(const char* what, const Figures& o, const Figures& v) {
    std::printf("%s\n", what);
    std::printf("  ours  p50 %7.3f ms  p99 %7.3f ms  peak RSS %7.1f MB\n", o.p50, o.p99, o.rss_mb);
    std::printf("  vim   p50 %7.3f ms  p99 %7.3f ms  peak RSS %7.1f MB\n", v.p50, v.p99, v.rss_mb);
    std::printf("  ratio p50 %.2f  p99 %.2f\n", v.p50 > 0 ? o.p50 / v.p50 : 0, v.p99 > 0 ? o.p99 / v.p99 : 0);
    std::fflush(stdout);
}

}  // namespace

int main() {
    const fsys::path dir = fsys::temp_directory_path() / ("bench_typing_" + std::to_string(getpid()));
    const fsys::path vault = dir / "vault", home = dir / "home";
    fsys::create_directories(vault);
    fsys::create_directories(home);
    const std::string typed_text = "Quick notes -- typed \"as usual\" (c) while the day goes on... ";
    // `:q!` after Esc for vim; for ours Esc twice and q (the edits are saved on the way out).
    const std::string quit_ours = "\x1b", quit_vim = "\x1b:q!\r";

    {
        std::ofstream(vault / "big.md") << big_note(100'000);
        for (int i = 0; i < 60; ++i)
            std::ofstream(vault / ("linker " + std::to_string(i) + ".md")) << "See [[big]] for more.\n";
        std::vector<double> ours_ms, vim_ms;
        double ours_rss = 0;
        {
            Pty o = ours(vault, home, "big", 120, 40);
            o.send("B");       // the backlinks side list
            o.send("\x1b[Z");  // back to the main pane
            o.send("e");
            o.send("50001G");
            o.send("A");
            for (int i = 0; i < 1000; ++i)
                ours_ms.push_back(o.key(std::string(1, typed_text[i % typed_text.size()])));
            o.send(quit_ours, 200);
            o.send(quit_ours, 200);
            ours_rss = o.quit_rss_mb("q");
        }
        Pty v = vim(vault / "big.md", "+50001", 120, 40);
        v.settle(300);
        v.send("A");
        for (int i = 0; i < 1000; ++i)
            vim_ms.push_back(v.key(std::string(1, typed_text[i % typed_text.size()])));
        const double vim_rss = v.quit_rss_mb(quit_vim);
        print("1,000 keys typed at line 50,000 of 100,000, backlinks shown, 120 x 40:",
              figures(ours_ms, ours_rss), figures(vim_ms, vim_rss));
    }
    {
        std::ofstream(vault / "line.md") << long_line(1'000'000);
        for (const char* keys : {"l", "gj"}) {
            std::vector<double> ours_ms, vim_ms;
            double ours_rss = 0;
            {
                // Without the left side list the main pane is the screen's width; its text is 100 wide
                // inside the pane's padding.
                Pty o = ours(vault, home, "line", 102, 40);
                o.send(":");
                o.send("Toggle left sidebar");
                o.send("\r");
                o.send("e");
                for (int i = 0; i < 200; ++i) ours_ms.push_back(o.key(keys));
                o.send(quit_ours, 200);
                ours_rss = o.quit_rss_mb("q");
            }
            Pty v = vim(vault / "line.md", "+1", 100, 40);
            v.settle(300);
            for (int i = 0; i < 200; ++i) vim_ms.push_back(v.key(keys));
            const double vim_rss = v.quit_rss_mb(quit_vim);
            const std::string what = std::string("one 1 MB line, wrap on, width 100: ") + keys + " x 200:";
            print(what.c_str(), figures(ours_ms, ours_rss), figures(vim_ms, vim_rss));
        }
    }
    fsys::remove_all(dir);
    return 0;
}
