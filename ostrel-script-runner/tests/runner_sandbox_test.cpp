// The sandbox as a script meets it, with no policy of the interpreter's own in between (runner_policy_test
// has that layer): what the script can see, read, write and start, for root and for nobody; every set-up
// step failed on purpose ends the run with the done line before any script code runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/runner_process.hpp"

namespace runner_sandbox_test {

using runner_support::closing_line;
using runner_support::done_text;
using runner_support::Launch;
using runner_support::run_program;
using runner_support::start_line;
using runner_support::TempFolder;
using runner_support::User;

const std::string kNoSandbox =
    "the vault folder could not be opened for the script: no sandbox could be made on this system (";

class RunnerSandbox : public testing::TestWithParam<User> {
  protected:
    RunnerSandbox() { folder.write("note.md", "hello\n"); }
    // Without the interpreter's own policy (the test build leaves it out), which would answer first.
    std::string run(std::string_view source, const std::string& faults = "") const {
        const std::string armed = faults.empty() ? "policy" : faults + ",policy";
        return closing_line(
            done_text(run_program(Launch{GetParam(), armed, -1, ""}, start_line(source, folder.vault))));
    }
    TempFolder folder;
};

TEST_P(RunnerSandbox, ScriptSeesOnlyTheViewAndChangesNothing) {
    struct Case {
        const char* script;
        const char* done;
        const char* nobody_done = nullptr;  // where nobody is stopped earlier, by the files' owner
    };
    const Case cases[] = {
        {"pass", "null"},
        {"import os\nraise Exception(sorted(os.listdir('/')), os.getcwd())",
         "Exception: (['etc', 'usr', 'vault'], '/vault')"},
        {"raise Exception(open('note.md').read(), open('/vault/note.md').read())",
         "Exception: ('hello\\n', 'hello\\n')"},
        {"open('/vault/note.md', 'w')", "OSError: [Errno 30] Read-only file system: '/vault/note.md'"},
        {"open('new.md', 'x')", "OSError: [Errno 30] Read-only file system: 'new.md'"},
        // A call that is on no list of the filter's fails there, whatever it would have done.
        {"import os\nos.mkdir('/vault/sub')",
         "PermissionError: [Errno 1] Operation not permitted: '/vault/sub'"},
        {"open('/lost.txt', 'w')", "OSError: [Errno 30] Read-only file system: '/lost.txt'"},
        {"open('/usr/lib/python3.11/os.py', 'a')",
         "OSError: [Errno 30] Read-only file system: '/usr/lib/python3.11/os.py'",
         "PermissionError: [Errno 13] Permission denied: '/usr/lib/python3.11/os.py'"},
        {"open('/etc/passwd')", "FileNotFoundError: [Errno 2] No such file or directory: '/etc/passwd'"},
        {"import os\nos.listdir('/proc')", "FileNotFoundError: [Errno 2] No such file or directory: '/proc'"},
        {"import os\nos.listdir('/dev')", "FileNotFoundError: [Errno 2] No such file or directory: '/dev'"},
        {"import os\nos.listdir('/tmp')", "FileNotFoundError: [Errno 2] No such file or directory: '/tmp'"},
        // The interpreter has no sockets built in (the filter would refuse them: runner_filter_test).
        {"import socket\nsocket.socket()", "ModuleNotFoundError: No module named '_socket'"},
        {"import socket\nsocket.socketpair()", "ModuleNotFoundError: No module named '_socket'"},
        {"import os\nos.fork()", "PermissionError: [Errno 1] Operation not permitted"},
        {"import os\nos.kill(os.getppid(), 0)", "PermissionError: [Errno 1] Operation not permitted"},
        {"import os\nos.kill(0, 0)", "PermissionError: [Errno 1] Operation not permitted"},
        // The first process of a pid namespace of its own: no other process has a number it could name.
        {"import os\nraise Exception(os.getpid(), os.getppid(), os.getpgid(0), os.getsid(0))",
         "Exception: (1, 0, 1, 1)"},
        {"import os\nraise Exception(dict(os.environ))", "Exception: {}"},
        // Standard input and output lead nowhere; the wire is not where a script would look for it.
        {"import os\nraise Exception(os.read(0, 10), os.write(1, b'x'))", "Exception: (b'', 1)"},
        // Only the extension modules the allowed imports need are there, and they load (libcrypto too).
        {"import os\nraise Exception(sorted(n.split('.')[0] for n in "
         "os.listdir('/usr/lib/python3.11/lib-dynload')))",
         "Exception: ['_contextvars', '_decimal', '_hashlib', '_json', '_typing', '_zoneinfo']"},
        {"import _json, _decimal, _contextvars, _hashlib, _zoneinfo, _typing, hashlib, zoneinfo\n"
         "raise Exception(hashlib.new('sha3_256', b'').hexdigest()[:8], "
         "str(zoneinfo.ZoneInfo('Europe/Berlin')))",
         "Exception: ('a7ffc6f8', 'Europe/Berlin')"},
        {"import _ctypes", "ModuleNotFoundError: No module named '_ctypes'"},
        {"import mmap", "ModuleNotFoundError: No module named 'mmap'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script),
                  GetParam() == User::nobody && c.nobody_done != nullptr ? c.nobody_done : c.done);
    }
    EXPECT_EQ(folder.read("note.md"), "hello\n");
    EXPECT_FALSE(std::filesystem::exists(folder.vault / "new.md"));
    EXPECT_FALSE(std::filesystem::exists(folder.vault / "sub"));
}

TEST_P(RunnerSandbox, InheritedDescriptorsAreClosed) {
    // As the app's lock file or an open vault file would be, had it leaked into the child.
    const int held = ::open((folder.vault / "note.md").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string script = "import os\nos.read(" + std::to_string(held) + ", 5)";
    const std::string done = closing_line(
        done_text(run_program(Launch{GetParam(), "", held, ""}, start_line(script, folder.vault))));
    ::close(held);
    EXPECT_EQ(done, "OSError: [Errno 9] Bad file descriptor");
}

// Its own suite (and ctest test), so that it runs beside the others.
class RunnerSetUpFaults : public RunnerSandbox {};

TEST_P(RunnerSetUpFaults, EverySetUpStepThatFailsEndsTheRunUnrun) {
    struct Case {
        const char* step;
        const char* what;
    };
    const Case cases[] = {
        {"descriptors", "the wire's descriptors"},
        {"devnull", "/dev/null"},
        {"close", "closing inherited descriptors"},
        {"unshare", "user namespaces"},
        {"setgroups", "setgroups"},
        {"uid_map", "the user id map"},
        {"gid_map", "the group id map"},
        {"private", "private mounts"},
        {"open:/usr/lib/python3.11", "/usr/lib/python3.11"},
        {"open:/usr/share/zoneinfo", "/usr/share/zoneinfo"},
        {"tmpfs", "the sandbox's root"},
        {"place:/vault", "the place of /vault"},
        {"bind:/usr/lib/python3.11", "the bind of /usr/lib/python3.11"},
        {"attr:/usr/lib/python3.11", "read-only /usr/lib/python3.11"},
        {"cover", "the cover of lib-dynload"},
        {"bind:/usr/lib/python3.11/lib-dynload/_json.cpython-311-" QUONDEL_TEST_MULTIARCH ".so",
         "the bind of /usr/lib/python3.11/lib-dynload/_json.cpython-311-" QUONDEL_TEST_MULTIARCH ".so"},
        {"attr:cover", "read-only lib-dynload"},
        {"bind:/etc/localtime", "the bind of /etc/localtime"},
        {"bind:/vault", "the bind of /vault"},
        {"attr:/vault", "read-only /vault"},
        {"pivot_root", "pivot_root"},
        {"detach", "detaching the old root"},
        {"attr:/", "read-only /"},
        {"caps:bounding", "the capability bounding set"},
        {"caps:ambient", "the ambient capabilities"},
        {"caps:set", "the capabilities"},
        {"no_new_privs", "no_new_privs"},
        {"pdeathsig", "the parent's death signal"},
        {"fork", "the runner's own process"},
        {"setsid", "a session of its own"},
        {"pdeathsig:keeper", "the keeper's death signal"},
        {"dumpable", "dumpable"},
        {"rlimit:core", "the core limit"},
        {"rlimit:nofile", "the nofile limit"},
        {"rlimit:fsize", "the fsize limit"},
        {"rlimit:nproc", "the nproc limit"},
        {"filter:init", "the system call filter"},
        {"filter:tsync", "the system call filter"},
        {"load:_json",
         "loading /usr/lib/python3.11/lib-dynload/_json.cpython-311-" QUONDEL_TEST_MULTIARCH ".so"},
        {"filter:read", "the system call filter's rule for read"},
        {"filter:mmap", "the system call filter's rule for mmap"},
        {"filter:clone3", "the system call filter's rule for clone3"},
        {"filter:kill", "the system call filter's rule for kill"},
        {"filter:load", "loading the system call filter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // A script that ran would end with its own error instead.
        EXPECT_EQ(run("raise Exception('the script ran')", c.step),
                  kNoSandbox + c.what + ": Operation not permitted); scripts run only inside one");
    }
    // The interpreter that cannot start (no standard library) ends the run the same way, in its own words.
    EXPECT_EQ(
        run("raise Exception('the script ran')", "interpreter"),
        "the script's interpreter could not be started: init_fs_encoding: failed to get the Python codec "
        "of the filesystem encoding");
}

TEST_P(RunnerSandbox, VaultThatCannotBeOpenedEndsTheRun) {
    const std::string prefix = "the vault folder could not be opened for the script: ";
    // A private folder of the other user: root, too, may not enter another user's 0700 folder here.
    const std::filesystem::path foreign = folder.dir / "foreign";
    ASSERT_EQ(::mkdir(foreign.c_str(), 0700), 0);
    const uid_t other = GetParam() == User::nobody ? 0 : 65534;
    ASSERT_EQ(::chown(foreign.c_str(), other, other), 0) << "the test runs as root";
    struct Case {
        std::string vault;
        std::string done;
    };
    const Case cases[] = {
        {(folder.dir / "missing").string(),
         prefix + "cannot open " + (folder.dir / "missing").string() + ": No such file or directory"},
        {(folder.vault / "note.md").string(), prefix + (folder.vault / "note.md").string() + " is no folder"},
        {foreign.string(), prefix + "cannot open " + foreign.string() + ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vault);
        EXPECT_EQ(done_text(run_program(Launch{GetParam(), "", -1, ""},
                                        start_line("raise Exception('ran')", c.vault))),
                  c.done);
    }
}

// Native code that a script got to run meets the filter alone: after the filter the test build tries every
// call number that is off the filter's list (arguments all 0) and makes memory executable, every way. Each
// call fails with EPERM, clone3 with ENOSYS (on which the C library falls back to clone, itself refused),
// and the run goes on to its end; the two probe calls the kernel answers before any filter end the runner.
TEST_P(RunnerSandbox, EveryCallOffTheListIsRefusedAfterTheFilter) {
    const runner_support::Ran ran =
        run_program(Launch{GetParam(), "calls:off-list,policy", -1, ""}, start_line("pass", folder.vault));
    EXPECT_EQ(done_text(ran), "null");
    std::istringstream lines(ran.err);
    std::string what;
    int error = 0;
    int calls = 0;
    int executable = 0;
    std::string outcome;
    int passed = 0;
    while (lines >> what >> outcome) {
        if (outcome == "passed") {
            ++passed;
            continue;
        }
        error = std::stoi(outcome);
        if (what == "mmap" || what == "mprotect" || what == "pkey_mprotect") {
            ++executable;
            EXPECT_EQ(error, EPERM) << what << " made memory executable";
            continue;
        }
        const int nr = std::stoi(what);
        ++calls;
        char* name = seccomp_syscall_resolve_num_arch(SCMP_ARCH_NATIVE, nr);
        EXPECT_EQ(error, nr == SYS_clone3 ? ENOSYS : EPERM)
            << "call " << nr << " (" << (name != nullptr ? name : "no name") << "): " << std::strerror(error);
        std::free(name);
    }
    EXPECT_EQ(executable, 3);
    // Of the 512 numbers tried, the list holds fewer than a fifth.
    EXPECT_GT(calls, 400) << ran.err;
    // The calls the kernel answers before any filter end the runner (a signal, no `done`), or fail.
    if (passed > 0) {
        const runner_support::Ran ended =
            run_program(Launch{GetParam(), "calls:passed,policy", -1, ""}, start_line("pass", folder.vault));
        EXPECT_TRUE(ended.signal != 0 || done_text(ended) == "null")
            << "exit code " << ended.exit_code << ", done: " << done_text(ended);
    }
}

#if defined(__x86_64__)
// A call through another ABI of the machine (as native code reached from the script could make it) ends the
// whole runner at once, by the filter's signal, which the app sees as the program's end: no `done`, and no
// main thread gone while the time limit's thread runs on to its hard stop.
TEST_P(RunnerSandbox, CallThroughAnotherAbiEndsTheWholeRunnerAtOnce) {
    for (const std::string fault : {"abi:x32", "abi:i386"}) {
        SCOPED_TRACE(fault);
        // Without the kernel's 32-bit calls, int 0x80 is a plain fault, which the stack guard takes.
        if (fault == "abi:i386" && !runner_support::kernel_runs_i386()) continue;
        // At once, not at the time limit's hard stop: the limit is set far above what a start takes on a
        // busy machine, so that the two cannot be mistaken for each other by the clock.
        const auto began = std::chrono::steady_clock::now();
        const runner_support::Ran ran =
            run_program(Launch{GetParam(), fault, -1, ""},
                        start_line("print('before')", folder.vault, "tool.py", {50'000'000, 30}));
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
        EXPECT_EQ(ran.signal, SIGSYS) << "exit code " << ran.exit_code << ", done: " << done_text(ran);
        EXPECT_EQ(ran.out, "");
    }
}
#endif

// The runner dies with the process that started it: the app's run, killed, leaves no script running.
TEST_P(RunnerSandbox, RunnerEndsWithinATenthOfASecondOfItsParent) {
    // Orphans come to this process, so that the runner's end can be waited for.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const std::string input = start_line("import time\ntime.sleep(60)", folder.vault);
    const pid_t parent = ::fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
        const runner_support::Started started = runner_support::start_program(Launch{GetParam(), "", -1, ""});
        (void)!::write(started.in, input.data(), input.size());
        (void)!::write(report[1], &started.pid, sizeof started.pid);
        // A small process in place of this test's copy, whose end the kernel can finish at once, as a
        // release build's app would.
        char sleeper[] = "/bin/sleep";
        char forever[] = "infinity";
        char* argv[] = {sleeper, forever, nullptr};
        ::execv(sleeper, argv);
        while (true) ::pause();
    }
    ::close(report[1]);
    pid_t runner = -1;
    ASSERT_EQ(::read(report[0], &runner, sizeof runner), static_cast<ssize_t>(sizeof runner));
    ::close(report[0]);
    // The program the app started stays behind as a keeper; the script runs in its one child, the first
    // process of a pid namespace. Once the child's filter is loaded (its last step), both death signals have
    // been asked for.
    const auto child_of = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        pid_t child = -1;
        in >> child;
        return child;
    };
    const auto filtered = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        return text.find("Seccomp:\t2") != std::string::npos;
    };
    pid_t script = -1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!(script > 0 && filtered(script)) && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        script = child_of(runner);
    }
    ASSERT_TRUE(script > 0 && filtered(script)) << "the runner never reached its script";

    // Gone is ending: once the kernel runs a process's exit (PF_EXITING in its flags) it runs no script
    // code again. Tearing its memory down afterwards is the kernel's business, and slow under the
    // sanitizers and load, so it is not timed.
    const auto ending = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::size_t after_name = text.rfind(')');
        if (after_name == std::string::npos) return true;  // reaped already
        std::istringstream fields(text.substr(after_name + 1));
        std::string state;
        std::string skipped;
        unsigned long flags = 0;
        fields >> state;
        for (int i = 0; i < 5; ++i) fields >> skipped;  // ppid, pgrp, session, tty, tpgid
        fields >> flags;
        constexpr unsigned long kExiting = 0x4;  // PF_EXITING
        return state == "Z" || state == "X" || (flags & kExiting) != 0;
    };
    // Both are stopped first: a process that cannot run can end only by the kernel's hand, at its parent's
    // death, which is what makes the end come within a tenth of a second on a machine that has a core for
    // it. A clock read here would also measure how busy this machine is; a keeper that watched its parent
    // from code of its own would never end stopped.
    ASSERT_EQ(::kill(runner, SIGSTOP), 0);
    ASSERT_EQ(::kill(script, SIGSTOP), 0);
    const auto stopped = [](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        const std::size_t after_name = text.rfind(')');
        return after_name != std::string::npos && text.compare(after_name, 4, ") T ") == 0;
    };
    const auto stop_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(stopped(runner) && stopped(script)) && std::chrono::steady_clock::now() < stop_by) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(stopped(runner) && stopped(script)) << "the keeper and the script never stopped";
    const auto killed = std::chrono::steady_clock::now();
    ::kill(parent, SIGKILL);
    while (!(ending(runner) && ending(script)) &&
           std::chrono::steady_clock::now() - killed < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(ending(runner) && ending(script)) << "stopped, they were not ended at their parent's death";
    ::waitpid(parent, nullptr, 0);
    // Both come to this process (the subreaper) to be reaped; each was killed.
    for (const pid_t pid : {runner, script}) {
        SCOPED_TRACE(pid == runner ? "the keeper" : "the script's process");
        int state = 0;
        pid_t reaped = 0;
        while (reaped == 0 && std::chrono::steady_clock::now() - killed < std::chrono::seconds(10)) {
            reaped = ::waitpid(pid, &state, WNOHANG);
            if (reaped == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (reaped == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        EXPECT_EQ(reaped, pid);
        EXPECT_TRUE(WIFSIGNALED(state) && WTERMSIG(state) == SIGKILL);
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

std::string user_of(const testing::TestParamInfo<User>& info) {
    return runner_support::user_name(info.param);
}

// A script's clock is the user's: the zone the app's TZ names, or the rule it gives, read as the app reads
// it, reaches the script (its offset and the local time it gives); a TZ that names no zone file of the view
// and is no rule leaves the clock to /etc/localtime, as the app does, and so does none.
TEST_P(RunnerSandbox, AScriptsClockIsTheUsers) {
    const std::string clock =
        "import time, datetime\n"
        "raise Exception(time.strftime('%z'), "
        "round((datetime.datetime.now() - datetime.datetime.utcnow()).total_seconds() / 60))";
    const auto in_zone = [&](const std::string& environment) {
        return closing_line(
            done_text(run_program(Launch{GetParam(), "", -1, environment}, start_line(clock, folder.vault))));
    };
    struct Case {
        const char* environment;
        const char* done;  // nullptr: as with no TZ
    };
    const Case cases[] = {
        {"TZ=Pacific/Kiritimati", "Exception: ('+1400', 840)"},
        {"TZ=:Asia/Kolkata", "Exception: ('+0530', 330)"},
        {"TZ=/usr/share/zoneinfo/Asia/Kathmandu", "Exception: ('+0545', 345)"},
        {"TZ=", "Exception: ('+0000', 0)"},
        // Rules in the POSIX form, read by the C library in the script as in the app.
        {"TZ=XYZ-14", "Exception: ('+1400', 840)"},
        {"TZ=IST-5:30", "Exception: ('+0530', 330)"},
        {"TZ=:<+0545>-5:45", "Exception: ('+0545', 345)"},
        {"TZ=ABC+3", "Exception: ('-0300', -180)"},
        {"TZ=Nowhere/Land", nullptr},
        {"TZ=../../../../../vault/note.md", nullptr},
        {"TZ=Asia/../../../../etc/passwd", nullptr},
        {"TZ=XYZ-14/../../../../etc/passwd", nullptr},
    };
    const std::string unset = in_zone("");
    EXPECT_TRUE(unset.starts_with("Exception: ('")) << unset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment);
        EXPECT_EQ(in_zone(c.environment), c.done ? std::string(c.done) : unset);
    }
}

INSTANTIATE_TEST_SUITE_P(Users, RunnerSandbox, testing::Values(User::own, User::nobody), user_of);
INSTANTIATE_TEST_SUITE_P(Users, RunnerSetUpFaults, testing::Values(User::own, User::nobody), user_of);

}  // namespace runner_sandbox_test
