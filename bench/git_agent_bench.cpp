// What the git service does for the agent. The description of 200 changed notes (of 2,000, in a vault
// folder of a repository with 300 commits) for a commit-message suggestion, median of 10 warm calls, beside
// `git diff HEAD --no-color -- vault` on the same repository (target: <= 1.5x git). Then a git_log question
// over a history of 20,100 commits none of which changed the file asked about, which stops after about
// 20,000, beside `git log -n 20000 --format=%H -- path` (target: <= 1.5x git).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel_git/query/answer.hpp"
#include "ostrel_git/suggest/describe.hpp"
#include "support/git_bench.hpp"
#include "support/timing.hpp"

namespace {

namespace fsys = std::filesystem;
using ostrel_core::paths::Path;

// A note of 40 lines; `edit` changes every tenth.
std::string note(int n, bool edit) {
    std::string out;
    for (int i = 0; i < 40; ++i)
        out += (edit && i % 10 == 5 ? "an edited line " : "a line of note ") + std::to_string(n) + " " +
               std::to_string(i) + "\n";
    return out;
}

// The fast-import stream of `count` commits, each changing vault/other.md (and vault/n.md never).
std::string history(int count) {
    std::ostringstream out;
    for (int i = 1; i <= count; ++i) {
        const std::string content = std::to_string(i) + "\n";
        out << "commit refs/heads/main\nmark :" << i << "\ncommitter B <b@example.org> " << 1700000000 + i
            << " +0000\ndata 2\nc\n";
        if (i > 1) out << "from :" << i - 1 << "\n";
        if (i == 1) out << "M 100644 inline vault/n.md\ndata 2\nn\n";
        out << "M 100644 inline vault/other.md\ndata " << content.size() << "\n" << content << "\n";
    }
    return out.str();
}

// The fast-import stream of 300 commits of the vault: the first adds notes 0 to 1,999, each later one note.
std::string notes_history() {
    std::ostringstream out;
    auto add = [&](int n) {
        const std::string text = note(n, false);
        out << "M 100644 inline vault/n" << n << ".md\ndata " << text.size() << "\n" << text << "\n";
    };
    for (int c = 1; c <= 300; ++c) {
        const std::string message = "Add note " + std::to_string(c);
        out << "commit refs/heads/main\nmark :" << c << "\ncommitter B <b@example.org> " << 1700000000 + c
            << " +0000\ndata " << message.size() << "\n"
            << message << "\n";
        if (c > 1) out << "from :" << c - 1 << "\n";
        if (c == 1) {
            for (int n = 0; n < 2000; ++n) add(n);
        } else {
            add(2000 + c);
        }
    }
    return out.str();
}

void describe_bench(const fsys::path& dir) {
    const fsys::path repo = dir / "notes";
    const fsys::path vault = repo / "vault";
    fsys::create_directories(repo);
    std::ofstream(dir / "notes-stream") << notes_history();
    const std::string git = bench_git::git_in(repo, dir / "home");
    if (!bench_git::run(git + "init -q -b main && " + git + "fast-import --quiet < ../notes-stream && " +
                        git + "reset -q --hard main"))
        return;
    std::vector<ostrel_core::git::Changes::Entry> files;
    for (int n = 0; n < 2000; n += 10) {
        const std::string name = "n" + std::to_string(n) + ".md";
        std::ofstream(vault / name) << note(n, true);
        files.push_back({Path(name), 1});
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    const Path at(vault.string());
    std::size_t chars = 0;
    const double ours = bench_timing::median_ms([&] {
        const auto d = ostrel_git::suggest::describe(at, Path("vault"), files, std::nullopt, std::nullopt);
        chars = d.text ? d.text->size() : 0;
    });
    const double shell = bench_git::shell_ms();
    const std::string peer_cmd = git + "diff HEAD --no-color -- vault >/dev/null";
    const double peer =
        std::max(bench_timing::median_ms([&] { (void)bench_git::run(peer_cmd); }) - shell, 0.001);
    const double ratio = ours / peer;
    std::printf("describe 200 changed notes of 2,000 (300 commits)\n");
    std::printf("  describe median %8.2f ms (%zu bytes)   git diff HEAD %8.2f ms   ratio %.2f %s\n", ours,
                chars, peer, ratio, ratio <= 1.5 ? "(target ok)" : "(target: SLOW)");
}

void log_bench(const fsys::path& dir) {
    const fsys::path repo = dir / "history";
    fsys::create_directories(repo / "vault");
    std::ofstream(dir / "stream") << history(20100);
    const std::string git = bench_git::git_in(repo, dir / "home");
    if (!bench_git::run(git + "init -q -b main && " + git + "fast-import --quiet < ../stream")) return;
    const std::atomic<bool> cancel{false};
    std::string said;
    const ostrel_core::git::Query question{ostrel_core::git::Query::Log{0, 10, "n.md"}};
    const double ours = bench_timing::best_ms(3, [&] {
        said = ostrel_git::query::answer(Path((repo / "vault").string()), question, 0, cancel).text;
    });
    const double shell = bench_git::shell_ms();
    const std::string peer_cmd = git + "log -n 20000 --format=%H -- vault/n.md >/dev/null";
    const double peer =
        std::max(bench_timing::best_ms(3, [&] { (void)bench_git::run(peer_cmd); }) - shell, 0.001);
    const double ratio = ours / peer;
    const bool stopped = said.find("[The search stopped after the newest 20000 commits") != std::string::npos;
    std::printf("git_log over 20,100 commits that never changed the file\n");
    std::printf("  answer %8.2f ms (%s)   git log %8.2f ms   ratio %.2f %s\n", ours,
                stopped ? "stopped" : "NOT STOPPED", peer, ratio,
                ratio <= 1.5 ? "(target ok)" : "(target: SLOW)");
}

}  // namespace

int main() {
    const auto scratch = bench_git::scratch("git agent");
    if (!scratch) return 0;
    describe_bench(*scratch);
    log_bench(*scratch);
    fsys::remove_all(*scratch);
    return 0;
}
