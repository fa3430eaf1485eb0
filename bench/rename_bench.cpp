// Renaming a note that 500 notes of a 10,000-note vault link to: the move on disk, the refresh, the link
// rewriting of every note and the guarded, flushed save of the 500 rewritten notes. Target: <= 1.5 s.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ostrel_core/fs/fs.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"

namespace {

using namespace ostrel_core;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kNotes = 10000;
constexpr std::size_t kReferrers = 500;

}  // namespace

int main(int argc, char** argv) {
    // "--no-fsync" shows how much of the time is the disk's.
    const bool durable = !(argc > 1 && std::string(argv[1]) == "--no-fsync");
    fs::set_durable(durable);
    auto dir =
        std::filesystem::temp_directory_path() / ("quondel-rename-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    support::SynthVault made = support::make_vault(dir, kNotes, 42);
    std::ofstream(dir / "Renamed 0.md") << "# The note everyone links to\n";
    // Every 20th note links to it, by name and with an embed of one of its headings.
    std::size_t linked = 0;
    for (std::size_t i = 0; i < made.paths.size() && linked < kReferrers; i += kNotes / kReferrers) {
        if (made.paths[i].extension() != ".md") continue;
        std::ofstream(dir / made.paths[i], std::ios::app)
            << "\nSee [[Renamed 0]] and ![[Renamed 0#The note]].\n";
        ++linked;
    }

    vault::Vault v;
    support::NoDocs docs;
    paths::Path root(dir.string());
    if (!v.open_in(root, note::canonical_or_self(root), {}, docs).value) {
        std::fprintf(stderr, "opening failed\n");
        return 1;
    }
    std::printf("rename of a note linked from %zu of %zu notes, fsync %s\n", linked, v.notes.size(),
                durable ? "on" : "off");
    double best = 1e300;
    double worst = 0;
    for (int run = 0; run < 5; ++run) {
        std::string from = "Renamed " + std::to_string(run) + ".md";
        std::string to = "Renamed " + std::to_string(run + 1);
        auto t0 = Clock::now();
        vault::Effects out = v.rename(paths::Path(from), to, docs);
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        auto saved = std::count_if(out.begin(), out.end(), [](const auto& e) {
            return e.kind() == ostrel_core::effects::Effect::Saved;
        });
        auto failed = std::count_if(out.begin(), out.end(), [](const auto& e) {
            return e.kind() == ostrel_core::effects::Effect::Failed;
        });
        if (saved != static_cast<long>(linked) || failed != 0 || !v.pending.empty()) {
            std::fprintf(stderr, "run %d: %ld saved, %ld failed, %zu pending\n", run,
                         static_cast<long>(saved), static_cast<long>(failed), v.pending.size());
            return 1;
        }
        std::printf("  run %d  %8.1f ms  (%ld notes rewritten and saved)\n", run, ms,
                    static_cast<long>(saved));
        best = std::min(best, ms);
        worst = std::max(worst, ms);
    }
    std::printf("rename with link rewriting: best %.1f ms, worst %.1f ms (target <= 1500 ms)\n", best, worst);
    std::filesystem::remove_all(dir);
    return worst <= 1500.0 ? 0 : 2;
}
