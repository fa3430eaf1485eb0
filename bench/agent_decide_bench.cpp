// The user's yes to an edit of the agent, up to the file written, on the main thread: `Agent::decide` for a
// one-place edit of a 1 MB note (no git repository, so no conflict question), through the script host's
// writer, at most 2 ms; beside python3 reading the same note, replacing the line and writing it back, timed
// inside python3. The split: the agent's own work (the plan and the question, made when the model's call
// comes, and the decision up to the writer, with a host that writes nothing) and the writer alone.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/relations.hpp"
#include "ostrel_script/host/scripts.hpp"
#include "support/no_docs.hpp"
#include "support/timing.hpp"

namespace {

double python_ms(const std::string& file) {
    if (!bench_timing::have("python3")) return -1;
    const std::string cmd =
        "python3 -c 'import sys,time\n"
        "f=sys.argv[1]; best=1e9\n"
        "for i in range(20):\n"
        "  a=time.perf_counter(); t=open(f).read(); o,n=(\"# A\",\"# B\") if i%2==0 else (\"# B\",\"# A\")\n"
        "  open(f,\"w\").write(t.replace(o,n,1)); best=min(best,time.perf_counter()-a)\n"
        "print(best*1e3)' '" +
        file + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    double ms = -1;
    if (p == nullptr || std::fscanf(p, "%lf", &ms) != 1) ms = -1;
    if (p != nullptr) ::pclose(p);
    return ms;
}

// A script host that takes the agent's write and does nothing: what `decide` costs up to the writer.
class NoWriter : public ostrel_core::script::Host {
  public:
    void start(ostrel_core::app::Core&, const ostrel_core::paths::Path&, std::string,
               std::optional<ostrel_core::paths::Path>, ostrel_core::vault::write::Docs&,
               ostrel_core::effects::Effects&) override {}
    void stop(ostrel_core::app::Core&, const std::optional<ostrel_core::paths::Path>&) override {}
    void allow(ostrel_core::app::Core&, const ostrel_core::paths::Path&, bool,
               ostrel_core::vault::write::Docs&, ostrel_core::effects::Effects&) override {}
    void answer(ostrel_core::app::Core&, const ostrel_core::paths::Path&, std::string,
                ostrel_core::vault::write::Docs&, ostrel_core::effects::Effects&) override {}
    void pump(ostrel_core::app::Core&, Instant, ostrel_core::vault::write::Docs&,
              ostrel_core::effects::Effects&) override {}
    void moved(const ostrel_core::vault::write::MoveFn&) override {}
    void clear() override {}
    void run_code(ostrel_core::app::Core&, const ostrel_core::paths::Path&, std::string,
                  std::vector<ostrel_core::script::Ask>) override {}
    void decide(ostrel_core::app::Core&, const ostrel_core::paths::Path&, std::uint8_t,
                ostrel_core::vault::write::Docs&, ostrel_core::effects::Effects&) override {}
    std::optional<ostrel_core::script::RunView> run_view(const ostrel_core::paths::Path&) const override {
        return std::nullopt;
    }
    bool take(const ostrel_core::paths::Path&) override { return false; }
    std::optional<std::string> write_file(ostrel_core::app::Core&, const ostrel_core::paths::Path&,
                                          std::string_view text, std::optional<std::string_view>,
                                          ostrel_core::vault::write::Docs&,
                                          ostrel_core::effects::Effects&) override {
        written = text.size();
        return std::nullopt;
    }
    std::size_t written = 0;
};

double ms_since(bench_timing::Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(bench_timing::Clock::now() - t0).count();
}

}  // namespace

int main() {
    // Page faults are slow on this machine (tens of microseconds each): freed memory stays in the heap, so
    // the best run shows the work, as in a program that has run for a while.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("quondel-decide-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(home / "vault");
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ostrel_core::fs::set_durable(false);

    std::string text = "# A\n";
    while (text.size() < (1u << 20)) {
        text += "A line of an ordinary note, long enough to be a paragraph of its own, and then some more.\n";
    }
    std::ofstream(home / "vault" / "big.md", std::ios::binary) << text;

    support::NoDocs docs;
    ostrel_core::app::Core core;
    const ostrel_core::paths::Path folder((home / "vault").string());
    if (!core.vault
             .open_in(
                 folder, *ostrel_core::paths::canonical(folder), [] {}, docs)
             .value) {
        std::printf("the vault could not be opened\n");
        return 1;
    }
    ostrel_script::install(core);
    ostrel_agent::Agent agent;
    int failed = 0;

    double best = 1e300;
    for (int i = 0; i < 20; ++i) {
        const bool forth = i % 2 == 0;
        const nlohmann::json args = {
            {"path", "big.md"}, {"old", forth ? "# A" : "# B"}, {"new", forth ? "# B" : "# A"}};
        auto plan = ostrel_agent::tools::plan_edit(core.vault, docs, args);
        if (!plan) {
            std::printf("no plan: %s\n", plan.error().c_str());
            return 1;
        }
        agent.session.items.push_back(ostrel_agent::Item{ostrel_agent::ToolUse{"edit", args, std::nullopt}});
        agent.ask(*plan);
        ostrel_core::effects::Effects out;
        const auto t0 = bench_timing::Clock::now();
        agent.decide(core, 1, docs, out);
        const auto t1 = bench_timing::Clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        const auto* use = std::get_if<ostrel_agent::ToolUse>(&agent.session.items.back());
        if (use == nullptr || !use->result || !*use->result) {
            std::printf("the edit was not written\n");
            return 1;
        }
    }
    // The agent's own share, the writer taken out: the plan when the model's call comes (the note's text
    // read, the place found, the new text made), the question, and the decision up to the writer.
    double plan_ms = 1e300, ask_ms = 1e300, own = 1e300;
    {
        std::unique_ptr<ostrel_core::script::Host> host = std::make_unique<NoWriter>();
        std::swap(core.scripts, host);
        for (int i = 0; i < 20; ++i) {
            const nlohmann::json args = {{"path", "big.md"}, {"old", "# A"}, {"new", "# B"}};
            auto t0 = bench_timing::Clock::now();
            auto plan = ostrel_agent::tools::plan_edit(core.vault, docs, args);
            plan_ms = std::min(plan_ms, ms_since(t0));
            if (!plan) {
                std::printf("no plan: %s\n", plan.error().c_str());
                return 1;
            }
            agent.session.items.push_back(
                ostrel_agent::Item{ostrel_agent::ToolUse{"edit", args, std::nullopt}});
            t0 = bench_timing::Clock::now();
            agent.ask(std::move(*plan));
            ask_ms = std::min(ask_ms, ms_since(t0));
            ostrel_core::effects::Effects out;
            t0 = bench_timing::Clock::now();
            agent.decide(core, 1, docs, out);
            own = std::min(own, ms_since(t0));
        }
        std::swap(core.scripts, host);
        if (static_cast<NoWriter&>(*host).written < text.size()) {
            std::printf("the edit did not reach the writer\n");
            return 1;
        }
    }
    std::printf("  the plan (read, find, replace)     %9.4f ms\n", plan_ms);
    std::printf("  the question                       %9.4f ms\n", ask_ms);
    std::printf("  decide up to the writer            %9.4f ms\n", own);
    // The script host's writer alone, on the same note: the share of the decision that is the write itself.
    double writer = 1e300;
    std::string current = core.vault.note(ostrel_core::paths::Path("big.md"))->text();
    for (int i = 0; i < 20; ++i) {
        std::string next = current;
        next.replace(0, 3, i % 2 == 0 ? "# C" : "# A");
        ostrel_core::effects::Effects out;
        const auto t0 = bench_timing::Clock::now();
        const auto refused = core.scripts
                                 ? ostrel_script::scripts_mut(core)->write_file(
                                       core, ostrel_core::paths::Path("big.md"), next, current, docs, out)
                                 : std::optional<std::string>("no host");
        const auto t1 = bench_timing::Clock::now();
        if (refused) {
            std::printf("the writer refused: %s\n", refused->c_str());
            return 1;
        }
        writer = std::min(writer, std::chrono::duration<double, std::milli>(t1 - t0).count());
        current = std::move(next);
    }
    std::printf("  of which the script host's writer %9.4f ms\n", writer);
    const double peer = python_ms((home / "vault" / "big.md").string());
    std::printf("  decide to written, 1 MB note     %9.4f ms  (target 2.000 ms)", best);
    if (peer > 0)
        std::printf("  python3 %9.4f ms  ratio %.2f\n", peer, best / peer);
    else
        std::printf("  python3 gave no figure\n");
    failed |= best > 2.0;
    std::filesystem::remove_all(home);
    return failed;
}
