// A reading of a large vault's repository: 20,000 notes in 200 folders, committed, then 200 modified,
// 100 new and 50 deleted. The median of 10 warm repo::state calls beside `git status --porcelain=v1 -uall`
// of the same folder (targets: <= 1.5x git and <= 300 ms); then with 20 of the changes staged, which makes
// the reading take the net change from HEAD (target: <= 2x git). Last, a vault of 2,000 notes inside a
// repository of 100,000 files, changed inside and outside: repo::state of the vault beside
// `git status --porcelain=v1 -uall -- vault/` (target: <= 1.5x git; the cost follows the vault).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_git/repo/reading.hpp"
#include "support/git_bench.hpp"
#include "support/timing.hpp"

namespace {

namespace fsys = std::filesystem;

// Gives a command prefix ending in "git ", to which the callers append a subcommand. A HOME of its
// own and no system configuration keep the machine's git settings out of both sides' repositories;
// the identity is passed along because `commit` needs one.
std::string git_env(const fsys::path& home) {
    return "env HOME='" + home.string() +
           "' GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=B GIT_AUTHOR_EMAIL=b@example.org GIT_COMMITTER_NAME=B "
           "GIT_COMMITTER_EMAIL=b@example.org git ";
}

// Writes `folders` folders of 100 notes each below `top`.
void notes(const fsys::path& top, int folders) {
    // The text depends only on n, so notes with the same number are identical in each folder.
    for (int f = 0; f < folders; ++f) {
        const fsys::path folder = top / ("folder " + std::to_string(f));
        fsys::create_directories(folder);
        for (int n = 0; n < 100; ++n)
            std::ofstream(folder / ("note " + std::to_string(n) + ".md")) << "# Note " << n << "\n\nWords.\n";
    }
}

// Makes its own scratch folder and removes it on both ways out, so it needs nothing from main's
// repository.
void big_repository() {
    const fsys::path dir =
        fsys::temp_directory_path() / ("quondel-git-status-bench-big-" + std::to_string(::getpid()));
    const fsys::path work = dir / "work";
    // 980 folders of 100 notes outside the vault and 20 inside give 98,000 + 2,000 = 100,000
    // files.
    notes(work / "other", 980);
    notes(work / "vault", 20);
    // The command runs from the top of the repository, which is what makes `vault/` in the peer's
    // command name the right folder.
    const std::string git = "cd '" + work.string() + "' && " + git_env(dir / "home");
    if (std::system((git + "init -q -b main && " + git + "add -A && " + git + "commit -q -m all").c_str()) !=
        0) {
        std::printf("git status: the large repository could not be made\n");
        fsys::remove_all(dir);
        return;
    }
    // Both folders get the same 20 + 10 + 5 = 35 changes. The printed count therefore shows where
    // the reading stopped: 35 is the vault alone, 70 would include the changes outside it.
    for (const char* top : {"vault", "other"}) {
        for (int i = 0; i < 20; ++i) {
            const fsys::path folder = work / top / ("folder " + std::to_string(i));
            std::ofstream(folder / "note 1.md", std::ios::app) << "changed\n";
            if (i < 10) std::ofstream(folder / "new.md") << "new\n";
            if (i < 5) fsys::remove(folder / "note 2.md");
        }
    }
    const ostrel_core::paths::Path at((work / "vault").string());
    // Set anew in each run and printed after the timing, so the count shown comes from the last
    // reading. It is 0 when no repository was found.
    std::size_t listed = 0;
    const double ours = bench_timing::median_ms([&] {
        const ostrel_git::repo::Read read = ostrel_git::repo::state(at);
        listed = read.state.repo() ? read.state.repo()->changes.entries.size() : 0;
    });
    const std::string peer_cmd = git + "status --porcelain=v1 -uall -- vault/ >/dev/null";
    // Starting a shell that does nothing gives the fixed cost of std::system, which is not git's
    // work and is subtracted below.
    const double shell = bench_timing::median_ms([&] { (void)!std::system("true"); });
    // The floor of 0.001 ms keeps the ratio finite and positive if noise makes the empty shell the
    // slower one. With 12 ms measured and 2 ms for the shell, the peer counts as 10 ms.
    const double peer =
        std::max(bench_timing::median_ms([&] { (void)!std::system(peer_cmd.c_str()); }) - shell, 0.001);
    const double ratio = ours / peer;
    std::printf(
        "git status of a 2,000-note vault in a 100,000-file repository; 20 modified, 10 new, 5 deleted "
        "in each\n");
    std::printf(
        "  vault only    repo::state median %8.3f ms (%zu changed)   git status -- vault/ %8.3f ms   "
        "ratio %.2f %s\n",
        ours, listed, peer, ratio, ratio <= 1.5 ? "(target ok)" : "(target: SLOW)");
    fsys::remove_all(dir);
}

}  // namespace

int main() {
    // Without a scratch folder there is nothing to measure, and the program ends with 0 rather
    // than as a failure.
    const auto scratch = bench_git::scratch("git status");
    if (!scratch) return 0;
    const fsys::path dir = *scratch;
    const fsys::path vault = dir / "vault";
    // Git's home lies beside the vault, not in it, so it can't appear among the untracked files.
    fsys::create_directories(dir / "home");
    for (int f = 0; f < 200; ++f) {
        const fsys::path folder = vault / ("folder " + std::to_string(f));
        fsys::create_directories(folder);
        for (int n = 0; n < 100; ++n)
            std::ofstream(folder / ("note " + std::to_string(n) + ".md"))
                << "# Note " << n << "\n\nSome words, [[a link]].\n";
    }
    const std::string git = "cd '" + vault.string() + "' && " + git_env(dir / "home");
    if (std::system((git + "init -q -b main && " + git + "add -A && " + git + "commit -q -m all").c_str()) !=
        0) {
        std::printf("git status: the repository could not be made\n");
        return 0;
    }
    // The three loops overlap in folders but touch different files: folders 0 to 49 get a
    // modified, a new and a deleted note, 50 to 99 the first two, the rest only the modified one.
    // That makes 200 + 100 + 50 = 350 changes in all.
    for (int i = 0; i < 200; ++i)
        std::ofstream(vault / ("folder " + std::to_string(i)) / "note 1.md", std::ios::app) << "changed\n";
    for (int i = 0; i < 100; ++i)
        std::ofstream(vault / ("folder " + std::to_string(i)) / "new.md") << "new\n";
    for (int i = 0; i < 50; ++i) fsys::remove(vault / ("folder " + std::to_string(i)) / "note 2.md");

    const ostrel_core::paths::Path at(vault.string());
    const std::string peer_cmd = git + "status --porcelain=v1 -uall >/dev/null";
    std::size_t listed = 0;
    std::printf("git status of 20,000 notes in 200 folders; 200 modified, 100 new, 50 deleted\n");
    // The unstaged case has to come first, because `git add` changes the index and nothing resets
    // it afterwards.
    for (const bool staged : {false, true}) {
        if (staged) (void)!std::system((git + "add 'folder 0' 'folder 1'").c_str());
        const double ours = bench_timing::median_ms([&] {
            const ostrel_git::repo::Read read = ostrel_git::repo::state(at);
            listed = read.state.repo() ? read.state.repo()->changes.entries.size() : 0;
        });
        // The shell started for the peer is taken off its figure.
        const double shell = bench_timing::median_ms([&] { (void)!std::system("true"); });
        const double peer =
            std::max(bench_timing::median_ms([&] { (void)!std::system(peer_cmd.c_str()); }) - shell, 0.001);
        // Staged changes are allowed 2.0 times git's time, unstaged ones 1.5: at 60 ms against 40
        // ms the ratio is 1.5, which still passes either way.
        const double ratio = ours / peer, most = staged ? 2.0 : 1.5;
        // The limit of 300 ms applies only to the unstaged case; the staged one is judged by its
        // ratio alone.
        std::printf(
            "  %-13s repo::state median %8.3f ms (%zu changed)   git status %8.3f ms   ratio %.2f %s%s\n",
            staged ? "some staged" : "none staged", ours, listed, peer, ratio,
            ratio <= most ? "(target ok)" : "(target: SLOW)", staged || ours <= 300 ? "" : " (over 300 ms)");
    }
    // Removed before the larger repository is written, so the two never take up disk space
    // together.
    fsys::remove_all(dir);
    big_repository();
    return 0;
}
