// The chat composer with 20 mentions of 1 MB text files: the composed message in at most 20 ms (beside
// `cat` of the same 20 files), and the peak memory it adds above the open vault (target 20 × `agent_kb`
// KiB, about the size of the message itself: each file is kept only up to the attachment cut). Wall and CPU
// times, best of several runs.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ostrel_agent/message/message.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"
#include "support/timing.hpp"

namespace {

namespace fs = std::filesystem;
using ostrel_core::paths::Path;

long peak_kib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("quondel-compose-bench-" + std::to_string(::getpid()));
    const fs::path vault_dir = dir / "vault";
    fs::create_directories(vault_dir);
    std::string line_block;
    for (int i = 0; line_block.size() < (1u << 20); ++i)
        line_block += "2026-12-15T08:00:00Z INFO request " + std::to_string(i) + " served in 3 ms\n";
    line_block.resize(1u << 20);
    std::string text = "Why do these fail?";
    std::string cat = "cat";
    for (int i = 0; i < 20; ++i) {
        const std::string name = "log" + std::to_string(i) + ".txt";
        std::ofstream(vault_dir / name, std::ios::binary) << line_block;
        text += " @[[" + name + "]]";
        cat += " '" + (vault_dir / name).string() + "'";
    }
    line_block = std::string();

    support::NoDocs docs;
    ostrel_core::vault::Vault vault;
    const Path root(vault_dir.string());
    if (!vault.open_in(root, ostrel_core::note::canonical_or_self(root), {}, docs).value) std::abort();
    const long kb = ostrel_core::content::limits().agent_kb;

    const long before = peak_kib();
    std::size_t size = ostrel_agent::message::compose(vault, text, std::nullopt, std::nullopt, "").size();
    const long added = peak_kib() - before;
    const double ours = bench_timing::best_ms(20, [&] {
        size = ostrel_agent::message::compose(vault, text, std::nullopt, std::nullopt, "").size();
    });
    std::printf("compose, 20 mentions of 1 MB    %8.3f ms  cpu %7.3f ms  (target 20 ms; %zu bytes)\n", ours,
                bench_timing::last_cpu, size);
    // The message itself holds 20 attachments at their cut, so the target cannot be met below its size.
    std::printf(
        "  peak memory added            %8ld KiB  (target 20 x %ld = %ld KiB; the message alone %zu KiB)\n",
        added, kb, 20 * kb, size / 1024);
    if (bench_timing::have("cat")) {
        const double theirs =
            bench_timing::best_ms(5, [&] { (void)!std::system((cat + " > /dev/null").c_str()); });
        std::printf("  %-28s %8.3f ms  ratio ours / peer %.4f\n", "cat of the 20 files", theirs,
                    ours / theirs);
    }
    fs::remove_all(dir);
}
