// The git service's calls on the main thread while it holds a repository of 20,000 changed files: every
// query and request of the interface, 200,000 calls each, in ns per call (target: <= 5 µs each, none of them
// copying the changed files). For scale, `git status --porcelain` of a repository of 20,000 files with 200
// of them changed, run from here: the reading the service keeps off the main thread.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ostrel_core/app/core.hpp"
#include "ostrel_git/service/git.hpp"
#include "support/timing.hpp"

namespace {

namespace fsys = std::filesystem;
using ostrel_core::paths::Path;

// The repository held in memory and the one written to disk for `git status` both take this count.
constexpr int kFiles = 20000;
// Calls in one timed round. A round that takes 1 ms therefore means 1e6 / 200,000 = 5 ns per call.
constexpr int kCalls = 200000;

// Builds the repository value purely in memory: no folder is read, and /tmp/vault need not exist.
ostrel_core::git::Repo held_repo() {
    ostrel_core::git::Repo repo;
    repo.work = Path("/tmp/vault");
    repo.branch = "main";
    repo.head = "0123456789abcdef0123456789abcdef01234567";
    repo.upstream = ostrel_core::git::Upstream{"origin/main", 1, 2};
    std::vector<ostrel_core::git::Changes::Entry> entries;
    // The folder is i % 200 and the second field i % 4, so entry 7 is "folder 7/note 7.md" with 3,
    // and entry 207 shares its folder. Entry 7 is the note that main compares and follows.
    for (int i = 0; i < kFiles; ++i)
        entries.push_back({Path("folder " + std::to_string(i % 200) + "/note " + std::to_string(i) + ".md"),
                           static_cast<std::uint8_t>(i % 4)});
    repo.changes = ostrel_core::git::Changes::of(std::move(entries));
    return repo;
}

// `git status --porcelain` of a fresh repository of kFiles notes with 200 changed, in ms; none without git.
std::optional<double> git_status_ms() {
    // Checked before anything is written, so this return leaves nothing to remove.
    if (!bench_timing::have("git")) return std::nullopt;
    // The process id keeps two runs at the same time out of each other's folder.
    const fsys::path dir =
        fsys::temp_directory_path() / ("quondel-git-service-bench-" + std::to_string(::getpid()));
    for (int i = 0; i < kFiles; ++i) {
        const fsys::path folder = dir / "work" / ("folder " + std::to_string(i % 200));
        fsys::create_directories(folder);
        std::ofstream(folder / ("note " + std::to_string(i) + ".md")) << "# Note " << i << "\n";
    }
    // A prefix that ends in "git ", so a subcommand can be appended. HOME points at the scratch
    // folder and the system configuration is off, so the machine's own git settings don't change
    // the figure; the names and addresses let `commit` work without any configuration. HOME is the
    // parent of the work tree, so nothing git keeps there shows up as untracked.
    const std::string git = "cd '" + (dir / "work").string() + "' && env HOME='" + dir.string() +
                            "' GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=B GIT_AUTHOR_EMAIL=b@example.org "
                            "GIT_COMMITTER_NAME=B GIT_COMMITTER_EMAIL=b@example.org git ";
    std::optional<double> ms;
    // If a step fails, `ms` stays empty and the folder is still removed below.
    if (std::system((git + "init -q -b main && " + git + "add -A && " + git + "commit -q -m all").c_str()) ==
        0) {
        // For i below 200 the folder number equals i, so each folder gets one changed note.
        // Appending changes the file's size, which tells git that it was modified.
        for (int i = 0; i < 200; ++i)
            std::ofstream(
                dir / "work" / ("folder " + std::to_string(i % 200)) / ("note " + std::to_string(i) + ".md"),
                std::ios::app)
                << "changed\n";
        // The shell that std::system starts is part of this figure.
        ms = bench_timing::median_ms(
            [&] { (void)std::system((git + "status --porcelain >/dev/null").c_str()); });
    }
    fsys::remove_all(dir);
    return ms;
}

}  // namespace

int main() {
    // The worker the service starts is a channel the benchmark empties; no thread runs the jobs.
    std::optional<ostrel_git::work::Receiver<ostrel_git::work::Job>> jobs;
    // Kept outside the lambda so that the sending end outlives the call that makes it. Nothing is
    // ever sent on it, so no job gets an answer during the run.
    std::optional<ostrel_git::work::Sender<ostrel_git::work::Done>> done;
    ostrel_git::Git git(
        [&](ostrel_git::work::Wake wake) -> ostrel_core::errors::Result<ostrel_git::work::Worker> {
            // The sending end of the job channel goes into the Worker for the service; the
            // receiving end stays in `jobs`, where the timing loop empties it.
            auto [job_in, job_out] = ostrel_git::work::channel<ostrel_git::work::Job>();
            auto [done_in, done_out] = ostrel_git::work::channel<ostrel_git::work::Done>();
            jobs.emplace(std::move(job_out));
            done.emplace(std::move(done_in));
            return ostrel_git::work::Worker{std::move(job_in), std::move(done_out),
                                            ostrel_git::work::channel<ostrel_git::work::Done>(),
                                            std::move(wake), nullptr};
        });
    ostrel_core::app::Core core;
    git.folder = Path("/tmp/vault");
    // The state is set directly because no thread would answer a reading that asked for it.
    git.state_ = ostrel_core::git::State{held_repo()};
    const Path note("folder 7/note 7.md");
    git.compare(core, note, std::nullopt);
    git.follow(core, note);
    git.commit(core, "under way");  // from here every changing request is refused
    // Stays unanswered for the whole run, so each timed take_read meets a reading that isn't there
    // yet.
    const auto ticket = git.read(core, ostrel_core::git::Query{ostrel_core::git::Query::Status{}});
    std::vector<ostrel_core::workspace::Tab> tabs(1);
    tabs[0].kind = ostrel_core::workspace::Tab::Changes;
    tabs[0].path = note;

    // The plain queries go through a const reference, so they can't change the service between
    // rows.
    const ostrel_core::git::Host& host = git;
    // Collects the results of the queries so that the compiler can't drop the calls as unused.
    std::uint64_t sink = 0;
    struct Call {
        const char* name;
        std::function<void()> run;
    };
    // The rows run in this order on one service, so what a row leaves behind is still there for
    // the next. The lambdas hold references to main's locals and must not outlive them.
    const std::vector<Call> calls = {
        {"state", [&] { sink += host.state().repo()->changes.entries.size(); }},
        {"rev", [&] { sink += host.rev(); }},
        {"doing", [&] { sink += host.doing(); }},
        {"log", [&] { sink += host.log() != nullptr; }},
        {"diff", [&] { sink += host.diff(note, std::nullopt) != nullptr; }},
        {"outcome", [&] { sink += host.outcome() != nullptr; }},
        {"op, outcome_op", [&] { sink += host.op() + host.outcome_op().value_or(0); }},
        {"progress", [&] { sink += host.progress().has_value(); }},
        {"suggestion", [&] { sink += host.suggestion() != nullptr; }},
        {"take_read (not yet)", [&] { sink += git.take_read(*ticket).kind; }},
        {"commit (refused: under way)", [&] { git.commit(core, "refused"); }},
        {"fetch (refused: under way)", [&] { git.fetch(core); }},
        {"expecting", [&] { git.expecting(std::nullopt); }},
        {"quietly", [&] { git.quietly(1); }},
        {"keep_diffs", [&] { git.keep_diffs(tabs); }},
        {"cancel (nothing to cancel)", [&] { git.cancel(core); }},
        {"compare (job sent)", [&] { git.compare(core, note, std::nullopt); }},
        {"read (job sent)",
         [&] {
             // The ticket is given up at once rather than kept through the round, so the figure
             // covers both the read and the drop.
             if (auto t = git.read(core, ostrel_core::git::Query{ostrel_core::git::Query::Stand{}}))
                 git.drop_read(*t);
         }},
    };
    std::printf("git service calls with %d changed files held (target <= 5000 ns each):\n", kFiles);
    for (const Call& c : calls) {
        const double ms = bench_timing::best_ms(3, [&] {
            for (int i = 0; i < kCalls; ++i) c.run();
            // Without this, the rows that send jobs would pile up 200,000 of them per round. It
            // runs inside the timed body, so taking the jobs out counts towards the row that sent
            // them. `jobs` is empty until the service has asked for its worker.
            while (jobs && jobs->try_receive().value) {
            }
        });
        // Milliseconds per round to nanoseconds per call: 1,000 ms gives 1e9 / 200,000 = 5,000 ns,
        // exactly the limit.
        const double ns = ms * 1e6 / kCalls;
        std::printf("  %-28s %8.1f ns %s\n", c.name, ns, ns <= 5000 ? "(ok)" : "(SLOW)");
    }
    if (const std::optional<double> status = git_status_ms()) {
        // ms * 1e3 is in µs, and dividing by 5 gives the multiple: 20 ms is 20,000 µs, or 4,000
        // queries.
        std::printf("git status --porcelain, %d files, 200 changed: %.1f ms (%.0f times a query of 5 µs)\n",
                    kFiles, *status, *status * 1e3 / 5);
    } else {
        std::printf("git status: not measured (no git)\n");
    }
    // Reading `sink` here makes the sums observable. A slow row doesn't change the exit status.
    return sink == 42 ? 1 : 0;
}
