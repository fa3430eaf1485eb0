// Bases as YAML: reading a generated 1 MB base and writing it back (`Base::parse` + `to_text`, target
// <= 15 ms), beside python3-yaml's C loader and dumper (CSafeLoader, CSafeDumper) on the same text, timed
// inside Python so that its start is not counted (target: at least 3x faster); and a 10-level alias bomb
// refused (target <= 5 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "ostrel_core/bases/base.hpp"
#include "support/timing.hpp"

namespace {

using ostrel_core::bases::Base;

// A base as large bases are written: many formulas and display names, many views with filters, columns,
// sorting, grouping, summaries and keys the model does not know, texts that need quotes here and there.
std::string make_base(std::size_t bytes, unsigned seed) {
    // The standard fixes the sequence mt19937 yields for a seed, and the values are reduced with %
    // rather than a library distribution, so equal arguments give the same text with any standard
    // library.
    std::mt19937 rng(seed);
    std::string out =
        "filters:\n  and:\n    - file.hasTag(\"project\")\n    - status != \"done\"\nformulas:\n";
    for (int i = 0; i < 400; ++i) {
        out += "  f" + std::to_string(i) + ": if(price > " + std::to_string(rng() % 1000) +
               ", price * qty, 0)\n";
    }
    out += "properties:\n";
    for (int i = 0; i < 300; ++i) {
        // The display name holds a colon followed by a space, which YAML would take for a nested
        // key if the value were not quoted.
        out +=
            "  note.p" + std::to_string(i) + ":\n    displayName: \"Property: " + std::to_string(i) + "\"\n";
    }
    out += "views:\n";
    // The length is checked only between views, so the text always ends on a complete view and
    // passes `bytes` by less than one view.
    for (int v = 0; out.size() < bytes; ++v) {
        out += "  - type: table\n    name: View " + std::to_string(v) + "\n    filters:\n      or:\n";
        out += "        - note.due < today()\n        - 'priority == \"high\"'\n";
        out += "    order:\n";
        // The modulus matches the 300 properties declared above, so each column names one of them;
        // a view may list the same one twice.
        for (int c = 0; c < 12; ++c) out += "      - note.p" + std::to_string(rng() % 300) + "\n";
        out += "    sort:\n      - property: note.due\n        direction: DESC\n";
        out += "    groupBy:\n      property: note.status\n      direction: ASC\n";
        // Adding 1 keeps the limit within 1 to 500, never 0.
        out += "    limit: " + std::to_string(rng() % 500 + 1) + "\n";
        out += "    summaries:\n      note.price: Sum\n      note.qty: Average\n";
        out += "    columnSize:\n      note.p1: 120\n      note.p2: 85.5\n    rowHeight: medium\n";
    }
    return out;
}

// Ten levels, each a list of ten aliases of the level below: 10^10 values once copied out.
std::string make_bomb() {
    std::string text = "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    for (int i = 1; i < 10; ++i) {
        // An alias may only name an anchor that came earlier, so each level refers to the one just
        // written: for i = 1 the line is `a1: &a1 [*a0, *a0, ...]`, which stands for 100 values.
        std::string prev = "*a" + std::to_string(i - 1);
        text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        for (int k = 0; k < 10; ++k) text += (k > 0 ? ", " : "") + prev;
        text += "]\n";
    }
    return text;
}

}  // namespace

int main() {
    using bench_timing::best_ms;
    using bench_timing::last_cpu;
    const std::string text = make_base(1 << 20, 42);
    Base base = Base::parse(text);
    // Checked before any timing, since figures for a base that was not read in full would mean
    // nothing.
    if (!base.errors().empty()) {
        std::fprintf(stderr, "the generated base does not read: %s\n", base.errors().front().c_str());
        return 1;
    }
    std::printf("base: %.1f KB, %zu views, %zu formulas\n", static_cast<double>(text.size()) / 1e3,
                base.views.size(), base.formulas.size());

    double parse = best_ms(10, [&] { benchmark::DoNotOptimize(Base::parse(text)); });
    std::printf("  Base::parse              %8.2f ms  cpu %.2f ms\n", parse, last_cpu);
    std::size_t written = 0;
    // Writes the base parsed once above, so this figure leaves parsing out; storing the size gives
    // the result a use.
    double write = best_ms(10, [&] { written = base.to_text().size(); });
    std::printf("  to_text                  %8.2f ms  cpu %.2f ms (%.1f KB)\n", write, last_cpu,
                static_cast<double>(written) / 1e3);
    double both = best_ms(10, [&] { written = Base::parse(text).to_text().size(); });
    // Copied at once because the ratio further down needs it, while `last_cpu` only holds the
    // figure of the latest measurement.
    double both_cpu = last_cpu;
    std::printf("  parse + to_text          %8.2f ms  cpu %.2f ms (target 15 ms)\n", both, both_cpu);

    auto dir =
        std::filesystem::temp_directory_path() / ("quondel-base-yaml-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "big.base";
    // The temporary stream is closed at the end of the statement, so the whole text is on disk
    // before Python opens it.
    std::ofstream(file, std::ios::binary) << text;
    const auto out = dir / "python.txt";
    // The clocks start after the imports and the file read, and the best wall and CPU times go out
    // in milliseconds, in the order they are read back below.
    const std::string script =
        "import sys, time, yaml\n"
        "t = open(sys.argv[1], encoding='utf-8').read()\n"
        "best = cpu = 1e9\n"
        "for _ in range(5):\n"
        "    s, c = time.perf_counter(), time.process_time()\n"
        "    d = yaml.load(t, Loader=yaml.CSafeLoader)\n"
        "    yaml.dump(d, Dumper=yaml.CSafeDumper, sort_keys=False, default_flow_style=False, indent=2)\n"
        "    best = min(best, time.perf_counter() - s)\n"
        "    cpu = min(cpu, time.process_time() - c)\n"
        "open(sys.argv[2], 'w').write('%f %f' % (best * 1e3, cpu * 1e3))\n";
    std::ofstream(dir / "peer.py") << script;
    std::string cmd = "python3 '" + (dir / "peer.py").string() + "' '" + file.string() + "' '" +
                      out.string() + "' 2>/dev/null";
    // A missing python3, a missing yaml module or one without the C classes all end in a non-zero
    // status, which leads to the message without a comparison.
    if (std::system(cmd.c_str()) == 0) {
        double peer = 0;
        double peer_cpu = 0;
        std::ifstream(out) >> peer >> peer_cpu;
        std::printf("  python3-yaml C load+dump %8.2f ms  cpu %.2f ms\n", peer, peer_cpu);
        // Python's time is the numerator, so 45 ms against 15 ms prints 3.0x.
        std::printf("  ratio python / ours: wall %.1fx, cpu %.1fx (target >= 3x)\n", peer / both,
                    peer_cpu / both_cpu);
    } else {
        std::printf("  python3 with yaml's C loader not available: no comparison\n");
    }

    const std::string bomb = make_bomb();
    std::string problem;
    // A refusal puts its message in `error`; if the bomb were accepted, the line would show
    // "(read!)" instead.
    double refused = best_ms(10, [&] { problem = Base::parse(bomb).error.value_or("(read!)"); });
    std::printf("  10-level alias bomb      %8.3f ms  cpu %.3f ms (target 5 ms): %s\n", refused, last_cpu,
                problem.c_str());
    std::filesystem::remove_all(dir);
    return 0;
}
