#include "ostrel_core/sys/large_pages.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "ostrel_core/sys/parallel.hpp"

namespace ostrel_core::sys {

namespace {

// Transparent huge pages where the system gives them on request, and the heap grown 16 MiB at a time so
// that whole huge pages fit in each growth (the default of 128 KiB would leave most of it in small pages).
constexpr std::string_view kLargePages = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=16777216";
constexpr std::string_view kArenas = "glibc.malloc.arena_max";
// Blocks of up to 32 MiB (the most the allocator allows) from the heap and its huge pages too. Above its
// default threshold the allocator maps each block apart, which the kernel fills 4 KiB at a time, and
// gives it back when freed: every buffer of megabytes (a long page's rows, a long row's copy) was filled
// afresh, page by page; a long page's first build spent most of its time there.
constexpr std::string_view kThreshold = "glibc.malloc.mmap_threshold";
constexpr std::string_view kThresholdBytes = "33554432";
// glibc ignores a GLIBC_TUNABLES value longer than this.
constexpr std::size_t kLongest = 4095;

}  // namespace

unsigned heap_arenas(unsigned cores) {
    return std::max(2u, (cores + 1) / 2);
}

std::optional<std::string> tunables_with_large_pages(std::optional<std::string_view> current,
                                                     unsigned cores) {
    std::string out(current.value_or(""));
    // Either setting given by the user stands: it is theirs to tune.
    if (out.find("glibc.malloc.hugetlb") != std::string::npos) return std::nullopt;
    if (out.find("glibc.malloc.top_pad") != std::string::npos) return std::nullopt;
    const bool own_arenas = out.find(kArenas) != std::string::npos;
    const bool own_threshold = out.find(kThreshold) != std::string::npos;
    if (!out.empty() && out.back() != ':') out.push_back(':');
    out += kLargePages;
    if (!own_threshold) {
        out += ':';
        out += kThreshold;
        out += '=';
        out += kThresholdBytes;
    }
    if (!own_arenas) {
        out += ':';
        out += kArenas;
        out += '=';
        out += std::to_string(heap_arenas(cores));
    }
    if (out.size() > kLongest) return std::nullopt;
    return out;
}

void restart_with_large_pages(char** argv) {
    if (argv == nullptr || argv[0] == nullptr) return;
    const char* before = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    const std::optional<std::string> wanted = tunables_with_large_pages(saved, cores());
    // The restarted program finds the settings in place and goes on: it never restarts twice.
    if (!wanted || setenv("GLIBC_TUNABLES", wanted->c_str(), 1) != 0) return;
    // The program's own file by its name, so that the restarted process keeps its name in ps and top
    // (through /proc/self/exe it would be called "exe"); the link itself where the name cannot be read.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof self - 1) {
        self[n] = '\0';
        execv(self, argv);
    }
    execv("/proc/self/exe", argv);
    // No restart (no /proc, an exec refused): the program runs on as it is, with the environment it had.
    if (saved) {
        setenv("GLIBC_TUNABLES", saved->c_str(), 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
}

}  // namespace ostrel_core::sys
