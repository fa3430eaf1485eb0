// The host's share of a script call before it is served: 1,000,000 recorded calls (read, exists, write,
// insert with keywords, trash) each matched against its parameters, its path argument checked and its
// need of consent decided, in a user's run and an agent's run. Beside python3 doing the same matching and
// path splitting in plain Python over the same calls, timed inside Python so that its start is not
// counted. Target: all 1,000,000 within 300 ms (0.3 µs a call).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ostrel_script/api/consent.hpp"
#include "ostrel_script/proto/proto.hpp"
#include "ostrel_script/vault_module.hpp"
#include "support/timing.hpp"

namespace {

using nlohmann::json;
namespace api = ostrel_script::api;
namespace run = ostrel_script::run;
using ostrel_core::paths::Path;

// Roughly one path in three carries the /vault/ prefix and one in five ends in .csv, so a result
// may be "/vault/Projects/Area 7/note 512.csv". The explicit std::string is needed because the
// conditional yields a plain char pointer, and two of those cannot be added. The operands of +
// have no fixed order of evaluation, so the same seed may give other paths under another compiler.
std::string call_path(std::mt19937& rng) {
    return (rng() % 3 == 0 ? "/vault/" : "") + std::string("Projects/Area ") + std::to_string(rng() % 40) +
           "/note " + std::to_string(rng() % 100000) + (rng() % 5 == 0 ? ".csv" : ".md");
}

// The fixed seed makes repeated runs of one build time the same calls. The kind follows i % 5,
// which gives 200,000 of each at n = 1,000,000. As main picks the run by i % 2, every kind falls
// equally to both runs: "read" at i = 0 goes to the user's, at i = 5 to the agent's.
std::vector<run::Call> recorded_calls(std::size_t n) {
    std::mt19937 rng(7);
    std::vector<run::Call> calls;
    calls.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (i % 5) {
            case 0:
                calls.push_back({"read", {call_path(rng)}, {}});
                break;
            case 1:
                // The path comes as a keyword here, so that matching by name is timed as well as
                // matching by position.
                calls.push_back({"exists", {}, {{"path", call_path(rng)}}});
                break;
            case 2:
                calls.push_back({"write", {call_path(rng), "text"}, {}});
                break;
            case 3:
                // Position and keywords mixed: the path fills the first parameter, and line (0 to
                // 199) and text must be found by name.
                calls.push_back({"insert", {call_path(rng)}, {{"line", rng() % 200}, {"text", "- [ ] x"}}});
                break;
            default:
                calls.push_back({"trash", {call_path(rng)}, {}});
                break;
        }
    }
    return calls;
}

}  // namespace

int main() {
    constexpr std::size_t n = 1'000'000;
    const std::vector<run::Call> calls = recorded_calls(n);
    run::Run user(Path("s.py"));
    run::Run agent(Path("agent.py"));
    agent.set_kinds(std::vector<run::Ask>{run::Ask::Notes});
    const auto other = [](const Path& p) { return p.extension() == "csv"; };

    std::size_t asked = 0;
    const double ms = bench_timing::best_ms(5, [&] {
        // Reset on every pass, so that the printed count is that of one pass and not the sum over
        // the repeats.
        asked = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const run::Call& call = calls[i];
            auto params = ostrel_script::vault_module::params_of(call.name);
            // The parameters are dereferenced unchecked, so any name added to recorded_calls must
            // be one that params_of knows.
            auto args = api::Args::make(call, *params);
            if (!args) continue;
            auto path = args->path("path");
            // Nothing else reads the path, so without this the compiler could drop the work being
            // timed.
            benchmark::DoNotOptimize(path);
            asked += api::asks(i % 2 == 0 ? user : agent, call, other).has_value();
        }
    });
    const double cpu = bench_timing::last_cpu;
    std::printf(
        "script calls: %zu matched, path checked, consent decided  %8.2f ms  cpu %.2f ms  "
        "%.3f us a call (target 300 ms)  asked %zu\n",
        n, ms, cpu, ms * 1e3 / static_cast<double>(n), asked);

    if (!bench_timing::have("python3")) {
        std::printf("  python3 not installed: no comparison\n");
        return 0;
    }
    // The process id keeps two benchmarks running at once out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-args-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the stream, so all the calls are on disk before python3 reads
        // them.
        std::ofstream c(dir / "calls.txt", std::ios::binary);
        for (const run::Call& call : calls) {
            // The script parses the file line by line and takes the object under 'call', so each
            // call has to stay on a line of its own.
            c << ostrel_script::proto::line_of(ostrel_script::proto::FromWorker{
                ostrel_script::proto::FromWorker::Call{call.name, call.args, call.kwargs}});
        }
    }
    // The same steps in plain Python: parameters by name, keywords checked, the path text split and checked,
    // the consent rule of a user's run.
    const std::string script =
        "import json, sys, time\n"
        "d = sys.argv[1]\n"
        "calls = [json.loads(l)['call'] for l in open(d + '/calls.txt', encoding='utf-8')]\n"
        "P = {'read': ['path'], 'exists': ['path'], 'write': ['path', 'text'],\n"
        "     'insert': ['path', 'line', 'text'], 'trash': ['path']}\n"
        "def rel(t):\n"
        "    r = t[7:] if t.startswith('/vault/') else t\n"
        "    r = r.strip('/')\n"
        "    segs = r.replace('\\\\', '/').split('/')\n"
        "    if not r or any(s == '' or s[0] == '.' for s in segs): return None\n"
        "    return '/'.join(segs)\n"
        "def one(c):\n"
        "    name, args, kw = c['name'], c['args'], c['kwargs']\n"
        "    ps = P[name]\n"
        "    if len(args) > len(ps): return False\n"
        "    for k in sorted(kw):\n"
        "        if k not in ps or ps.index(k) < len(args): return False\n"
        "    p = args[0] if args else kw.get('path')\n"
        "    path = rel(p) if isinstance(p, str) else None\n"
        "    return name in ('trash', 'move', 'rename', 'merge') or (name == 'write' and path and "
        "path.endswith('.csv'))\n"
        "best = 1e9\n"
        "for _ in range(3):\n"
        "    s = time.perf_counter()\n"
        "    for c in calls: one(c)\n"
        "    best = min(best, time.perf_counter() - s)\n"
        "open(d + '/peer.txt', 'w').write('%f' % (best * 1e3))\n";
    // The temporary stream closes at the end of this statement, before the command below runs the
    // script.
    std::ofstream(dir / "peer.py") << script;
    const std::string cmd = "python3 '" + (dir / "peer.py").string() + "' '" + dir.string() + "' 2>/dev/null";
    // The script writes peer.txt as its last step, so a zero exit status means the figure is there
    // to read.
    if (std::system(cmd.c_str()) == 0) {
        double peer = 0;
        std::ifstream(dir / "peer.txt") >> peer;
        std::printf(
            "python3 matching the same calls                          %8.2f ms  ratio python3 / ours "
            "%.1fx\n",
            peer, peer / ms);
    } else {
        std::printf("  python3 gave no figures\n");
    }
    // Reached whether or not python3 succeeded; the earlier return leaves before the folder is
    // created.
    std::filesystem::remove_all(dir);
    return 0;
}
