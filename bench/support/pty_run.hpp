// A program on a pseudo-terminal of its own, for benchmarks that time what a user feels: a key written,
// then the time until the program wrote its last byte of the answer (no output for a few ms after it, the
// wait not counted); a text awaited; the program's exit, CPU time and peak memory. Used to time
// quondel-tui and its peer tools on the same keys.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench_pty {

using Clock = std::chrono::steady_clock;

inline double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

class PtyRun {
  public:
    PtyRun(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
           std::uint16_t cols, std::uint16_t rows) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        grantpt(master_);
        unlockpt(master_);
        const std::string slave = ptsname(master_);
        winsize ws{};
        ws.ws_col = cols;
        ws.ws_row = rows;
        ioctl(master_, TIOCSWINSZ, &ws);
        pid_ = fork();
        if (pid_ == 0) {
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
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;
    ~PtyRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(master_);
    }

    // Reads until nothing came for `quiet` ms (the first byte waited for up to `first_wait` ms); the time of
    // the last byte read, or none. Everything read is kept in `seen` (the last 64 KiB).
    std::optional<Clock::time_point> settle(int quiet, int first_wait = 10000) {
        std::optional<Clock::time_point> last;
        int wait = first_wait;
        char buf[65536];
        while (true) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, wait) <= 0) return last;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return last;
            last = Clock::now();
            seen.append(buf, static_cast<std::size_t>(n));
            if (seen.size() > 65536) seen.erase(0, seen.size() - 65536);
            wait = quiet;
        }
    }
    // Reads until `needle` came (it may span reads); false when the program ended or after `limit`.
    bool wait_for(std::string_view needle, std::chrono::seconds limit = std::chrono::seconds(60)) {
        std::string tail;
        const auto end = Clock::now() + limit;
        char buf[65536];
        while (Clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            tail.append(buf, static_cast<std::size_t>(n));
            if (tail.find(needle) != std::string::npos) return true;
            if (tail.size() > needle.size()) tail.erase(0, tail.size() - needle.size());
        }
        return false;
    }
    // Writes keys, reading nothing.
    void type(std::string_view bytes) { write_all(bytes); }
    // Writes keys and reads until `needle` came (it may span reads), keeping what was read in `seen`: for
    // a program that keeps writing (a stream on its screen), where no quiet ends the answer to a key. The
    // ms until the read that brought the needle, or -1 when it did not come within `limit_ms`.
    double key_until(std::string_view bytes, std::string_view needle, int limit_ms = 5000) {
        const auto t0 = Clock::now();
        write_all(bytes);
        const auto end = t0 + std::chrono::milliseconds(limit_ms);
        std::size_t from = seen.size();
        char buf[65536];
        while (Clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return -1;
            const auto now = Clock::now();
            // Back by the needle's length less one, for a needle that spans two reads.
            from = from >= needle.size() ? from - (needle.size() - 1) : 0;
            seen.append(buf, static_cast<std::size_t>(n));
            const bool found = seen.find(needle, from) != std::string::npos;
            if (seen.size() > 65536) seen.erase(0, seen.size() - 65536);
            if (found) return ms_between(t0, now);
            from = seen.size();
        }
        return -1;
    }
    // Reads for `ms`, keeping what was read in `seen`.
    void read_for(int ms) {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        char buf[65536];
        for (auto now = Clock::now(); now < end; now = Clock::now()) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1,
                     static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(end - now).count())) <= 0)
                continue;
            const ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) return;
            seen.append(buf, static_cast<std::size_t>(n));
            if (seen.size() > 65536) seen.erase(0, seen.size() - 65536);
        }
    }
    // Reads away what the program wrote so far, without waiting (the pty must not fill up).
    void drain() {
        char buf[65536];
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && read(master_, buf, sizeof buf) > 0) {
        }
    }
    // Waits for the program to end, reading its output away; its exit status (128 + the signal when a
    // signal ended it).
    int wait_exit() {
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            drain();
            usleep(200);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    pid_t pid() const { return pid_; }

    // Writes keys and reads the answer away, untimed.
    void send(std::string_view bytes, int quiet = 300, int first_wait = 2000) {
        write_all(bytes);
        settle(quiet, first_wait);
    }
    // Writes keys; the ms until the last byte of the answer (0 when none came).
    double key(std::string_view bytes, int quiet = 3) {
        const auto t0 = Clock::now();
        write_all(bytes);
        const std::optional<Clock::time_point> last = settle(quiet);
        return last ? ms_between(t0, *last) : 0;
    }

    // Writes `quit` and reads the answer away until the program ends (at most `limit`); its peak RSS in
    // MB from its exit, 0 when it did not end in time (it is then killed as the run ends).
    double quit_rss_mb(std::string_view quit, std::chrono::seconds limit = std::chrono::seconds(20)) {
        write_all(quit);
        int status = 0;
        rusage u{};
        const auto end = Clock::now() + limit;
        pid_t got = 0;
        while ((got = wait4(pid_, &status, WNOHANG, &u)) == 0 && Clock::now() < end) settle(5, 5);
        if (got != pid_) return 0;
        pid_ = -1;
        return static_cast<double>(u.ru_maxrss) / 1024.0;
    }

    // The CPU time the program has used so far (user and system, in ms; 0 once it ended), read from
    // /proc: timing a stretch of keys by it leaves out the waits that load adds to their wall time.
    double cpu_ms() const {
        if (pid_ <= 0) return 0;
        std::FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
        if (f == nullptr) return 0;
        char buf[1024];
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = 0;
        // The fields after the command's name (in parentheses, which may hold spaces): utime and stime
        // are the 12th and 13th of them.
        const char* p = std::strrchr(buf, ')');
        if (p == nullptr) return 0;
        unsigned long long utime = 0, stime = 0;
        if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
            return 0;
        return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

    std::string seen;

  private:
    void write_all(std::string_view bytes) {
        if (::write(master_, bytes.data(), bytes.size()) < 0) std::exit(1);
    }

    int master_ = -1;
    pid_t pid_ = -1;
};

// The environment that gives quondel-tui `home` as its home, with its XDG folders below it.
inline std::vector<std::pair<std::string, std::string>> home_env(const std::string& home) {
    return {{"HOME", home},
            {"XDG_DATA_HOME", home + "/data"},
            {"XDG_CONFIG_HOME", home + "/config"},
            {"XDG_STATE_HOME", home + "/state"},
            {"XDG_CACHE_HOME", home + "/cache"}};
}

// The median and the 99th percentile of key times, with the program's peak RSS.
struct Figures {
    double p50 = 0;
    double p99 = 0;
    double rss_mb = 0;
};

inline Figures figures(std::vector<double> ms, double rss_mb) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return {0, 0, rss_mb};
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
    return {at(0.50), at(0.99), rss_mb};
}

// A note of `lines` lines of Markdown: headings, list items with links and tags, prose, and (with
// `fences`) a code fence now and then.
inline std::string big_note(std::size_t lines, bool fences) {
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        if (i % 50 == 0) {
            text += "## Section " + std::to_string(i / 50) + "\n";
        } else if (fences && i % 997 == 0) {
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

// The median and the largest of a sample.
struct Spread {
    double p50 = 0;
    double max = 0;
};

inline Spread spread(std::vector<double> ms) {
    if (ms.empty()) return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace bench_pty
