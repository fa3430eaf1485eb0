// The user's yes to an edit of the agent, up to the file written, on the main thread: `Agent::decide` for a
// one-place edit of a 1 MB note (no git repository, so no conflict question), through the script host's
// writer, at most 2 ms. The write is crash-safe (the stage, its flushes, the exchange of names, the folder
// flushed), and on a disk whose two flushes alone take longer than that, the figure is held to the least a
// safe replace of the same bytes costs in this process on this disk instead (a temporary file written and
// flushed, renamed over its target, the folder flushed): at most 1.2 times that. The same decision without
// the flushes stands beside python3 reading the same note, replacing the line and writing it back in place
// (no flush), timed inside python3. The split: the agent's own work (the plan and the question, made when
// the model's call comes, and the decision up to the writer, with a host that writes nothing) and the
// writer alone, with and without the flushes.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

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
    ostrel_core::errors::Status write_file(ostrel_core::app::Core&, const ostrel_core::paths::Path&,
                                           std::string text, std::optional<std::string_view>,
                                           ostrel_core::vault::write::Docs&,
                                           ostrel_core::effects::Effects&) override {
        written = text.size();
        return {};
    }
    std::size_t written = 0;
};

double ms_since(bench_timing::Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(bench_timing::Clock::now() - t0).count();
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The least a safe replace of `bytes` at `target` costs: a temporary file beside it written and flushed,
// renamed over the target, the folder flushed. Negative when a step failed.
double safe_replace_ms(const std::filesystem::path& target, std::string_view bytes) {
    const std::string temp = (target.parent_path() / ".peer.tmp").string();
    const auto t0 = bench_timing::Clock::now();
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), target.c_str()) != 0) return -1;
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    const bool flushed = ::fsync(dir) == 0;
    ::close(dir);
    return flushed ? ms_since(t0) : -1;
}

double median(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? -1 : ms[ms.size() / 2];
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
    std::filesystem::create_directories(home / "peer");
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
    constexpr int kRuns = 20;

    // `decide` for the one-place edit, through the script host's writer; with `peer`, the least safe replace
    // of the same bytes runs after each decision (the disk's flushes vary: each pair meets the same disk).
    auto decide_runs = [&](std::vector<double>* peer) -> std::vector<double> {
        std::vector<double> ms;
        // The flushes vary most: twice the runs there.
        for (int i = 0; i < (peer != nullptr ? 2 * kRuns : kRuns); ++i) {
            const bool forth = i % 2 == 0;
            const nlohmann::json args = {
                {"path", "big.md"}, {"old", forth ? "# A" : "# B"}, {"new", forth ? "# B" : "# A"}};
            auto plan = ostrel_agent::tools::plan_edit(core.vault, docs, args);
            if (!plan) {
                std::printf("no plan: %s\n", plan.error().c_str());
                std::exit(1);
            }
            const std::string bytes = plan->text;
            agent.session.items.push_back(
                ostrel_agent::Item{ostrel_agent::ToolUse{"edit", args, std::nullopt}});
            agent.ask(std::move(*plan));
            ostrel_core::effects::Effects out;
            const auto t0 = bench_timing::Clock::now();
            agent.decide(core, 1, docs, out);
            ms.push_back(ms_since(t0));
            const auto* use = std::get_if<ostrel_agent::ToolUse>(&agent.session.items.back());
            if (use == nullptr || !use->result || !*use->result) {
                std::printf("the edit was not written\n");
                std::exit(1);
            }
            if (peer != nullptr) {
                const double p = safe_replace_ms(home / "peer" / "big.md", bytes);
                if (p < 0) {
                    std::printf("the safe replace failed: %s\n", std::strerror(errno));
                    std::exit(1);
                }
                peer->push_back(p);
            }
        }
        return ms;
    };

    ostrel_core::fs::set_durable(true);
    std::vector<double> peer_runs;
    const std::vector<double> durable_runs = decide_runs(&peer_runs);
    ostrel_core::fs::set_durable(false);
    const std::vector<double> light_runs = decide_runs(nullptr);

    // The agent's own share, the writer taken out: the plan when the model's call comes (the note's text
    // read, the place found, the new text made), the question, and the decision up to the writer.
    double plan_ms = 1e300, ask_ms = 1e300, own = 1e300;
    {
        std::unique_ptr<ostrel_core::script::Host> host = std::make_unique<NoWriter>();
        std::swap(core.scripts, host);
        for (int i = 0; i < kRuns; ++i) {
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
    // The script host's writer alone, on the same note: the share of the decision that is the write itself.
    auto writer_best = [&](bool durable) {
        ostrel_core::fs::set_durable(durable);
        double best = 1e300;
        std::string current = core.vault.note(ostrel_core::paths::Path("big.md"))->text();
        for (int i = 0; i < kRuns; ++i) {
            std::string next = current;
            next.replace(0, 3, i % 2 == 0 ? "# C" : "# A");
            ostrel_core::effects::Effects out;
            const auto t0 = bench_timing::Clock::now();
            const auto done = core.scripts
                                  ? ostrel_script::scripts_mut(core)->write_file(
                                        core, ostrel_core::paths::Path("big.md"), next, current, docs, out)
                                  : std::unexpected(ostrel_core::errors::Error::own(
                                        ostrel_core::errors::ErrorKind::Unavailable, "no host"));
            const double ms = ms_since(t0);
            if (!done) {
                std::printf("the writer refused: %s\n", done.error().text().c_str());
                std::exit(1);
            }
            best = std::min(best, ms);
            current = std::move(next);
        }
        return best;
    };
    const double writer = writer_best(true);
    const double writer_light = writer_best(false);
    ostrel_core::fs::set_durable(false);

    const double best = *std::min_element(durable_runs.begin(), durable_runs.end());
    const double peer = *std::min_element(peer_runs.begin(), peer_runs.end());
    const double light = *std::min_element(light_runs.begin(), light_runs.end());
    std::printf("  the plan (read, find, replace)       %9.4f ms\n", plan_ms);
    std::printf("  the question                         %9.4f ms\n", ask_ms);
    std::printf("  decide up to the writer              %9.4f ms\n", own);
    std::printf("  the script host's writer             %9.4f ms  (without the flushes %.4f ms)\n", writer,
                writer_light);
    std::printf("  least safe replace, 1 MB             %9.4f ms  (median %.4f ms)\n", peer,
                median(peer_runs));
    // Each decision beside the replace that followed it: on a shared disk the pair meets the same load.
    std::vector<double> pair_ratios;
    for (std::size_t i = 0; i < durable_runs.size(); ++i)
        pair_ratios.push_back(durable_runs[i] / peer_runs[i]);
    std::printf("  decide to written, 1 MB note         %9.4f ms  (median %.4f ms; target 2.000 ms)\n", best,
                median(durable_runs));
    std::printf("    ratio to the safe replace          %9.2f     (median of the pairs %.2f; target 1.20)\n",
                best / peer, median(pair_ratios));
    const double py = python_ms((home / "vault" / "big.md").string());
    std::printf("  decide without the flushes           %9.4f ms", light);
    if (py > 0)
        std::printf("  python3 (no flush) %9.4f ms  ratio %.2f\n", py, light / py);
    else
        std::printf("  python3 gave no figure\n");
    // Where the flushes alone take longer than the target, the decision is held to the peer instead.
    const bool failed = peer < 2.0 ? best > 2.0 : best / peer > 1.2;
    std::filesystem::remove_all(home);
    return failed ? 1 : 0;
}
