// The agent's set-up at start and its endpoint settings. Targets: `setup` returns in under 1 ms while the
// password store takes 5 s to answer (the key is read on a thread of its own), and reading plus writing the
// endpoint's JSON takes under 20 us; compared with python3 starting a thread that waits, and with python3's
// json module reading and writing the same value, each timed inside python3.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "ostrel_agent/config/endpoint.hpp"
#include "ostrel_agent/setup.hpp"
#include "ostrel_core/app/core.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// A password store that takes five seconds over every call, as one asking to be unlocked does.
class SlowStore final : public ostrel_core::secrets::Store {
  public:
    ostrel_core::errors::Result<std::optional<ostrel_core::secrets::Secret>> get(std::string_view) override {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return std::optional<ostrel_core::secrets::Secret>();
    }
    ostrel_core::errors::Status set(std::string_view, std::string_view) override {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        return {};
    }
};

// python3's own timing of `body` (best of `runs`, in microseconds); none without python3.
std::optional<double> python_us(const std::string& setup, const std::string& body, int runs) {
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) return std::nullopt;
    const std::string cmd = "python3 -c '" + setup + "\nimport time\nb=1e9\nfor _ in range(" +
                            std::to_string(runs) + "):\n  a=time.perf_counter()\n  " + body +
                            "\n  b=min(b,time.perf_counter()-a)\nprint(b*1e6)'";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) return std::nullopt;
    double us = 0;
    const bool read = std::fscanf(p, "%lf", &us) == 1 && us > 0;
    ::pclose(p);
    return read ? std::optional(us) : std::nullopt;
}

}  // namespace

int main() {
    ostrel_agent::KeyPlace place = ostrel_agent::system_key_place();
    place.store = [] { return std::make_unique<SlowStore>(); };
    double setup_us = 1e300;
    for (int i = 0; i < 20; ++i) {
        ostrel_core::app::Core core;
        *core.settings.agent = nlohmann::json{{"base_url", "https://api.example/v1"}, {"model", "m"}};
        ostrel_agent::install(core);
        const auto t0 = Clock::now();
        ostrel_agent::setup(core, place);
        setup_us = std::min(setup_us, us_since(t0));
    }
    std::printf("setup while the store takes 5 s   %9.2f us  (target 1000 us)\n", setup_us);
    if (auto py = python_us("import threading,time",
                            "threading.Thread(target=time.sleep,args=(5,),daemon=True).start()", 20)) {
        std::printf("python3 starting a waiting thread %9.2f us  ratio %.2f\n", *py, setup_us / *py);
    }

    const std::string text =
        R"({"kind":"anthropic","base_url":"https://api.example/v1","model":"claude","context_size":200000,"effort":"high"})";
    const nlohmann::json value = nlohmann::json::parse(text);
    std::size_t written = 0;
    double json_us = 1e300;
    for (int i = 0; i < 2000; ++i) {
        const auto t0 = Clock::now();
        auto e = ostrel_agent::config::read(value);
        if (e) written += ostrel_agent::config::write(*e).dump().size();
        json_us = std::min(json_us, us_since(t0));
    }
    std::printf("endpoint read + write             %9.2f us  (target 20 us)\n", json_us);
    if (auto py = python_us("import json\nv=json.loads(r\"\"\"" + text + "\"\"\")",
                            "json.dumps(json.loads(json.dumps(v)))", 2000)) {
        std::printf("python3 json dumps + loads        %9.2f us  ratio %.2f\n", *py, json_us / *py);
    }
    // The key threads still wait on the slow store; the process ends without them.
    std::fflush(stdout);
    ::_exit(written == 0);
}
