// Saving a changed preference into a 200 KB settings.json that another program changed meanwhile, as
// `Core::pref_into` does: lock, read, read the members another program changed, merge three ways, write
// beside and rename. Target: <= 5 ms without fsync; shown with fsync too, and with the whole file read (as
// when another program wrote it in a form of its own). Compared with jq setting one key of the same file and
// the file being moved into place (`jq -S '.k = v' f > t && mv t f`), start-up included.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/settings/store.hpp"
#include "support/settings_sample.hpp"
#include "support/timing.hpp"

namespace {

using namespace ostrel_core;
using Clock = std::chrono::steady_clock;

void put(const std::filesystem::path& p, const std::string& bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// The best time of `runs` saves, each after the other program's change of "theirs_key" to the file; `cpu`
// gets the best CPU time of one. `whole`: the store forgets what it saw, so it reads the whole file.
double best_save_ms(const std::filesystem::path& dir, int runs, bool durable, bool whole, double& cpu) {
    fs::set_durable(durable);
    settings::Settings mine = bench::settings_sample();
    settings::Settings theirs = mine;
    settings::Store store{paths::Path(dir.string())};
    put(dir / "settings.json", mine.to_json());
    (void)store.load();
    double best = 1e300;
    cpu = 1e300;
    for (int i = 0; i < runs; ++i) {
        // The other program read the file with this one's last change and changed a key of its own.
        theirs.smart_quotes = mine.smart_quotes;
        theirs.snapshot_days = static_cast<std::uint32_t>(i + 100);
        put(dir / "settings.json", theirs.to_json());
        mine.smart_quotes = i % 2 == 0;
        if (whole) store.seen.clear();
        const double c0 = bench_timing::cpu_ms();
        auto t0 = Clock::now();
        auto saved = store.save_within(mine, std::chrono::milliseconds(100));
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        cpu = std::min(cpu, bench_timing::cpu_ms() - c0);
        if (!saved || *saved != settings::Saved::Written) {
            std::fprintf(stderr, "save %d failed: %s\n", i,
                         saved ? "not written" : saved.error().text().c_str());
            std::exit(1);
        }
        best = std::min(best, ms);
    }
    return best;
}

}  // namespace

int main() {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("quondel-settings-store-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::printf("settings.json: %zu bytes\n", bench::settings_sample().to_json().size());
    double fast_cpu = 0;
    double durable_cpu = 0;
    double whole_cpu = 0;
    double fast = best_save_ms(dir, 30, false, false, fast_cpu);
    double durable = best_save_ms(dir, 10, true, false, durable_cpu);
    double whole = best_save_ms(dir, 30, false, true, whole_cpu);
    std::printf("  save with merge, no fsync %7.3f ms  cpu %.3f ms (target 5 ms)\n", fast, fast_cpu);
    std::printf("  save with merge, fsync    %7.3f ms  cpu %.3f ms\n", durable, durable_cpu);
    std::printf("  the whole file read       %7.3f ms  cpu %.3f ms\n", whole, whole_cpu);
    if (std::system("command -v jq >/dev/null 2>&1") == 0) {
        const std::string f = (dir / "settings.json").string();
        const std::string cmd =
            "jq -S '.smart_quotes = true' '" + f + "' > '" + f + ".new' && mv '" + f + ".new' '" + f + "'";
        double jq = 1e300;
        for (int i = 0; i < 5; ++i) {
            auto t0 = Clock::now();
            if (std::system(cmd.c_str()) != 0) break;
            jq = std::min(jq, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        std::printf("  jq set + mv (whole process) %7.3f ms  ratio save (no fsync) / jq %.3f\n", jq,
                    fast / jq);
    } else {
        std::printf("  jq not installed: no comparison\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
