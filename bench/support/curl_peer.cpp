/*
 * Times a curl child process with the steady clock, from just before the spawn until it is reaped,
 * so curl's own start-up counts in the figure.
 */
#include "support/curl_peer.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace support {

double curl_stream_ms(const std::string& url) {
    std::vector<std::string> args = {"curl",      "-N", "-s",   "--http1.1", "-o",
                                     "/dev/null", "-X", "POST", "-H",        "Content-Type: application/json",
                                     "-d",        "{}", url};
    // These pointers lead into the strings of args, which must therefore stay unchanged until the
    // spawn.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "curl cannot be started\n");
        std::exit(1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Without -f, curl also exits with 0 on an HTTP error status, so such a reply is still timed.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "curl failed\n");
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace support
