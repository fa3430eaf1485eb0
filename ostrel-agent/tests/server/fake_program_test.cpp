// The fake model server as a program (for end-to-end tests and benchmarks): it prints its port, answers its
// plan and ends when its standard input closes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ostrel_agent/http/adapter.hpp"

namespace fake_program_test {

using namespace std::chrono_literals;
using namespace ostrel_agent::http;

// Owns the child process and the test's two pipe ends. The child runs until its input is closed,
// by finish() or else by the destructor.
struct Program {
    // -1 while there is no process to wait for, which is also how the destructor knows that
    // finish() has collected it.
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output and error
    // Starts the program with `args`; standard output and error come back through one pipe.
    explicit Program(std::vector<std::string> args) {
        int to[2];
        int from[2];
        // Close-on-exec keeps the original pipe ends out of the child. If it inherited the write
        // end of its own input, closing ours would never show it an end of input.
        EXPECT_EQ(::pipe2(to, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(from, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates on 0, 1 and 2 do not carry the close-on-exec flag, so these three stay
        // open in the child.
        posix_spawn_file_actions_adddup2(&actions, to[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from[1], 1);
        posix_spawn_file_actions_adddup2(&actions, from[1], 2);
        // Has to come before the pointers are collected, since inserting moves the strings.
        // posix_spawn takes this first argument as a path and does not search PATH.
        args.insert(args.begin(), QUONDEL_FAKE_MODEL_SERVER);
        std::vector<char*> argv;
        // The pointers lead into `args`, which lives until the constructor returns and so outlasts
        // the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        // The child's pipe ends are closed next. With our copy of the output's write end open,
        // line() would wait forever once the child had ended.
        posix_spawn_file_actions_destroy(&actions);
        ::close(to[0]);
        ::close(from[1]);
        in = to[1];
        out = from[0];
    }
    // Input is closed before the wait, because the child ends only on that; the other way round
    // would hang. After finish() only the output is left to close.
    ~Program() {
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        if (pid > 0) ::waitpid(pid, nullptr, 0);
    }
    // Reads byte by byte, so nothing after the newline is lost to a later call. It blocks until a
    // newline, the end of output or an error, and returns the text without the newline.
    std::string line() {
        std::string text;
        char c;
        while (::read(out, &c, 1) == 1 && c != '\n') text += c;
        return text;
    }
    // Ends the program and returns its exit code, or -1 if a signal ended it. Meant to be called
    // once; `in` and `pid` are reset so that the destructor does not close or wait again.
    int finish() {
        ::close(in);
        in = -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// The process id keeps test processes running side by side apart. Within one process each call
// overwrites the same file, so only one plan can be in use at a time.
std::string plan_file(const std::string& text) {
    auto path =
        std::filesystem::temp_directory_path() / ("fake-plan-" + std::to_string(::getpid()) + ".json");
    // The temporary stream closes at the end of the statement, so the plan is on disk before the
    // program starts.
    std::ofstream(path) << text;
    return path.string();
}

TEST(FakeModelServer, ServesItsPlanUntilItsInputCloses) {
    std::string plan = plan_file(R"([
        {"status": 429, "headers": {"Retry-After": "3"}, "body": [{"write": "slow down"}]},
        {"events": ["one", "two"], "gap_ms": 1}
    ])");
    Program program({"--plan", plan, "--lifetime", "60"});
    // Waits until the program has reported its port; no request can be addressed before that.
    std::string first = program.line();
    ASSERT_TRUE(first.starts_with("port ")) << first;
    std::string base = "http://127.0.0.1:" + first.substr(5);
    HttpAdapter adapter;
    auto busy = adapter.send(Request{"POST", base + "/v1/chat/completions", {}, "{}"}).wait();
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().status(), 429);
    EXPECT_EQ(busy.error().text, "slow down");
    // The plan writes "Retry-After"; the lookup finds it in lower case.
    EXPECT_EQ(busy.error().head->header("retry-after"), "3");
    // The plan has one entry left, so the second round shows that the last entry is served again.
    for (int i = 0; i < 2; ++i) {
        auto stream = adapter.send(Request{"POST", base + "/v1/chat/completions", {}, "{}"}).wait();
        ASSERT_TRUE(stream) << stream.error().text;
        // Each event is sent as a "data: " line followed by a blank line.
        EXPECT_EQ(stream->body, "data: one\n\ndata: two\n\n");
        EXPECT_EQ(stream->head.header("content-type"), "text/event-stream");
    }
    EXPECT_EQ(program.finish(), 0);
    std::filesystem::remove(plan);
    EXPECT_TRUE(wait_request_threads_ended(20s));
}

TEST(FakeModelServer, RefusesABadPlanWithAReason) {
    struct Case {
        const char* what;
        const char* plan;
        const char* says;
    };
    // Broken JSON and an empty array share one reason. The third plan parses and fails only when
    // its status is read as a number.
    const Case cases[] = {
        {"no JSON", "[{", "holds no JSON array"},
        {"an empty plan", "[]", "holds no JSON array"},
        {"a status of the wrong type", R"([{"status": "ok"}])", "type must be number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string plan = plan_file(c.plan);
        Program program({"--plan", plan});
        std::string said = program.line();
        // The pipe carries both standard output and error, so it does not matter which one the
        // reason goes to, but it must be in the first line.
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        // Code 2 sets a refused plan apart from the 0 of a normal end.
        EXPECT_EQ(program.finish(), 2);
        std::filesystem::remove(plan);
    }
}

}  // namespace fake_program_test
