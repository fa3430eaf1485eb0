// The fake model server program (fake_server_main.cpp) started for an end-to-end test or a benchmark: it
// serves its plan on loopback, prints its port, and ends when its standard input closes (as this object
// goes) or its lifetime is over.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace agent_test {

class ServerProgram {
  public:
    // With `log` given, the program appends every request's body to that file (a line each); `refuse_blank`
    // makes it refuse message texts of only white space, as Anthropic does.
    ServerProgram(const std::string& program, const std::filesystem::path& plan, int lifetime_s = 120,
                  const std::filesystem::path& log = {}, bool refuse_blank = false) {
        int to[2];
        int from[2];
        if (::pipe2(to, O_CLOEXEC) != 0) return;
        if (::pipe2(from, O_CLOEXEC) != 0) {
            ::close(to[0]);
            ::close(to[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from[1], 1);
        std::string path = program, plan_flag = "--plan", plan_path = plan.string(), life_flag = "--lifetime",
                    life = std::to_string(lifetime_s);
        std::string log_flag = "--log", log_path = log.string();
        std::string refuse_flag = "--refuse-blank-text";
        char* argv[] = {path.data(), plan_flag.data(), plan_path.data(), life_flag.data(), life.data(),
                        nullptr,     nullptr,          nullptr,          nullptr};
        std::size_t n = 5;
        if (!log.empty()) {
            argv[n++] = log_flag.data();
            argv[n++] = log_path.data();
        }
        if (refuse_blank) argv[n++] = refuse_flag.data();
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(to[0]);
        ::close(from[1]);
        in_ = to[1];
        std::string line;
        char c = 0;
        while (pid_ > 0 && ::read(from[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(from[0]);
        if (line.starts_with("port ")) port_ = std::atoi(line.c_str() + 5);
    }
    ~ServerProgram() {
        if (in_ >= 0) ::close(in_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    ServerProgram(const ServerProgram&) = delete;
    ServerProgram& operator=(const ServerProgram&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    // The base URL of its OpenAI-style endpoint.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int port_ = 0;
};

}  // namespace agent_test
