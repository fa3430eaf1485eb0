// What the git benchmarks share: the git CLI in a folder with a home of its own and fixed identities,
// single timed runs and their median (runs on fresh copies of a repository cannot be repeated in place).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/timing.hpp"

namespace bench_git {

// The start of a shell command running git in `dir`, its configuration read from `home`.
inline std::string git_in(const std::filesystem::path& dir, const std::filesystem::path& home) {
    return "cd '" + dir.string() + "' && env HOME='" + home.string() +
           "' GIT_CONFIG_NOSYSTEM=1 GIT_AUTHOR_NAME=B GIT_AUTHOR_EMAIL=b@example.org GIT_COMMITTER_NAME=B "
           "GIT_COMMITTER_EMAIL=b@example.org git ";
}

inline bool run(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

template <class F>
double timed_ms(F&& f) {
    const auto t0 = bench_timing::Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(bench_timing::Clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// What starting a shell costs, taken off the peer's figures.
inline double shell_ms() {
    return median({timed_ms([] { (void)run("true"); }), timed_ms([] { (void)run("true"); }),
                   timed_ms([] { (void)run("true"); })});
}

// Outside the tests' https remote: starts this program again inside ostrel-git/tests/with-remote.sh and
// gives its exit status (0, said on the output, when the remote cannot be started here). Beside it: none.
inline std::optional<int> beside_test_remote(const char* what) {
    const char* url = std::getenv("TEST_GIT_URL");
    if (url != nullptr && *url != '\0') return std::nullopt;
    // Beside the build folder (build/<kind>/bench/); ccache may make __FILE__ relative.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::filesystem::path script =
        std::filesystem::path(self).parent_path() / "../../../ostrel-git/tests/with-remote.sh";
    if (!std::filesystem::exists(script))
        script = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                 "ostrel-git/tests/with-remote.sh";
    if (!std::filesystem::exists(script) || !std::filesystem::exists("/usr/sbin/lighttpd")) {
        std::printf("%s: the test remote cannot be started here: no comparison\n", what);
        return 0;
    }
    const int raw = std::system(("'" + script.string() + "' '" + self + "'").c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 1;
}

// A fresh folder for one run of the bench called `what` ("git status"), with git's home made in it; none,
// said on the output, when git is missing.
inline std::optional<std::filesystem::path> scratch(std::string what) {
    if (!bench_timing::have("git")) {
        std::printf("%s: git not available: no comparison\n", what.c_str());
        return std::nullopt;
    }
    std::replace(what.begin(), what.end(), ' ', '-');
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quondel-" + what + "-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "home");
    return dir;
}

}  // namespace bench_git
