// A tool call of the model on the main thread: the turn's `Up::Call` of `read` for a 10 KB note taken in by
// the agent, its tool use added to the chat, the call dispatched by its name and the answer sent to the
// turn's worker (target at most 0.5 ms), beside python3 reading the same file and making it a JSON string,
// timed inside python3. The turn runs against the fake model server, whose reply stalls, so the worker
// waits and the answers stay in its channel.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/note/scan.hpp"
#include "support/fake_server.hpp"
#include "support/no_docs.hpp"
#include "support/timing.hpp"

namespace {

namespace fs = std::filesystem;
using ostrel_core::paths::Path;

constexpr int kCalls = 2000;

// python3's time per read of the file made a JSON string, in ms; negative when python3 is missing.
double python_ms(const fs::path& file) {
    if (!bench_timing::have("python3")) return -1;
    const std::string cmd = "python3 -c \"import json,time\nt=time.perf_counter()\nfor _ in range(" +
                            std::to_string(kCalls) + "): json.dumps(open('" + file.string() +
                            "', encoding='utf-8').read())\nprint((time.perf_counter()-t)*1000/" +
                            std::to_string(kCalls) + ")\"";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return -1;
    double ms = -1;
    if (std::fscanf(pipe, "%lf", &ms) != 1) ms = -1;
    ::pclose(pipe);
    return ms;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("agent_dispatch_bench." + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::string note = "# Garden\n\n";
        for (int i = 0; note.size() < 10 * 1024; ++i)
            note += "- [ ] Water the row " + std::to_string(i) + " of [[Tomatoes]] before noon #garden\n";
        std::ofstream(dir / "garden.md", std::ios::binary) << note;
    }

    agent_test::FakeServer server;
    server.fallback(agent_test::stalled_sse_reply());
    ostrel_core::app::Core core;
    support::NoDocs docs;
    const Path root(dir.string());
    if (!core.vault.open_in(root, ostrel_core::note::canonical_or_self(root), {}, docs).value) std::abort();
    ostrel_agent::Agent agent;
    agent.configure({ostrel_agent::config::Kind::OpenAi, server.url("/v1"), "m", std::nullopt,
                     ostrel_agent::config::Effort::Default},
                    ostrel_core::secrets::Secret());
    if (!agent.send(core, "Read the garden note.", std::nullopt, std::nullopt, "")) std::abort();

    const nlohmann::json args = {{"path", "garden.md"}};
    const auto now = ostrel_agent::Agent::Instant{};
    std::size_t answered = 0;
    auto one = [&] {
        agent.take_up(ostrel_agent::turn::Up{ostrel_agent::turn::Up::Call{"read", args}}, core, now, docs);
        const auto& use = std::get<ostrel_agent::ToolUse>(agent.session.items.back());
        if (!use.result || !*use.result) std::abort();
        answered = (*use.result)->size();
    };
    for (int i = 0; i < 100; ++i) one();
    // The chat grows by one tool use per call: a fresh session for each batch keeps it at its usual size.
    const double ours = bench_timing::best_ms(20,
                                              [&] {
                                                  agent.session.items.resize(1);
                                                  for (int i = 0; i < 100; ++i) one();
                                              }) /
                        100;
    const double theirs = python_ms(dir / "garden.md");
    std::printf("read of a 10 KB note, call to answer sent   %8.4f ms  (target 0.5 ms; %zu bytes)\n", ours,
                answered);
    if (theirs < 0)
        std::printf("  python3 read + json.dumps               missing\n");
    else
        std::printf("  python3 read + json.dumps               %8.4f ms  ratio ours / peer %.2f\n", theirs,
                    ours / theirs);
    agent.end_turn(ostrel_agent::Phase{});
    server.stop();
    fs::remove_all(dir);
    return 0;
}
