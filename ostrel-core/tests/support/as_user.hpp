// A test's scenario run as the test's own user (root in CI) or as nobody (65534): for nobody, when the
// test runs as root, in a child process dropped to that user, which makes its own folders and files and
// hands back what the scenario gave as text. Refusals are tested both ways, since root passes every
// permission and nobody passes few.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "support/one_thread.hpp"

namespace ostrel_test {

enum class User { own, nobody };

inline std::string user_name(const ::testing::TestParamInfo<User>& info) {
    return info.param == User::own ? "own" : "nobody";
}

// What `scenario` gave, run as `user`; from a child that failed, what it gave and how it ended. Without
// root there is no one to drop to: the scenario runs as the own user. The programs a scenario starts are
// built beside the test binary: when nobody cannot reach that (a build folder under a folder of mode 0700),
// the scenario is not run and the one line that says so is what it gave.
inline std::string as_user(User user, const std::function<std::string()>& scenario) {
    if (user == User::own || ::geteuid() != 0) return scenario();
    char self[PATH_MAX];
    const ssize_t self_size = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[self_size > 0 ? self_size : 0] = '\0';
    if (!single_thread_soon(60'000)) return "<a second thread runs: no child forked>";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "<no pipe>";
    const pid_t pid = ::fork();
    if (pid < 0) return "<no fork>";
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0) {
            out = "<not nobody>";
        } else if (self[0] != '\0' && ::access(self, X_OK) != 0) {
            out = std::string("<nobody cannot reach the build folder: ") + self +
                  " is not executable by nobody; every folder above it needs o+x>";
        } else {
            try {
                out = scenario();
            } catch (const std::exception& e) {
                out = std::string("<threw: ") + e.what() + ">";
            }
        }
        for (std::string_view left = out; !left.empty();) {
            const ssize_t n = ::write(fds[1], left.data(), left.size());
            if (n <= 0) break;
            left.remove_prefix(static_cast<std::size_t>(n));
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        got += "<child ended: " + std::to_string(status) + ">";
    return got;
}

}  // namespace ostrel_test
