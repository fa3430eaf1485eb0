// The fake runner over real pipes, as the tests of script runs start it: what each step writes, how it
// ends, and what it reports of the process it was started in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "ostrel_script/proto/lines.hpp"
#include "ostrel_script/proto/proto.hpp"

namespace fake_runner_test {

namespace proto = ostrel_script::proto;

struct Ended {
    std::vector<std::string> out;  // standard output, line by line
    std::string err;
    // An exit status is 0 or more, so a negative number can only be a signal: SIGKILL gives -9.
    int status = -1;  // exit status, or -signal
};

struct Spawn {
    // Written in full before any output is read, so keep it small enough for a pipe: a runner
    // blocked on a full output pipe would stop reading, and both sides would wait.
    std::string input;          // all of standard input, then it is closed
    bool close_output = false;  // the app stops reading standard output at once
    bool unclean_child =
        false;  // SIGPIPE ignored and SIGUSR1 blocked in the child, as a careless app leaves them
};

// Reads until every write end of the pipe is closed, so the caller must close its own copy first
// or this never returns. An interrupted read is tried again; another error ends it with what came
// so far.
std::string read_all(int fd) {
    std::string all;
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        all.append(buf, static_cast<std::size_t>(n));
    }
    return all;
}

// Plays one runner from start to end: pipes, fork and exec, input, both outputs, exit status. The
// pipes are close-on-exec, but the copies that dup2 makes on 0, 1 and 2 are not, so just these
// reach the runner.
Ended run_fake(const Spawn& spawn) {
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close_range(3, ~0U, 0);
        // Must follow close_range, which would close it again. It is the extra descriptor 5 that
        // the report has to name.
        if (spawn.unclean_child) ::dup2(0, 5);
        // Blocked and ignored signals survive exec, so both are set outright here; otherwise the
        // report would show whatever the test program had.
        sigset_t mask;
        sigemptyset(&mask);
        if (spawn.unclean_child) sigaddset(&mask, SIGUSR1);
        ::sigprocmask(SIG_SETMASK, &mask, nullptr);
        ::signal(SIGPIPE, spawn.unclean_child ? SIG_IGN : SIG_DFL);
        ::execl(QUONDEL_FAKE_RUNNER, QUONDEL_FAKE_RUNNER, nullptr);
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Closed before the input is sent, so the runner cannot play a step while someone still reads.
    if (spawn.close_output) ::close(out[0]);
    // The app's side ignores SIGPIPE, so that a runner gone shows as a failed write.
    const auto old = ::signal(SIGPIPE, SIG_IGN);
    (void)proto::write_all(in[1], spawn.input);
    ::close(in[1]);
    Ended ended;
    // Drains standard error while this thread reads standard output, so that a runner filling one
    // pipe is not stuck while the other is read. Each thread writes its own field of `ended`, and
    // the join comes before the return.
    std::thread errors([&] { ended.err = read_all(err[0]); });
    if (!spawn.close_output) {
        proto::FdLines lines(out[0]);
        while (auto line = lines.next()) ended.out.push_back(*line);
        ::close(out[0]);
    }
    errors.join();
    ::close(err[0]);
    ::signal(SIGPIPE, old);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A runner that could not be started shows as 127, the status the child exits with when execl
    // returns.
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return ended;
}

// The steps may hold line feeds, which JSON escapes, so the whole start message stays the single
// line that the runner reads first.
std::string start_line(const std::string& steps) {
    return proto::line_of(
        proto::ToWorker{proto::ToWorker::Start{"fake.py", steps, "/nowhere", {1 << 20, 5}}});
}

// Compared byte for byte with what the fake runner prints, so the two texts must change together.
const char refusal[] = "quondel-script runs a script for Quondel, which starts it; it is not run by hand.\n";

TEST(FakeRunner, PlaysItsSteps) {
    struct Case {
        std::string name;
        Spawn spawn;
        std::vector<std::string> out;
        std::string err;
        int status;
    };
    // Lines after the start line are the answers to the calls, in order. With none left a waiting
    // call exits with 1, unless stop-reading came before it. The start cut to 20 characters is no
    // whole message and is refused like an empty input. When the app has stopped reading, the
    // status is 1 and not -SIGPIPE, because the runner ignores that signal and sees the write
    // fail. The "blocked 10" of the careless start is SIGUSR1.
    const Case cases[] = {
        {"a call answered, then done",
         {start_line("out hello\ncall read [\"a.md\"] {\"line\":1}\ncall notes\ndone\n") +
          R"({"return":"text"})"
          "\n"
          R"({"raise":{"kind":"OSError","msg":"m"}})"
          "\n"},
         {R"({"out":"hello\n"})", R"({"call":{"name":"read","args":["a.md"],"kwargs":{"line":1}}})",
          R"({"out":"answer: {\"return\":\"text\"}\n"})",
          R"({"call":{"name":"notes","args":[],"kwargs":{}}})",
          R"({"out":"answer: {\"raise\":{\"kind\":\"OSError\",\"msg\":\"m\"}}\n"})",
          R"({"done":{"error":null}})"},
         "",
         0},
        {"texts as JSON strings, an error at the end",
         {start_line("out \"no end\"\nstderr \"e1\\ne2\\n\"\nraw \"not a message\\n\"\ndone "
                     "\"Traceback\\nValueError: x\"")},
         {R"({"out":"no end"})", "not a message", R"({"done":{"error":"Traceback\nValueError: x"}})"},
         "e1\ne2\n",
         0},
        {"input ends while a call waits",
         {start_line("call exists [\"a.md\"]\ndone")},
         {R"({"call":{"name":"exists","args":["a.md"],"kwargs":{}}})"},
         "",
         1},
        {"the memory stop",
         {start_line("out x\nstderr memory limit passed\nexit 65")},
         {R"({"out":"x\n"})"},
         "memory limit passed\n",
         65},
        {"killed", {start_line("out x\nkill-self\ndone")}, {R"({"out":"x\n"})"}, "", -SIGKILL},
        {"no longer reading",
         {start_line("stop-reading\ncall notes\ndone")},
         {R"({"call":{"name":"notes","args":[],"kwargs":{}}})", R"({"done":{"error":null}})"},
         "",
         0},
        {"standard output closed",
         {start_line("out x\nclose-stdout\nsleep 20\nexit 3")},
         {R"({"out":"x\n"})"},
         "",
         3},
        {"a first line that is no start",
         {R"({"return":1})"
          "\n" +
          start_line("done")},
         {},
         refusal,
         1},
        {"no line at all", {""}, {}, refusal, 1},
        {"a start cut off", {start_line("done").substr(0, 20)}, {}, refusal, 1},
        {"the app stopped reading", {start_line("sleep 50\nout x\ndone"), true}, {}, "", 1},
        {"a clean start",
         {start_line("report")},
         {R"({"out":"fds 0 1 2; blocked none; sigpipe default\n"})"},
         "",
         0},
        {"a careless start",
         {start_line("report"), false, true},
         {R"({"out":"fds 0 1 2 5; blocked 10; sigpipe ignored\n"})"},
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ended ended = run_fake(c.spawn);
        EXPECT_EQ(ended.out, c.out);
        EXPECT_EQ(ended.err, c.err);
        EXPECT_EQ(ended.status, c.status);
    }
}

}  // namespace fake_runner_test
