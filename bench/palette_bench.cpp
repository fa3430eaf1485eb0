// The quick switcher and the command palette on the synthetic vault of 10,000 notes with 20,000 aliases and
// 2,000 other files: `candidates(Files, q)` and the ranking of the palette's catalogue for 20 queries (empty,
// one to three letters, subsequences, no hit), each the best of several runs. The peer figure is
// `fzf --filter q` over the same list of labels, per query, in the same run. The vault's lower-cased labels
// are built by the first query and kept, as between keystrokes; the time of building them is printed apart.
// Targets: <= 2 ms per build at the median query, <= 4 ms at the worst.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_core/command/catalogue.hpp"
#include "ostrel_core/command/rank.hpp"
#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/index/labels.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

namespace {

using namespace ostrel_core;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    const auto base =
        std::filesystem::temp_directory_path() / ("quondel-palette-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "data");
    ::setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    fs::set_durable(false);

    support::VaultOptions options;
    options.other_files = 2000;
    const auto dir = base / "vault";
    (void)support::make_vault(dir, options);
    const paths::Path root(dir.string());
    support::NoDocs docs;
    vault::Vault v;
    if (!v.open_in(root, note::canonical_or_self(root), {}, docs).value) {
        std::fprintf(stderr, "opening failed\n");
        return 1;
    }
    // Bring the aliases to 20,000 in all, two per note at most.
    std::size_t aliases = 0;
    for (const note::Note& n : v.notes) aliases += n.aliases.size();
    for (std::size_t i = 0; aliases < 20000 && i < 2 * v.notes.size(); ++i) {
        note::Note& n = v.notes[i % v.notes.size()];
        n.aliases.push_back("alias " + std::to_string(i) + " of " + n.name);
        ++aliases;
    }

    // The labels fzf filters: the same rows the quick switcher scores.
    const auto list = base / "labels.txt";
    {
        std::ofstream out(list);
        for (const note::Note& n : v.notes) {
            out << n.name << '\n';
            for (const std::string& a : n.aliases) out << a << " → " << n.name << '\n';
        }
        for (const paths::Path& f : v.files) out << f.file_name() << '\n';
    }

    std::vector<command::StaticRow<int>> fixed;
    int i = 0;
    for (const command::Entry& e : command::catalogue()) fixed.push_back({e.title, std::string(e.hint), i++});

    const std::vector<std::string> queries = {"",    "a",   "n",     "t",    "no",  "ta",  "me",
                                              "pro", "not", "the",   "ali",  "tsk", "mtg", "nte",
                                              "wk",  "xq",  "alias", "a1 o", "zqj", "qqqq"};
    const bool fzf = bench_timing::have("fzf");
    std::vector<double> ours, theirs;
    std::size_t hits = 0;
    std::printf("%-8s %10s %10s %8s\n", "query", "ours ms", "fzf ms", "rows");
    for (const std::string& q : queries) {
        std::size_t rows = 0;
        const double ms = bench_timing::best_ms(5, [&] {
            auto found = command::candidates(v, command::CandidateKind::Files, q);
            auto ranked = command::rank<int>(fixed, {}, q);
            rows = found.size();
            benchmark::DoNotOptimize(found);
            benchmark::DoNotOptimize(ranked);
        });
        hits += rows;
        ours.push_back(ms);
        double peer = 0;
        if (fzf) {
            const std::string cmd = "fzf --filter '" + q + "' < '" + list.string() + "' > /dev/null";
            peer = bench_timing::best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
            theirs.push_back(peer);
        }
        std::printf("%-8s %10.2f %10.2f %8zu\n", ("\"" + q + "\"").c_str(), ms, peer, rows);
    }
    // What the vault does once after a note or file was added, removed or renamed, or aliases changed:
    // the labels lower-cased afresh.
    const double built = bench_timing::best_ms(5, [&] {
        auto labels = index::Labels::build(v.notes, v.files);
        benchmark::DoNotOptimize(labels);
    });
    const double med = median(ours);
    const double worst = *std::max_element(ours.begin(), ours.end());
    std::printf("%zu notes, %zu aliases, %zu other files\n", v.notes.size(), aliases, v.files.size());
    std::printf("  candidates + rank, median  %6.2f ms (target <= 2)   worst %6.2f ms (target <= 4)\n", med,
                worst);
    std::printf("  the labels built afresh (once per change of names) %6.2f ms\n", built);
    if (fzf) {
        std::printf("  fzf --filter, median       %6.2f ms   ratio ours/fzf %.4f (fzf / ours %.0fx)\n",
                    median(theirs), med / median(theirs), median(theirs) / med);
    } else {
        std::printf("  fzf not installed: no peer figure\n");
    }
    std::filesystem::remove_all(base);
    return hits > 0 ? 0 : 1;
}
