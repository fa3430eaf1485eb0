// The presentation bomb of the fuzz seeds (twenty slides of 16 MiB each in a 400 KB file) read as the
// page reads a presentation (`read_document` under the default limits) in a process of its own: its time
// (target < 1 s) and the process's peak memory (target < 64 MB), beside python3's zipfile inflating the
// same slide parts in the same run (the least any reader of every slide must do) as a ratio. The process's
// memory before the read (the program and its libraries) is shown too: the peak counts it.
//
// `bench_slide_bomb read FILE` is the measured process: it prints its time in ms, its peak and its start
// memory in MB, and the Markdown's length.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../ostrel-content/fuzz/support/slide_bomb.hpp"
#include "ostrel_core/content/readers.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double peak_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

int read_once(const char* file) {
    const double start = peak_mb();
    const auto t0 = Clock::now();
    const auto doc = ostrel_core::content::read_document(ostrel_core::paths::Path(file));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    std::printf("%.3f %.3f %.3f %zu\n", ms, peak_mb(), start, doc ? doc->markdown.size() : 0);
    return doc ? 0 : 1;
}

struct Figures {
    double ms = 1e300;
    double peak = 0;
    double start = 0;
    std::size_t markdown = 0;
    bool ok = true;
};

// The best time and the highest peak of `runs` runs of `cmd`, each printing "ms peak start length".
Figures run(const std::string& cmd, int runs) {
    Figures f;
    for (int i = 0; i < runs && f.ok; ++i) {
        FILE* pipe = ::popen(cmd.c_str(), "r");
        double ms = 0;
        double peak = 0;
        double start = 0;
        std::size_t length = 0;
        f.ok = pipe && std::fscanf(pipe, "%lf %lf %lf %zu", &ms, &peak, &start, &length) == 4;
        if (pipe) f.ok = ::pclose(pipe) == 0 && f.ok;
        f.ms = std::min(f.ms, ms);
        f.peak = std::max(f.peak, peak);
        f.start = start;
        f.markdown = length;
    }
    return f;
}

// Inflates every slide part named by the presentation, as python3's standard library does.
const char* const kPeer = R"(import sys, time, resource, zipfile
start = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
t0 = time.perf_counter()
n = 0
with zipfile.ZipFile(sys.argv[1]) as z:
    for name in z.namelist():
        if name.startswith('ppt/slides/'):
            n += len(z.read(name))
ms = (time.perf_counter() - t0) * 1000
print('%.3f %.3f %.3f %d' % (ms, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024, start, n))
)";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "read") == 0) return read_once(argv[2]);

    const auto bytes = fuzz_support::slide_bomb();
    const fs::path dir = fs::temp_directory_path() / ("slide_bomb_bench." + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path deck = dir / "bomb.pptx";
    std::ofstream(deck, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(dir / "peer.py") << kPeer;
    std::printf("slide bomb: 20 slides of 16 MiB each, package %.1f KB\n",
                static_cast<double>(bytes.size()) / 1e3);

    const Figures ours =
        run("'/proc/" + std::to_string(::getpid()) + "/exe' read '" + deck.string() + "'", 5);
    const Figures peer = run("python3 '" + (dir / "peer.py").string() + "' '" + deck.string() + "'", 3);
    fs::remove_all(dir);
    if (!ours.ok) {
        std::printf("  read_document failed\n");
        return 1;
    }
    std::printf(
        "  read_document          %8.1f ms (target < 1000)  peak %6.1f MB (target < 64; %.1f MB at start)"
        "  %zu bytes of Markdown\n",
        ours.ms, ours.peak, ours.start, ours.markdown);
    if (!peer.ok) {
        std::printf("  python3 zipfile          failed or missing\n");
    } else {
        std::printf(
            "  python3 zipfile, slides %8.1f ms (ratio %.1f)   peak %6.1f MB (ratio %.2f)  %zu bytes "
            "inflated\n",
            peer.ms, peer.ms / ours.ms, peer.peak, peer.peak / ours.peak, peer.markdown);
    }
    return 0;
}
