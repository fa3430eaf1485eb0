/*
 * Starts the runner as a child process on three pipes, feeds it input, and collects its two output
 * streams and how it ended. start_program forks and returns a Started, and finish closes its three
 * descriptors and reaps the child, so a Started serves one finish call. start_line builds the
 * input, while done_text and closing_line reduce a Ran to the text a test compares. Set-up
 * failures in the parent throw through must; the forked child can only report its own by exit
 * codes 125 to 127. TempFolder supplies the vault folder that a start line names.
 */
#include "support/runner_process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace runner_support {
namespace {

constexpr uid_t kNobody = 65534;

void must(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Whether another user may start the program: every folder on its path searchable by others, the file
// executable by them.
bool others_may_start(const std::string& program) {
    struct stat st {};
    if (::stat(program.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    // The search begins at index 1 to pass over the root slash: for /a/b/prog the loop checks /a,
    // then /a/b.
    for (std::size_t slash = program.find('/', 1); slash != std::string::npos;
         slash = program.find('/', slash + 1)) {
        const std::string folder = program.substr(0, slash);
        if (::stat(folder.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    }
    return true;
}

// A copy of the program that nobody can start, for a build folder under a private one (a checkout in
// root's home, a 0700 temporary clone); made once per test process and removed when it ends.
struct StartableCopy {
    std::string dir;
    std::string program;

    StartableCopy() {
        char pattern[] = "/tmp/quondel-runner-program-XXXXXX";
        must(::mkdtemp(pattern) != nullptr, "mkdtemp");
        dir = pattern;
        // mkdtemp makes the folder 0700, so without this the dropped user could not reach the copy
        // inside.
        must(::chmod(dir.c_str(), 0755) == 0, "chmod");
        program = dir + "/quondel-script";
        std::filesystem::copy_file(QUONDEL_SCRIPT_PROGRAM, program);
        must(::chmod(program.c_str(), 0755) == 0, "chmod");
    }
    ~StartableCopy() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

// The program to start as the given user.
std::string program_for(bool dropped) {
    static const bool reachable = others_may_start(QUONDEL_SCRIPT_PROGRAM);
    if (!dropped || reachable) return QUONDEL_SCRIPT_PROGRAM;
    // Standing below the return, this static is built only once a dropped user needs it, so other
    // runs copy nothing.
    static const StartableCopy copy;
    return copy.program;
}

// Keeps the process on the first CPU it may use, under round-robin real-time scheduling.
bool start_threads_late() {
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // The lowest real-time priority is enough to run ahead of ordinary threads. CPU mask and
    // policy both survive execve and pass to the threads the program creates.
    const sched_param lowest{::sched_get_priority_min(SCHED_RR)};
    return ::sched_setaffinity(0, sizeof one, &one) == 0 && ::sched_setscheduler(0, SCHED_RR, &lowest) == 0;
}

}  // namespace

std::string user_name(User user) {
    return user == User::own ? "own" : "nobody";
}

Started start_program(const Launch& launch) {
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec keeps the spare pipe ends out of the program. If it inherited in[1], it would
    // hold its own input open and never see the end of it.
    must(::pipe2(in, O_CLOEXEC) == 0 && ::pipe2(out, O_CLOEXEC) == 0 && ::pipe2(err, O_CLOEXEC) == 0, "pipe");
    const std::string fault_entry = "QUONDEL_SCRIPT_FAULTS=" + launch.faults;
    std::vector<char*> env;
    if (!launch.faults.empty()) env.push_back(const_cast<char*>(fault_entry.c_str()));
    if (!launch.environment.empty()) env.push_back(const_cast<char*>(launch.environment.c_str()));
    env.push_back(nullptr);
    const bool drop = launch.user == User::nobody && ::geteuid() == 0;
    // The path, argv and environment are built before the fork, so the child has only system calls
    // left to make. The environment holds bare pointers into fault_entry and launch, which must
    // outlive the fork.
    std::string program_path = program_for(drop);
    char* program = program_path.data();
    char* argv[] = {program, nullptr};
    const pid_t pid = ::fork();
    must(pid >= 0, "fork");
    if (pid == 0) {
        // dup2 leaves close-on-exec off on 0, 1 and 2, so these survive execve. Failures leave by
        // _exit, because exit would run the test process's static destructors in the child, and
        // StartableCopy's deletes the program.
        if (::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(126);
        if (launch.inherited_fd >= 0 && ::fcntl(launch.inherited_fd, F_SETFD, 0) != 0) ::_exit(126);
        // This comes before the change of user, since real-time scheduling may need the privilege
        // that is given up next.
        if (launch.threads_start_late && !start_threads_late()) ::_exit(125);
        // Groups go first and the user id last: once root is gone, the process may no longer
        // change its groups.
        if (drop && (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
                     ::setresuid(kNobody, kNobody, kNobody) != 0)) {
            ::_exit(126);
        }
        ::execve(program, argv, env.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed the child's ends by now. Had it kept out[1] or err[1], finish would
    // never read an end of file.
    return Started{pid, in[1], out[0], err[0]};
}

Ran finish(Started started, std::string_view input) {
    // The program may end before it reads everything: a broken pipe is no failure of the test.
    const auto old = ::signal(SIGPIPE, SIG_IGN);
    while (!input.empty()) {
        const ssize_t wrote = ::write(started.in, input.data(), input.size());
        if (wrote <= 0) break;
        input.remove_prefix(static_cast<std::size_t>(wrote));
    }
    ::signal(SIGPIPE, old);
    ::close(started.in);
    Ran ran;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[2] = {{started.out, POLLIN, 0}, {started.err, POLLIN, 0}};
    std::string* into[2] = {&ran.out, &ran.err};
    int open_fds = 2;
    while (open_fds > 0 && std::chrono::steady_clock::now() < deadline) {
        // Both outputs are polled together so that the program cannot block on one full pipe while
        // the other is being read. The 100 ms limit lets the loop look at the deadline even when
        // nothing is written.
        if (::poll(fds, 2, 100) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[8192];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream stays in its slot and the
                // indexes still match `into`.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    // Streams still open here mean the deadline passed or poll failed; the kill keeps waitpid from
    // waiting on a program that does not end.
    if (open_fds > 0) ::kill(started.pid, SIGKILL);
    for (const pollfd& fd : fds) {
        if (fd.fd >= 0) ::close(fd.fd);
    }
    int status = 0;
    ::waitpid(started.pid, &status, 0);
    // An exit with 1 gives exit_code 1 and signal 0; the kill above gives -1 and 9.
    ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return ran;
}

Ran run_program(const Launch& launch, std::string_view input) {
    return finish(start_program(launch), input);
}

bool kernel_runs_i386() {
#if defined(__x86_64__)
    // The call is tried in a child because a fault would end the process making it. The static
    // keeps the answer, so the fork happens once per process.
    static const bool runs = [] {
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGSEGV, SIG_DFL);  // no sanitizer's report of the fault
            constexpr long kI386Getpid = 20;
            long result = kI386Getpid;
            asm volatile("int $0x80" : "+a"(result) : : "memory");
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }();
    return runs;
#else
    return false;
#endif
}

std::string start_line(std::string_view source, const std::string& vault, std::string_view path,
                       Limits limits) {
    const nlohmann::json start = {{"start",
                                   {{"path", path},
                                    {"source", source},
                                    {"vault", vault},
                                    {"limits", {{"memory", limits.memory}, {"seconds", limits.seconds}}}}}};
    // dump escapes line ends inside the source, so the one added here is the only one in the line.
    // It throws on text that is not valid UTF-8.
    return start.dump() + "\n";
}

std::string done_text(const Ran& ran) {
    std::ostringstream seen;
    seen << "<exit " << ran.exit_code << ", out '" << ran.out << "', err '" << ran.err << "'>";
    // The first line end must also be the last character: "a\nb\n" has its first at 1, not 3, and
    // gives the description.
    if (ran.exit_code != 0 || ran.out.empty() || ran.out.back() != '\n' ||
        ran.out.find('\n') != ran.out.size() - 1) {
        return seen.str();
    }
    // With exceptions off, bad JSON gives a discarded value, which the object check below turns
    // away.
    const nlohmann::json line = nlohmann::json::parse(ran.out, nullptr, false);
    if (!line.is_object() || !line.contains("done") || !line["done"].contains("error")) return seen.str();
    const nlohmann::json& error = line["done"]["error"];
    if (error.is_null()) return "null";
    return error.is_string() ? error.get<std::string>() : seen.str();
}

std::string closing_line(const std::string& text) {
    const std::size_t end = text.rfind('\n');
    return end == std::string::npos ? text : text.substr(end + 1);
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/quondel-runner-XXXXXX";
    must(::mkdtemp(pattern) != nullptr, "mkdtemp");
    // mkdtemp fills in the X characters in place, so the name is copied only after it has run.
    dir = pattern;
    vault = dir / "vault";
    must(::chmod(pattern, 0755) == 0, "chmod");
    must(::mkdir(vault.c_str(), 0755) == 0, "mkdir");
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void TempFolder::write(const std::filesystem::path& rel, std::string_view bytes) const {
    const std::filesystem::path file = vault / rel;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the mode is set.
    std::ofstream(file, std::ios::binary) << bytes;
    std::filesystem::permissions(file, std::filesystem::perms(0644));
}

// A file that cannot be opened reads as an empty string.
std::string TempFolder::read(const std::filesystem::path& rel) const {
    std::ifstream in(vault / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace runner_support
