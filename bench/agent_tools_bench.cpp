// The model's reading tools on large inputs: `read` at offset 1 of a 1 GB file, up to its byte budget
// (target 5 ms, beside `head -c 49152` of the same file; the bytes it reads, counted through the file
// layer's call table, at most the budget + 8 KiB), a repeated `search` on the 10,000-note vault (target
// 1 ms, beside `rg -i -F`), and `glob **/*.md` there (target 5 ms, beside `find -name '*.md'`). Wall and CPU
// times, best of several runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "ostrel_agent/tools/run.hpp"
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/fs/calls.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

namespace {

namespace fs = std::filesystem;
using bench_timing::best_ms;
using ostrel_core::paths::Path;

std::uint64_t bytes_read = 0;

ssize_t counted_read(int fd, void* buf, size_t n) {
    const ssize_t got = ostrel_core::fs::real_calls().read(fd, buf, n);
    if (got > 0) bytes_read += static_cast<std::uint64_t>(got);
    return got;
}

bool open_vault(ostrel_core::vault::Vault& vault, const fs::path& dir, support::NoDocs& docs) {
    const Path root(dir.string());
    return vault.open_in(root, ostrel_core::note::canonical_or_self(root), {}, docs).value;
}

// The peer's best time over `runs`, or a negative number when the tool is missing.
double peer_ms(const char* tool, const std::string& cmd, int runs) {
    if (!bench_timing::have(tool)) return -1;
    return best_ms(runs, [&] { (void)!std::system(cmd.c_str()); });
}

void print_peer(const char* what, double theirs, double ours) {
    if (theirs < 0)
        std::printf("  %-28s missing\n", what);
    else
        std::printf("  %-28s %8.3f ms  ratio ours / peer %.4f\n", what, theirs, ours / theirs);
}

void read_huge(const fs::path& dir) {
    const fs::path vault_dir = dir / "huge";
    fs::create_directories(vault_dir);
    const fs::path file = vault_dir / "server.log";
    {
        // A megabyte of log lines, then a hole to 1 GB: the file is as long as a real one, the disk holds
        // little.
        std::string lines;
        for (int i = 0; lines.size() < (1u << 20); ++i)
            lines += "2026-12-15T08:00:00Z INFO request " + std::to_string(i) + " served in 3 ms\n";
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ::write(fd, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size()) ||
            ::ftruncate(fd, 1'000'000'000) != 0)
            std::abort();
        ::close(fd);
    }
    support::NoDocs docs;
    ostrel_core::vault::Vault vault;
    if (!open_vault(vault, vault_dir, docs)) std::abort();
    const nlohmann::json args = {{"path", "server.log"}, {"offset", 1}, {"limit", 2000}};
    ostrel_core::fs::Calls counting = ostrel_core::fs::real_calls();
    counting.read = counted_read;
    std::uint64_t most_read = 0;
    std::size_t answer = 0;
    const double ours = best_ms(50, [&] {
        ostrel_core::fs::CallsScope scope(counting);
        bytes_read = 0;
        const auto got = ostrel_agent::tools::run(vault, docs, "read", args);
        if (got.error) std::abort();
        answer = got.text.size();
        most_read = std::max(most_read, bytes_read);
    });
    const double cpu = bench_timing::last_cpu;
    const std::uint64_t budget = std::uint64_t{ostrel_core::content::limits().agent_kb} * 1024 - 200;
    std::printf("read, offset 1 of a 1 GB file   %8.3f ms  cpu %7.3f ms  (target 5 ms; %zu bytes given)\n",
                ours, cpu, answer);
    std::printf("  bytes read                   %8llu  (at most budget %llu + 8192 = %llu: %s)\n",
                static_cast<unsigned long long>(most_read), static_cast<unsigned long long>(budget),
                static_cast<unsigned long long>(budget + 8192), most_read <= budget + 8192 ? "yes" : "NO");
    print_peer("head -c 49152 FILE", peer_ms("head", "head -c 49152 '" + file.string() + "' > /dev/null", 20),
               ours);
}

void search_and_glob(const fs::path& dir) {
    const fs::path vault_dir = dir / "notes";
    support::make_vault(vault_dir, 10000, 42);
    support::NoDocs docs;
    ostrel_core::vault::Vault vault;
    if (!open_vault(vault, vault_dir, docs)) std::abort();
    std::printf("%zu notes, %zu other files\n", vault.notes.size(), vault.files.size());

    const auto timed = [&](const char* label, const char* tool, const nlohmann::json& args, double target,
                           const char* peer, const char* peer_label, const std::string& peer_cmd) {
        std::size_t size = 0;
        (void)ostrel_agent::tools::run(vault, docs, tool, args);
        const double ours = best_ms(50, [&] {
            const auto got = ostrel_agent::tools::run(vault, docs, tool, args);
            if (got.error) std::abort();
            size = got.text.size();
        });
        std::printf("%-31s %8.3f ms  cpu %7.3f ms  (target %g ms; %zu bytes)\n", label, ours,
                    bench_timing::last_cpu, target, size);
        print_peer(peer_label, peer_ms(peer, peer_cmd + " > /dev/null", 5), ours);
    };
    timed("search \"garden\", again", "search", {{"query", "garden"}}, 1, "rg", "rg -i -F -m 50 garden",
          "rg -i -F -m 50 garden '" + vault_dir.string() + "'");
    timed("glob **/*.md", "glob", {{"pattern", "**/*.md"}}, 5, "find", "find -name '*.md'",
          "find '" + vault_dir.string() + "' -name '*.md'");
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("agent_tools_bench." + std::to_string(::getpid()));
    fs::create_directories(dir);
    read_huge(dir);
    search_and_glob(dir);
    fs::remove_all(dir);
    return 0;
}
