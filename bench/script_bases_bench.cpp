// Base and canvas calls as a script makes them: base() of a view over 20,000 notes called 100 times in a
// row (the vault's rows are built once, and the view's outcome kept, while the vault is unchanged), then
// once after each of 20 edits of a note (the view run again over rows changed in place); and canvas_add to a
// board of 5,000 cards (read, card added, board written back through the vault) in a row, and on a board
// another program has just written (read in full), beside python3 loading the same board with json,
// appending a card and dumping it with the same indentation, timed inside Python.
// Targets: base() within 50 ms a call after the first; canvas_add within 20 ms. canvas_add is also timed
// with the save's flushes off, as python3's peer writes without them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/bases/run.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/watch/watch.hpp"
#include "ostrel_script/api/serve.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

namespace {

namespace api = ostrel_script::api;
using nlohmann::json;
using ostrel_core::paths::Path;
using Clock = std::chrono::steady_clock;

double ms_of(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

json served(api::Lent& lent, std::string name, json args, json kwargs = json::object()) {
    ostrel_script::run::Call call{std::move(name), args.get<json::array_t>(), kwargs.get<json::object_t>()};
    auto got = api::serve(lent, call);
    if (!got) {
        std::fprintf(stderr, "%s: %s\n", got.error().kind.c_str(), got.error().message.c_str());
        std::exit(1);
    }
    return std::move(*got);
}

std::string board_text(std::size_t cards) {
    json nodes = json::array();
    for (std::size_t i = 0; i < cards; ++i) {
        nodes.push_back({{"id", "card" + std::to_string(i)},
                         {"type", "text"},
                         {"text", "Card number " + std::to_string(i) + " with a line of text"},
                         {"x", static_cast<int>(i % 50) * 300},
                         {"y", static_cast<int>(i / 50) * 100},
                         {"width", 250},
                         {"height", 60}});
    }
    return json{{"nodes", nodes}, {"edges", json::array()}}.dump(2);
}

}  // namespace

int main() {
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-bases-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    support::VaultOptions options;
    options.notes = 20000;
    options.note_bytes = 1024;
    options.other_files = 100;
    support::make_vault(dir, options);
    std::ofstream(dir / "Rated.base") << "filters: 'rating > 2'\nviews:\n  - type: table\n    name: Rated\n"
                                         "    order: [file.name, rating, done, created]\n"
                                         "    sort:\n      - property: rating\n        direction: DESC\n";
    std::ofstream(dir / "Board.canvas") << board_text(5000);

    support::NoDocs docs;
    ostrel_core::effects::Effects effects;
    ostrel_core::app::Core core;
    const Path root(dir.string());
    if (!core.vault.open_in(root, ostrel_core::note::canonical_or_self(root), {}, docs).value) {
        std::fprintf(stderr, "opening failed\n");
        return 1;
    }
    core.vault.watch.reset();
    api::Lent lent{core, docs, effects};

    auto t0 = Clock::now();
    std::size_t rows = served(lent, "base", {"Rated.base"})["rows"].size();
    const double first = ms_of(t0);
    std::vector<double> times;
    const double cpu0 = bench_timing::cpu_ms();
    for (int i = 0; i < 99; ++i) {
        t0 = Clock::now();
        rows = served(lent, "base", {"Rated.base"})["rows"].size();
        times.push_back(ms_of(t0));
    }
    const double cpu = (bench_timing::cpu_ms() - cpu0) / 99;
    std::sort(times.begin(), times.end());
    std::printf(
        "base() over %zu notes: first %.2f ms, then median %.2f ms (cpu %.2f ms a call), slowest %.2f ms "
        "(target 50 ms; %zu rows)\n",
        core.vault.notes.size(), first, times[times.size() / 2], cpu, times.back(), rows);

    // A note edited before each call: the outcome is worked out again over the rows changed in place.
    times.clear();
    const Path edited = core.vault.notes.front().path;
    for (int i = 0; i < 20; ++i) {
        served(lent, "set_property", {ostrel_core::paths::rel_str(edited), "rating", i % 5});
        t0 = Clock::now();
        rows = served(lent, "base", {"Rated.base"})["rows"].size();
        times.push_back(ms_of(t0));
    }
    std::sort(times.begin(), times.end());
    std::printf("  after an edit of a note each time: median %.2f ms, slowest %.2f ms (%zu rows)\n",
                times[times.size() / 2], times.back(), rows);

    // The share of the view's run itself, for comparison.
    {
        std::ifstream in(dir / "Rated.base");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto base = ostrel_core::bases::Base::parse(text);
        const auto index = core.vault.base_index();
        times.clear();
        for (int i = 0; i < 20; ++i) {
            t0 = Clock::now();
            benchmark::DoNotOptimize(ostrel_core::bases::run(base, 0, *index, std::nullopt, ""));
            times.push_back(ms_of(t0));
        }
        std::sort(times.begin(), times.end());
        std::printf("  of which the run of the view: median %.2f ms\n", times[times.size() / 2]);
    }

    times.clear();
    for (int i = 0; i < 20; ++i) {
        t0 = Clock::now();
        served(lent, "canvas_add", {"Board.canvas"}, {{"text", "new card"}});
        times.push_back(ms_of(t0));
    }
    std::sort(times.begin(), times.end());
    const double add = times[times.size() / 2];
    std::printf("canvas_add to a board of 5000 cards: median %8.2f ms (target 20 ms)\n", add);
    // The same without the save's flushes: what reading, adding and writing the board cost beside them.
    ostrel_core::fs::set_durable(false);
    times.clear();
    for (int i = 0; i < 20; ++i) {
        t0 = Clock::now();
        served(lent, "canvas_add", {"Board.canvas"}, {{"text", "new card"}});
        times.push_back(ms_of(t0));
    }
    ostrel_core::fs::set_durable(true);
    std::sort(times.begin(), times.end());
    const double add_unflushed = times[times.size() / 2];
    std::printf("  the same, the save not flushed         %8.2f ms\n", add_unflushed);
    // The board written by another program before each call: read and parsed in full.
    times.clear();
    for (int i = 0; i < 10; ++i) {
        std::ofstream(dir / "Board.canvas") << board_text(5000);
        t0 = Clock::now();
        served(lent, "canvas_add", {"Board.canvas"}, {{"text", "new card"}});
        times.push_back(ms_of(t0));
    }
    std::sort(times.begin(), times.end());
    const double add_outside = times[times.size() / 2];
    std::printf("  on a board another program wrote       %8.2f ms\n", add_outside);

    if (bench_timing::have("python3")) {
        std::ofstream(dir / "peer_board.canvas") << board_text(5000);
        const std::string script =
            "import json, sys, time\n"
            "p = sys.argv[1]\n"
            "best = 1e9\n"
            "for _ in range(10):\n"
            "    s = time.perf_counter()\n"
            "    with open(p, encoding='utf-8') as f: b = json.load(f)\n"
            "    b['nodes'].append({'id': 'x', 'type': 'text', 'text': 'new card', 'x': 0, 'y': 0, 'width': "
            "250,"
            " 'height': 60})\n"
            "    with open(p, 'w', encoding='utf-8') as f: json.dump(b, f, indent=2, ensure_ascii=False)\n"
            "    best = min(best, time.perf_counter() - s)\n"
            "print('%f' % (best * 1e3))\n";
        std::ofstream(dir / "peer.py") << script;
        const std::string cmd = "python3 '" + (dir / "peer.py").string() + "' '" +
                                (dir / "peer_board.canvas").string() + "' > '" + (dir / "peer.txt").string() +
                                "' 2>/dev/null";
        if (std::system(cmd.c_str()) == 0) {
            double peer = 0;
            std::ifstream(dir / "peer.txt") >> peer;
            std::printf("  python3 json load + append + dump      %8.2f ms\n", peer);
            std::printf(
                "  ratio canvas_add / python3: %.2f flushed, %.2f not flushed, %.2f on a board written by "
                "another program\n",
                add / peer, add_unflushed / peer, add_outside / peer);
        }
    } else {
        std::printf("  python3 not installed: no comparison\n");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
