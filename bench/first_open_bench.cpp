// The first opening of a vault in a fresh process, as a user's start does it: synthetic vaults of 10,000
// notes (about 43 MB) and 50,000 notes, each opened by several new processes (the median is shown), against
// `rg -j1 -c WORD` and `rg -c WORD` over the same folder, each run as a new process too, in the same run.
// Each process opens the vault as the program starts: it lists the folder, reads the note shown first and
// makes its page and the tree (the frame drawn before the other notes are read), reads every other note,
// and makes the frame that shows the note's backlink count. Two figures of each: the open (from the
// listing until every note is read), and the first frame with the count, from the moment the process was
// started, set against rg's whole run, start to exit; its CPU time is the process's own up to then.
// Each process also builds the vault's rows for bases once after that, and reports its peak memory
// and how much of it is the program's and its libraries' pages (mapped files, counted in the peak too).
// The opening processes start with large pages for the heap, as `sys::restart_with_large_pages` gives a
// program (`--small-pages` measures them without).
// The 10,000 notes are also opened with the processes held to two CPUs and to one (as `taskset -c` holds
// them, `rg -j1` too), interleaved with the runs on every CPU this process may use.
// Targets: 10,000 notes' first frame <= rg -j1 (0.7x the aim) and <= 1.5x rg on all cores; held to two
// CPUs <= rg -j1 held alike (0.8x the aim), to one CPU <= 1.5x; 50,000 notes <= 1.5 s; the first full
// build of the rows <= 60 ms for 10,000 notes; peak memory <= 2x the note text.
//
//     bench_first_open [--small] [--small-pages] [--runs N] [--keep] [--all-cores]     (--keep leaves the
//     vaults in the temporary folder; --all-cores runs no held processes)
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/sys/large_pages.hpp"
#include "ostrel_core/sys/parallel.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_tui/read/note_page.hpp"
#include "ostrel_tui/theme/theme.hpp"
#include "support/no_docs.hpp"
#include "support/peer_run.hpp"
#include "support/synth_vault.hpp"

namespace {

using namespace ostrel_core;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double peak_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// The process's resident pages that are files mapped in (the program and its libraries, which the peak
// counts too), from /proc/self/status; they only grow, so their figure at the end is theirs at the peak.
double file_pages_mb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("RssFile:", 0) == 0) return std::strtod(line.c_str() + 8, nullptr) / 1024.0;
    }
    return 0;
}

// The steady clock's reading in ms: the same clock in every process, so that a child's moment can be set
// against the moment its parent started it.
double steady_ms(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// The child: opens the vault once, makes what its first frame shows of the notes, builds its rows once,
// and prints what it measured on one line.
int child(const char* dir) {
    const paths::Path root{std::string(dir)};
    support::NoDocs docs;
    app::Core core;
    vault::Vault& v = core.vault;
    const auto theme = ostrel_tui::theme::Theme::from_env();
    const double c0 = cpu_ms();
    const auto t0 = Clock::now();
    // As the program starts (`Core::start_on` with `Reads::Later`, then the terminal session): the folder is
    // listed, the note shown first is read and drawn with the tree, then every other note is read, and the
    // frame after that shows the note's backlink count.
    v.open_reads = note::Reads::Later;
    auto [ok, effects] = v.open_in(root, note::canonical_or_self(root), {}, docs);
    if (!ok) return 1;
    std::optional<paths::Path> first;
    for (const auto& e : effects) {
        if (const auto* o = e.as<effects::Opened>()) first = o->path;
    }
    std::size_t rows_shown = v.tree()->size();
    if (first) {
        v.read_listed(std::span<const paths::Path>(&*first, 1));
        rows_shown += ostrel_tui::read::page_with(core, *first, 100, theme, {}, {}).rows.size();
    }
    v.read_rest();
    const double open = ms_since(t0);
    const double open_cpu = cpu_ms() - c0;
    const double open_peak = peak_mb();
    std::size_t backs = 0;
    if (first) {
        rows_shown =
            v.tree()->size() + ostrel_tui::read::page_with(core, *first, 100, theme, {}, {}).rows.size();
        backs = v.backlink_count(*first);
    }
    const auto framed = Clock::now();
    const double frame_cpu = cpu_ms();
    const double c1 = cpu_ms();
    const auto t1 = Clock::now();
    auto index = v.base_index();
    const double rows = ms_since(t1);
    const double rows_cpu = cpu_ms() - c1;
    std::uint64_t text = 0;
    for (const auto& n : v.notes) text += n.text_size();
    std::printf("%.3f %.3f %.3f %.3f %.3f %.3f %llu %zu %.3f %.6f %.3f %zu %zu\n", open, open_cpu, rows,
                rows_cpu, open_peak, peak_mb(), static_cast<unsigned long long>(text),
                index ? index->rows.size() : 0, file_pages_mb(), steady_ms(framed), frame_cpu, rows_shown,
                backs);
    return 0;
}

using bench_peer::Ran;
using bench_peer::run;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    if (v.empty()) return 0;
    const std::size_t m = v.size() / 2;
    return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Every file an hour old, as in a vault at rest.
void age_files(const std::filesystem::path& dir, const support::SynthVault& made) {
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 3600;
    times[1] = times[0];
    for (const auto& p : made.paths) utimensat(AT_FDCWD, (dir / p).c_str(), times, 0);
}

// The CPUs this process may run on, in order.
std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// Holds this thread, and so the processes it starts, to `cpus` (all of them when empty), as `taskset` does.
void hold_to(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus) CPU_SET(cpu, &set);
    if (!cpus.empty() && sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

std::string cpu_list(const std::vector<int>& cpus) {
    std::string text;
    for (int cpu : cpus) text += (text.empty() ? "" : ",") + std::to_string(cpu);
    return text;
}

// What the opening processes and the peers took with the processes held to some CPUs.
struct Held {
    std::vector<int> cpus;
    std::vector<double> open, open_cpu, frame, frame_cpu, rows, rows_cpu, peak_open, peak_all, file_pages,
        rg1, rg_all;
};

void measure(const std::string& self, std::size_t count, int runs, bool keep, bool held_too) {
    const auto dir = std::filesystem::temp_directory_path() / ("quondel-first-open-" + std::to_string(count));
    std::filesystem::remove_all(dir);
    support::SynthVault made = support::make_vault(dir, count, 42);
    age_files(dir, made);
    const std::string folder = dir.string();
    const std::string word = "garden";
    // Warm the page cache.
    (void)run({"rg", "-c", word, folder});
    (void)run({self, "--child", folder});

    // All the CPUs this process may use, then held to two and to one of them (a laptop's, a small
    // machine's), as `taskset -c` holds a process: the program and rg alike.
    const std::vector<int> all = allowed_cpus();
    std::vector<Held> helds(1);
    helds[0].cpus = all;
    if (held_too && all.size() > 2) helds.emplace_back().cpus = {all[0], all[1]};
    if (held_too && all.size() > 1) helds.emplace_back().cpus = {all[0]};
    double text_mb = 0;
    std::size_t row_count = 0;
    std::size_t shown = 0;
    std::size_t backs = 0;
    const std::string load_before = bench_peer::load_average();
    for (int i = 0; i < runs; ++i) {
        // Interleaved, so that a change in the machine's load falls on all of them alike.
        for (Held& h : helds) {
            hold_to(h.cpus);
            Ran c = run({self, "--child", folder});
            std::istringstream in(c.out);
            double o = 0, oc = 0, r = 0, rc = 0, po = 0, pa = 0, fp = 0, framed = 0, fc = 0;
            unsigned long long text = 0;
            if (!c.ok || !(in >> o >> oc >> r >> rc >> po >> pa >> text >> row_count >> fp >> framed >> fc >>
                           shown >> backs)) {
                std::fprintf(stderr, "the opening process failed\n");
                std::exit(1);
            }
            h.open.push_back(o);
            h.open_cpu.push_back(oc);
            h.frame.push_back(framed - steady_ms(c.started));
            h.frame_cpu.push_back(fc);
            h.rows.push_back(r);
            h.rows_cpu.push_back(rc);
            h.peak_open.push_back(po);
            h.peak_all.push_back(pa);
            h.file_pages.push_back(fp);
            text_mb = static_cast<double>(text) / (1024.0 * 1024.0);
            h.rg1.push_back(run({"rg", "-j1", "-c", word, folder}).ms);
            if (h.cpus.size() == all.size()) h.rg_all.push_back(run({"rg", "-c", word, folder}).ms);
        }
        hold_to(all);
    }
    const Held& a = helds[0];
    const double o = median(a.open), f = median(a.frame), r1 = median(a.rg1), ra = median(a.rg_all);
    std::printf("%zu notes (%.1f MiB of note text, %zu rows), median of %d fresh processes, load %s -> %s\n",
                count, text_mb, row_count, runs, load_before.c_str(), bench_peer::load_average().c_str());
    std::printf("  first open          %8.1f ms  (CPU %.1f ms)\n", o, median(a.open_cpu));
    std::printf("  start to first frame %7.1f ms  (CPU %.1f ms; %zu rows of tree and page, %zu backlinks)\n",
                f, median(a.frame_cpu), shown, backs);
    std::printf(
        "  rg -j1 -c %s   %8.1f ms   frame / rg -j1 = %.2f   (target <= 1, aim 0.7)   open / rg -j1 = %.2f\n",
        word.c_str(), r1, f / r1, o / r1);
    std::printf("  rg -c %s       %8.1f ms   frame / rg     = %.2f   (target <= 1.5)\n", word.c_str(), ra,
                f / ra);
    std::printf("  first rows build    %8.1f ms  (CPU %.1f ms)   (target <= 60 ms for 10,000 notes)\n",
                median(a.rows), median(a.rows_cpu));
    std::printf(
        "  peak memory         %8.1f MiB after the open (%.2fx the text), %.1f MiB after the rows "
        "(%.2fx)   (target <= 2x)\n",
        median(a.peak_open), median(a.peak_open) / text_mb, median(a.peak_all), median(a.peak_all) / text_mb);
    std::printf("    of which program and library pages %.1f MiB (%.2fx the text)\n", median(a.file_pages),
                median(a.file_pages) / text_mb);
    for (std::size_t k = 1; k < helds.size(); ++k) {
        const Held& h = helds[k];
        const bool one = h.cpus.size() == 1;
        const double hf = median(h.frame), hr = median(h.rg1);
        std::printf(
            "  held to %zu CPU%s (%s): start to first frame %.1f ms (CPU %.1f ms), first open %.1f ms, rg "
            "-j1 "
            "%.1f ms\n    frame / rg -j1 = %.2f   (target <= %s)   open / rg -j1 = %.2f   peak %.1f MiB\n",
            h.cpus.size(), one ? "" : "s", cpu_list(h.cpus).c_str(), hf, median(h.frame_cpu), median(h.open),
            hr, hf / hr, one ? "1.5" : "1, aim 0.8", median(h.open) / hr, median(h.peak_open));
    }
    if (!keep) std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--child") {
        // As the program does at its start (a no-op when GLIBC_TUNABLES already says how to use them).
        ostrel_core::sys::restart_with_large_pages(argv);
        return child(argv[2]);
    }
    bool small = false;
    bool keep = false;
    bool held = true;
    int runs = 7;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--small") small = true;
        if (a == "--keep") keep = true;
        if (a == "--all-cores") held = false;
        // The user's choice of no huge pages, which the restart of the opening process respects.
        if (a == "--small-pages") setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", 1);
        if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::printf("machine: %u threads; this process may use %u CPUs (%s)\n",
                std::thread::hardware_concurrency(), ostrel_core::sys::cores(),
                cpu_list(allowed_cpus()).c_str());
    measure(self, 10000, runs, keep, held);
    if (!small) measure(self, 50000, std::max(3, runs / 2), keep, false);
}
