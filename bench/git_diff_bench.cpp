// The diff of one large note: 1,000,000 bytes with 2,000 scattered lines changed in the work tree, the
// median of 10 warm repo::diff calls beside `git diff --no-color -U3 -- file` (targets: <= 1.5x git and
// <= 80 ms); then a changed file of 1,048,577 bytes, which is told too large from its metadata alone
// (target: <= 2 ms).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_git/repo/diff.hpp"
#include "support/git_bench.hpp"
#include "support/timing.hpp"

namespace {

namespace fsys = std::filesystem;

// A note of `lines` lines of 50 bytes; every `every`-th line changed when `changed`.
std::string note(int lines, int every, bool changed) {
    std::string out;
    out.reserve(static_cast<std::size_t>(lines) * 50);
    // Each line needs 50 bytes, 48 of text, the newline and the terminating NUL, so 64 leaves
    // room.
    char line[64];
    for (int i = 0; i < lines; ++i) {
        const bool edit = changed && i % every == every / 2;
        // Padding and cutting to 48 characters gives edited and original lines the same length, so
        // the file stays at 1,000,000 bytes either way.
        std::snprintf(
            line, sizeof line, "%-48.48s\n",
            (std::string(edit ? "an edited line " : "a line of the note ") + std::to_string(i)).c_str());
        out += line;
    }
    return out;
}

}  // namespace

int main() {
    const auto scratch = bench_git::scratch("git diff");
    if (!scratch) return 0;
    const fsys::path dir = *scratch;
    const fsys::path vault = dir / "vault";
    fsys::create_directories(vault);
    // The original text is committed first and overwritten afterwards, which leaves the edits in
    // the work tree. Each temporary stream closes at the end of its statement, so git reads
    // complete files.
    std::ofstream(vault / "big.md", std::ios::binary) << note(20000, 10, false);
    std::ofstream(vault / "over.md", std::ios::binary) << "small\n";
    // A private HOME and GIT_CONFIG_NOSYSTEM keep the user's and the system's git settings out of
    // the timing, and the identity variables let commit work without any configuration. The
    // trailing space lets a subcommand be appended directly.
    const std::string git = "cd '" + vault.string() + "' && env HOME='" + (dir / "home").string() +
                            "' GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=B GIT_AUTHOR_EMAIL=b@example.org "
                            "GIT_COMMITTER_NAME=B GIT_COMMITTER_EMAIL=b@example.org git ";
    if (std::system((git + "init -q -b main && " + git + "add -A && " + git + "commit -q -m all").c_str()) !=
        0) {
        std::printf("git diff: the repository could not be made\n");
        return 0;
    }
    std::ofstream(vault / "big.md", std::ios::binary) << note(20000, 10, true);
    // One byte over 1 MiB: 1,048,576 + 1.
    std::ofstream(vault / "over.md", std::ios::binary) << std::string((1 << 20) + 1, 'o');

    const ostrel_core::paths::Path at(vault.string());
    std::size_t lines = 0;
    const double ours = bench_timing::median_ms([&] {
        const auto d = ostrel_git::repo::diff(at, ostrel_core::paths::Path("big.md"), std::nullopt);
        // A failed diff shows up as 0 lines in the report.
        lines = d ? d->lines.size() : 0;
    });
    // The peer is started through a shell while repo::diff runs in this process, so the cost of an
    // empty shell command is measured and taken off.
    const double shell = bench_timing::median_ms([] { (void)!std::system("true"); });
    const std::string peer_cmd = git + "diff --no-color -U3 -- big.md >/dev/null";
    // The floor keeps the divisor positive when noise makes the shell look as slow as git. For
    // example, 12 ms less 2 ms of shell leaves 10, and 15 ms of ours then gives a ratio of 1.50.
    const double peer =
        std::max(bench_timing::median_ms([&] { (void)!std::system(peer_cmd.c_str()); }) - shell, 0.001);
    const double ratio = ours / peer;
    std::printf("git diff of a 1,000,000-byte note with 2,000 changed lines\n");
    std::printf("  repo::diff median %8.3f ms (%zu lines)   git diff %8.3f ms   ratio %.2f %s%s\n", ours,
                lines, peer, ratio, ratio <= 1.5 ? "(target ok)" : "(target: SLOW)",
                ours <= 80 ? "" : " (over 80 ms)");

    bool large = false;
    const double over = bench_timing::median_ms([&] {
        const auto d = ostrel_git::repo::diff(at, ostrel_core::paths::Path("over.md"), std::nullopt);
        // Stays false when the diff fails, so the report does not mistake an error for a quick
        // answer.
        large = d && d->large;
    });
    std::printf("  a changed 1,048,577-byte file: median %.3f ms, %s %s\n", over,
                large ? "too large" : "NOT told too large", over <= 2 ? "(target ok)" : "(target: SLOW)");
    fsys::remove_all(dir);
    return 0;
}
