// Reading and writing settings.json: a 200 KB file (100 vaults with sessions and own preferences, 50
// layouts, 200 recent files, 520 bookmarks). Targets: reading (parse and `from_json`) <= 2 ms and writing
// (`to_json`) <= 2 ms; compared with python3's json module loading and writing the same file with sorted
// keys and two-space indentation in its own process, and with jq over the file (`jq empty`, `jq -S .`),
// start-up included.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ostrel_core/settings/settings.hpp"
#include "support/settings_sample.hpp"

namespace {

using namespace ostrel_core;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

template <class F>
double best_ms(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        f();
        best = std::min(best, ms_since(t0));
    }
    return best;
}

}  // namespace

int main() {
    const std::string text = bench::settings_sample().to_json();
    std::printf("settings.json: %zu bytes\n", text.size());

    std::size_t keys = 0;
    double read = best_ms(50, [&] {
        auto r = settings::read_text(text);
        keys += r ? r->settings.vaults.size() : 0;
    });
    auto parsed = settings::read_text(text);
    if (!parsed || !parsed->problems.empty()) {
        std::fprintf(stderr, "the sample does not read back cleanly\n");
        return 1;
    }
    const settings::Settings s = std::move(parsed->settings);
    std::size_t bytes = 0;
    double write = best_ms(50, [&] { bytes += s.to_json().size(); });
    if (s.to_json() != text) {
        std::fprintf(stderr, "the sample does not write back unchanged\n");
        return 1;
    }
    std::printf("  read  (parse + from_json) %7.3f ms  (target 2 ms)\n", read);
    std::printf("  write (to_json)           %7.3f ms  (target 2 ms)\n", write);

    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("quondel-settings-bench-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file, std::ios::binary) << text;
    if (std::system("command -v python3 >/dev/null 2>&1") == 0) {
        // python3 times itself, so its start-up is not counted.
        std::string cmd =
            "python3 -c 'import json,sys,time\n"
            "t=open(sys.argv[1]).read()\n"
            "r=w=1e9\n"
            "for _ in range(50):\n"
            "  a=time.perf_counter(); d=json.loads(t); b=time.perf_counter(); "
            "json.dumps(d,indent=2,sort_keys=True,"
            "ensure_ascii=False); c=time.perf_counter(); r=min(r,b-a); w=min(w,c-b)\n"
            "print(r*1e3, w*1e3)' '" +
            file.string() + "'";
        FILE* p = ::popen(cmd.c_str(), "r");
        double py_read = 0, py_write = 0;
        if (p != nullptr && std::fscanf(p, "%lf %lf", &py_read, &py_write) == 2 && py_read > 0 &&
            py_write > 0) {
            std::printf("  python3 json.loads        %7.3f ms  ratio read / python3 %.2f\n", py_read,
                        read / py_read);
            std::printf("  python3 json.dumps        %7.3f ms  ratio write / python3 %.2f\n", py_write,
                        write / py_write);
        } else {
            std::printf("  python3 gave no figures\n");
        }
        if (p != nullptr) ::pclose(p);
    } else {
        std::printf("  python3 not installed: no comparison\n");
    }
    if (std::system("command -v jq >/dev/null 2>&1") == 0) {
        // Whole processes, start-up included: `jq empty` only reads the file, `jq -S .` reads it and writes
        // it with sorted keys and two-space indentation.
        const std::string in = " '" + file.string() + "' >/dev/null";
        const std::string read_cmd = "jq empty" + in;
        const std::string write_cmd = "jq -S ." + in;
        double jq_read = best_ms(5, [&] { (void)!std::system(read_cmd.c_str()); });
        double jq_both = best_ms(5, [&] { (void)!std::system(write_cmd.c_str()); });
        std::printf("  jq empty  (whole process) %7.3f ms  ratio read / jq %.3f\n", jq_read, read / jq_read);
        std::printf("  jq -S .   (whole process) %7.3f ms  ratio write / jq %.3f, (read + write) / jq %.3f\n",
                    jq_both, write / jq_both, (read + write) / jq_both);
    } else {
        std::printf("  jq not installed: no comparison\n");
    }
    std::filesystem::remove(file);
    return keys == 0 || bytes == 0;
}
