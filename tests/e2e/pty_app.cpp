/*
 * Runs a program under test on a pseudo-terminal and keeps a libvterm screen of what it draws.
 * start() forks either the program itself or a small shell that runs it as a foreground job and
 * reports its start, stops and end over a pipe. pump() alone reads the terminal: it feeds the
 * bytes to the Screen and picks up the program's end or the shell's reports, and the waiting
 * methods loop around it until a condition, the end or a limit. LimitOfRest stretches a limit
 * while /proc shows the program or its descendants at work.
 */
#include "e2e/pty_app.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "utf8kit/utf8.hpp"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The processes forked for the programs under test still alive (`PtyApp::any_working`).
std::mutex live_mutex;
// Holds what start() forked, which is the shell where there is one; the program is then found as
// its descendant. The destructor takes a pid out before reaping it, so a number the system gives
// out again is not looked at.
std::vector<pid_t> live;

// A file that cannot be opened reads as an empty string.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One number for each colour: -1 for the default, the palette index as it is, and 1000 plus the
// packed value for RGB. Red 1, green 2, blue 3 gives 1000 + 65536 + 512 + 3 = 67051. The offset
// keeps dark RGB values apart from palette indexes.
int colour_of(const VTermColor& c, bool fg) {
    if (fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
    if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
    return 1000 + (c.rgb.red << 16) + (c.rgb.green << 8) + c.rgb.blue;
}

// In the forked child, before exec: only async-signal-safe calls.
[[noreturn]] void fail_child(const char* what) {
    (void)!::write(STDERR_FILENO, what, std::strlen(what));
    ::_exit(127);
}

// Goes on after a partial write or an interrupted one, and gives up silently on any other error.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The stand-in shell: runs the program as a foreground job, takes the terminal back when it stops,
// reports "P<pid>", "S" (stopped), "E<code>" or "K<signal>" on `report`, and continues it on 'c' from
// `control`.
[[noreturn]] void shell(int tty, int report, int control, const std::function<void()>& exec_program) {
    ::signal(SIGTTOU, SIG_IGN);
    // SIGTTOU is ignored by now because tcsetpgrp from a background group would otherwise stop the
    // caller. The child inherits that, so it restores the default before exec. Parent and child
    // both set the process group and the foreground group: whichever runs first, both are in place
    // before they are needed.
    const pid_t pid = ::fork();
    if (pid < 0) fail_child("fork failed\n");
    if (pid == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(tty, ::getpid());
        ::signal(SIGTTOU, SIG_DFL);
        // Does not return: it ends in execve or in fail_child.
        exec_program();
    }
    ::setpgid(pid, pid);
    ::tcsetpgrp(tty, pid);
    char line[32];
    // The pid goes out first: start() blocks on this line, so that pid_ is known when it returns.
    int len = std::snprintf(line, sizeof line, "P%d\n", static_cast<int>(pid));
    (void)!::write(report, line, static_cast<std::size_t>(len));
    while (true) {
        int status = 0;
        // WUNTRACED makes waitpid return when the program stops, not only when it ends.
        const pid_t got = ::waitpid(pid, &status, WUNTRACED);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ::_exit(1);
        if (WIFSTOPPED(status)) {
            ::tcsetpgrp(tty, ::getpgrp());
            (void)!::write(report, "S\n", 2);
            // Any byte continues the program; its value is not looked at. The terminal is handed
            // back before SIGCONT, or the program could touch it while still in the background and
            // be stopped again.
            char c = 0;
            while (::read(control, &c, 1) < 0 && errno == EINTR) {
            }
            ::tcsetpgrp(tty, pid);
            ::kill(-pid, SIGCONT);
            continue;
        }
        // Exit code 3 is sent as "E3", a death by signal 9 as "K9".
        len = WIFEXITED(status) ? std::snprintf(line, sizeof line, "E%d\n", WEXITSTATUS(status))
                                : std::snprintf(line, sizeof line, "K%d\n", WTERMSIG(status));
        (void)!::write(report, line, static_cast<std::size_t>(len));
        ::_exit(0);
    }
}

}  // namespace

std::string program() {
    return QUONDEL_TUI_PROGRAM;
}

// A signal other than 0 means death by signal, and the code is then -1.
std::string describe(const Exit& e) {
    return e.signal != 0 ? "signal " + std::to_string(e.signal) : "exit " + std::to_string(e.code);
}

// Compared field by field, so that padding bytes in the struct do not count.
bool same_tty(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Returns null, with a test failure recorded, when a checked step fails. The directory and the
// terminal are stored in `app` as soon as they exist, so an early return leaves their removal to
// the destructor.
std::unique_ptr<PtyApp> PtyApp::start(const Launch& launch) {
    if (launch.home.empty()) {
        ADD_FAILURE() << "a test's program needs a home of its own";
        return nullptr;
    }
    std::unique_ptr<PtyApp> app(new PtyApp);
    char dir_template[] = "/tmp/e2e-XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return nullptr;
    }
    app->dir_ = dir_template;
    // O_NOCTTY keeps this terminal from becoming the test runner's own. O_CLOEXEC keeps the master
    // out of the program, which would otherwise hold it open past hang_up().
    app->master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (app->master_ < 0 || ::grantpt(app->master_) != 0 || ::unlockpt(app->master_) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return nullptr;
    }
    const std::string slave_name = ::ptsname(app->master_);
    // The test keeps a slave end too: modes and unread input are asked through it, and while it is
    // open the master does not report an error because the program closed its side.
    app->slave_ = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    // The size is set before the fork, so the program's first query already sees it. The modes are
    // saved for a later comparison, and the master is made non-blocking so that pump() can read
    // until nothing is left.
    winsize ws{};
    ws.ws_col = launch.cols;
    ws.ws_row = launch.rows;
    ::ioctl(app->master_, TIOCSWINSZ, &ws);
    ::tcgetattr(app->slave_, &app->before_);
    ::fcntl(app->master_, F_SETFL, ::fcntl(app->master_, F_GETFL) | O_NONBLOCK);
    app->screen_ = std::make_unique<Screen>(launch.cols, launch.rows);

    // Everything the child needs, made before the fork.
    std::vector<std::string> env_text = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=" + launch.home,
        "XDG_DATA_HOME=" + launch.home + "/.local/share",
        "XDG_CONFIG_HOME=" + launch.home + "/.config",
        "TERM=xterm-256color",
        "LANG=C.UTF-8",
    };
    // The environment is built from nothing; of the test's own variables only the sanitizer
    // options pass through.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* v = std::getenv(name)) env_text.push_back(std::string(name) + "=" + v);
    }
    for (const auto& [k, v] : launch.env) env_text.push_back(k + "=" + v);
    // The pointers are taken after the last push_back: growing the vector moves the strings and
    // would leave them dangling. execve needs the null at the end.
    std::vector<char*> envp;
    for (std::string& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_text = {launch.path};
    arg_text.insert(arg_text.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& s : arg_text) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string err_path = app->dir_ + "/stderr";
    const std::string out_path = app->dir_ + "/stdout";
    int report[2] = {-1, -1};
    int control[2] = {-1, -1};
    // With own_session there is no shell, hence no pipes: status_ and control_ stay unset and
    // pump() watches the child itself.
    if (!launch.own_session && (::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(control, O_CLOEXEC) != 0)) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return nullptr;
    }

    // Runs in the child. Captures by reference hold because fork copied the parent's memory.
    const auto exec_program = [&]() {
        const int tty = ::open(slave_name.c_str(), O_RDWR);
        // Without a terminal on standard input the program reads an end of file at once.
        const int in = launch.stdin_tty ? tty : ::open("/dev/null", O_RDONLY);
        const int out =
            launch.stdout_tty ? tty : ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Standard error goes to a file in either mode, so that messages do not mix with the
        // screen and err_text() can show them.
        const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (tty < 0 || in < 0 || out < 0 || err < 0) fail_child("cannot open the child's files\n");
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (!launch.cwd.empty() && ::chdir(launch.cwd.c_str()) != 0) fail_child("chdir failed\n");
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve failed. Standard error is the file by now, so the message shows
        // in err_text(), and the exit code is 127.
        fail_child("exec failed\n");
    };

    app->child_ = ::fork();
    if (app->child_ < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return nullptr;
    }
    if (app->child_ == 0) {
        ::setsid();
        // setsid left the child without a controlling terminal, which TIOCSCTTY requires before it
        // takes this one.
        const int tty = ::open(slave_name.c_str(), O_RDWR);
        if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) fail_child("no controlling terminal\n");
        // exec_program does not return, so the shell runs only when own_session is off.
        if (launch.own_session) exec_program();
        shell(tty, report[1], control[0], exec_program);
    }
    {
        const std::lock_guard lock(live_mutex);
        live.push_back(app->child_);
    }
    // The child is the program itself here. Otherwise the shell's pipe ends are closed first: if
    // the shell died before its report, the blocking read then sees the end of the pipe instead of
    // waiting forever.
    if (launch.own_session) {
        app->pid_ = app->child_;
    } else {
        ::close(report[1]);
        ::close(control[0]);
        app->status_ = report[0];
        app->control_ = control[1];
        app->read_status(true);
    }
    return app;
}

PtyApp::~PtyApp() {
    if (child_ > 0) {
        {
            const std::lock_guard lock(live_mutex);
            std::erase(live, child_);
        }
        // Both tests matter: after the exit the pid may belong to another process, and kill with 0
        // or -1 reaches a whole group or more.
        if (!exit_ && pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGKILL);
        }
        // If pump() has already reaped the child, waitpid fails at once and that is ignored.
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    for (const int fd : {master_, slave_, status_, control_}) {
        if (fd >= 0) ::close(fd);
    }
    if (!dir_.empty()) {
        // With an error code the removal reports a failure there instead of throwing from the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

// Handles the shell's reports, one per line. With `block` it waits for one line and returns;
// without, it takes the lines that are ready. "E3" sets exit_ to {3, 0} and "K9" to {-1, 9}.
void PtyApp::read_status(bool block) {
    if (status_ < 0) return;
    std::string line;
    while (true) {
        // Polled only between lines: the shell writes a line in one go, so the rest of a line
        // already begun is there.
        if (!block && line.empty()) {
            pollfd p{status_, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) return;
        }
        char c = 0;
        const ssize_t n = ::read(status_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (c != '\n') {
            line += c;
            continue;
        }
        const int value = line.size() > 1 ? std::atoi(line.c_str() + 1) : 0;
        switch (line[0]) {
            case 'P':
                pid_ = value;
                break;
            case 'S':
                stopped_ = true;
                break;
            case 'E':
                exit_ = Exit{value, 0};
                break;
            case 'K':
                exit_ = Exit{-1, value};
                break;
            default:
                break;
        }
        line.clear();
        if (block) return;
    }
}

void PtyApp::type(std::string_view bytes) {
    // The terminal takes a few kilobytes at a time: a long text (a large paste) goes in as the program
    // reads it, and its output is read meanwhile so that it never waits on a full terminal.
    while (!bytes.empty()) {
        const ssize_t n = ::write(master_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            // The write is tried again after each pump. It is given up only when the program has
            // ended and no output came either, as nobody will read the rest.
            if (!pump(10ms) && exit_) return;
        } else if (!(n < 0 && errno == EINTR)) {
            return;
        }
    }
}

// Goes to the program alone, not to its group, and not after its end, when the pid may be in use
// again.
void PtyApp::signal(int sig) {
    if (pid_ > 0 && !exit_) ::kill(pid_, sig);
}

void PtyApp::resize(std::uint16_t cols, std::uint16_t rows) {
    // Output drawn for the old size is fed before the screen changes. The screen is then resized
    // before the next pump, so the redraw that the size change sets off lands on the new size.
    pump(0ms);
    winsize ws{};
    ws.ws_col = cols;
    ws.ws_row = rows;
    ::ioctl(master_, TIOCSWINSZ, &ws);
    screen_->resize(cols, rows);
}

void PtyApp::hang_up() {
    // Output is read first, since nothing can be read once the master is closed. The -1 left
    // behind makes poll skip the entry and the destructor leave it alone.
    pump(0ms);
    for (int* fd : {&master_, &slave_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// Waits up to `wait` for output or a report. True only when terminal bytes were read: a report
// alone gives false.
bool PtyApp::pump(std::chrono::milliseconds wait) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {status_, POLLIN, 0}};
    const int n = ::poll(fds, status_ >= 0 ? 2 : 1, static_cast<int>(wait.count()));
    if (n <= 0) {
        // Without the shell nobody reports the end, so the child is asked here. This happens only
        // when poll found nothing to read, so waiting output comes before exit_ is set.
        if (status_ < 0 && !exit_ && child_ > 0) {
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                exit_ = WIFEXITED(status) ? Exit{WEXITSTATUS(status), 0} : Exit{-1, WTERMSIG(status)};
            }
        }
        return false;
    }
    bool got = false;
    if (fds[0].revents & POLLIN) {
        char buf[8192];
        while (true) {
            // The master is non-blocking, so an empty terminal ends the loop with an error. A
            // character or escape sequence cut at the buffer's end is no trouble: libvterm keeps
            // its state between feeds.
            const ssize_t r = ::read(master_, buf, sizeof buf);
            if (r <= 0) break;
            screen_->feed(std::string_view(buf, static_cast<std::size_t>(r)));
            got = true;
        }
    }
    // POLLHUP counts too, so that a report left in a pipe the shell has closed is still read.
    if (status_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP))) read_status(false);
    return got;
}

bool PtyApp::wait_for(const std::function<bool(const Screen&)>& done, std::chrono::milliseconds limit) {
    LimitOfRest end([this] { return working(); }, limit);
    while (true) {
        if (done(*screen_)) {
            // A frame may arrive in several reads: the rest of the one that made `done` hold is read before
            // the caller looks at the screen, so a check of another part of it never sees half a frame.
            const auto most = Clock::now() + std::chrono::milliseconds(500);
            // Ends at the first 25 ms without output; the 500 ms bound is for a program that never
            // stops drawing.
            while (Clock::now() < most && pump(std::chrono::milliseconds(25))) {
            }
            return true;
        }
        if (exit_) {
            // What the program wrote last is still to be read.
            while (pump(0ms)) {
            }
            // The last output may have made the condition true, so it is asked once more.
            return done(*screen_);
        }
        const auto left = end.left();
        if (left.count() <= 0) return false;
        // Waits in slices of at most 50 ms, so that the end and the limit are checked even when
        // the terminal is silent.
        pump(std::min(left, std::chrono::milliseconds(50)));
    }
}

bool PtyApp::wait_text(std::string_view text, std::chrono::milliseconds limit) {
    return wait_for([&](const Screen& s) { return s.shows(text); }, limit);
}

// Unlike wait_for(), output does not end it: it reads for the whole span, or until the program
// ends.
void PtyApp::look(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    for (auto now = Clock::now(); now < end && !exit_; now = Clock::now()) {
        // Rounded up, because the last fraction of a millisecond would become 0 and make the loop
        // spin.
        pump(
            std::min(std::chrono::ceil<std::chrono::milliseconds>(end - now), std::chrono::milliseconds(50)));
    }
    // What the program wrote last is still to be read.
    while (exit_ && pump(0ms)) {
    }
}

// Returns once `quiet` passes without output. There is no upper limit, so it is for a screen that
// comes to rest.
void PtyApp::settle(std::chrono::milliseconds quiet) {
    while (pump(quiet)) {
    }
}

// `stopped` says whether a stop ends the wait as well as an exit. `left` is asked on every turn
// because LimitOfRest may move the limit.
void PtyApp::wait_end(bool stopped, const std::function<std::chrono::milliseconds()>& left) {
    while (!exit_ && !(stopped && stopped_)) {
        const auto l = left();
        if (l.count() <= 0) return;
        pump(std::min(l, std::chrono::milliseconds(50)));
    }
    // What the program wrote last is still to be read.
    while (exit_ && pump(0ms)) {
    }
}

std::optional<Exit> PtyApp::wait_exit() {
    // These 20 s are stretched while the program works; the overload with a limit keeps to it
    // strictly. Both give an empty result when the program has not ended in time.
    LimitOfRest end([this] { return working(); }, 20s);
    wait_end(false, [&end] { return end.left(); });
    return exit_;
}

std::optional<Exit> PtyApp::wait_exit(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    wait_end(false, [end] { return std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()); });
    return exit_;
}

namespace pty_app {

// Whether no thread of the process runs or waits on the disk; false when it cannot be told.
bool threads_resting(pid_t pid) {
    std::error_code ec;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    bool any = false;
    for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(t.path() / "stat");
        std::string line;
        // A thread may end between the listing and the read; it is skipped.
        if (!std::getline(in, line)) continue;
        // The line reads "pid (name) state ...", and the name may itself hold spaces or
        // parentheses, so the last ')' counts. In "12 (a) b) S 1" the state is S, two places after
        // it.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size()) return false;
        const char state = line[close + 2];
        if (state == 'R' || state == 'D') return false;
        any = true;
    }
    // A process with no readable thread is not called resting.
    return any && !ec;
}

// Whether a thread of the process or of one of its descendants runs (or waits for a CPU) or waits on the
// disk.
bool working(pid_t pid) {
    std::vector<std::pair<pid_t, pid_t>> parents;  // (process, its parent) of every process
    std::error_code ec;
    for (const auto& p : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = p.path().filename().string();
        // Only the directories named by a number are processes.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(p.path() / "stat");
        std::string line;
        if (!std::getline(in, line)) continue;
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        // What follows the name begins with the state and the parent's pid: "S 41 ..." gives 41.
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent) parents.emplace_back(std::stoi(name), parent);
    }
    std::vector<pid_t> family{pid};
    // The list grows while it is walked, so children of children are reached too: from 10, the
    // pairs (11,10) and (12,11) give 10, 11, 12. An index is used because push_back may move the
    // elements.
    for (std::size_t i = 0; i < family.size(); ++i) {
        for (const auto& [child, parent] : parents) {
            if (parent == family[i]) family.push_back(child);
        }
    }
    for (const pid_t p : family) {
        for (const auto& t :
             std::filesystem::directory_iterator("/proc/" + std::to_string(p) + "/task", ec)) {
            std::ifstream in(t.path() / "stat");
            std::string line;
            if (!std::getline(in, line)) continue;
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos || close + 2 >= line.size()) continue;
            if (line[close + 2] == 'R' || line[close + 2] == 'D') return true;
        }
    }
    return false;
}

}  // namespace pty_app

bool PtyApp::working() const {
    // Typed bytes the program has not read yet count as work to do, even if its threads all sleep.
    int queued = 0;
    if (::ioctl(slave_, FIONREAD, &queued) == 0 && queued > 0) return true;
    return pid_ > 0 && !exit_ && pty_app::working(pid_);
}

// The limit can move by at most about two minutes: 20 s may become 140 s. most_ is computed from
// end_, so end_ must be declared before it.
LimitOfRest::LimitOfRest(std::function<bool()> working, std::chrono::milliseconds limit)
    : working_(std::move(working)), end_(Clock::now() + limit), most_(end_ + std::chrono::minutes(2)) {}

bool PtyApp::any_working() {
    std::vector<pid_t> pids;
    {
        // The list is copied under the lock and /proc is walked without it, so that other tests
        // can start and end programs meanwhile.
        const std::lock_guard lock(live_mutex);
        pids = live;
    }
    return std::any_of(pids.begin(), pids.end(), [](pid_t pid) { return pty_app::working(pid); });
}

// Gives the time left, and moves the limit when it has been reached. With a limit at 20000 ms and
// a program seen resting, the calls at 20000 and 20050 each give 50 and the one at 20100 gives 0.
// Seen at work in between, the count starts over and 100 ms are added. Past most_ nothing is
// added.
std::chrono::milliseconds LimitOfRest::left() {
    const auto now = Clock::now();
    if (now >= end_ && now < most_) {
        // A program at work may rest for a moment (a thread hands work to another, a write waits for the
        // terminal): the limit passes once it was seen resting three times in a row, 50 ms apart.
        if (working_()) {
            rested_ = 0;
            end_ = now + std::chrono::milliseconds(100);
        } else if (++rested_ < 3) {
            end_ = now + std::chrono::milliseconds(50);
        }
    }
    // Rounded up: a limit less than a millisecond away has not passed, and is looked at again when it has.
    return std::chrono::ceil<std::chrono::milliseconds>(end_ - now);
}

// Idle means two looks in a row with all input taken, 10 ms without output and no thread of the
// program running. The limit is fixed, and a program that ends gives false.
bool PtyApp::wait_idle(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    int resting = 0;
    while (!exit_ && Clock::now() < end) {
        int queued = 0;
        // Asked before the pump, so that input taken just now still has those 10 ms to produce
        // output.
        const bool taken = ::ioctl(slave_, FIONREAD, &queued) == 0 && queued == 0;
        if (pump(std::chrono::milliseconds(10))) {
            resting = 0;
            continue;
        }
        resting = taken && pty_app::threads_resting(pid_) ? resting + 1 : 0;
        if (resting >= 2) return true;
    }
    return false;
}

// Returns at once if a stop was already seen and resume() has not been called since.
bool PtyApp::wait_stopped() {
    LimitOfRest end([this] { return working(); }, 20s);
    wait_end(true, [&end] { return end.left(); });
    return stopped_;
}

bool PtyApp::wait_stopped(std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    wait_end(true, [end] { return std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()); });
    return stopped_;
}

void PtyApp::resume() {
    // Does nothing unless the program is stopped under the shell. Clearing stopped_ makes the next
    // wait_stopped() wait for a new stop.
    if (!stopped_ || control_ < 0) return;
    stopped_ = false;
    write_all(control_, "c");
}

termios PtyApp::tty_now() const {
    // Zeroed first: after hang_up() tcgetattr fails and the zeroes are returned.
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
}

std::string PtyApp::err_text() const {
    return read_file(dir_ + "/stderr");
}

std::string PtyApp::out_text() const {
    // The file is made only when standard output is not the terminal; otherwise this is empty.
    return read_file(dir_ + "/stdout");
}

struct Screen::Vt {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    // libvterm keeps a pointer to this struct, so it must outlive the terminal.
    VTermScreenCallbacks callbacks{};
};

Screen::Screen(std::uint16_t cols, std::uint16_t rows)
    : vt_(std::make_unique<Vt>()), cols_(cols), rows_(rows) {
    vt_->vt = vterm_new(rows, cols);
    vterm_set_utf8(vt_->vt, 1);
    vt_->screen = vterm_obtain_screen(vt_->vt);
    // `user` is the Screen's address, so a Screen must not move; PtyApp keeps it behind a pointer.
    vt_->callbacks.settermprop = [](VTermProp prop, VTermValue* val, void* user) {
        auto* self = static_cast<Screen*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = val->boolean;
        if (prop == VTERM_PROP_ALTSCREEN) self->alt_screen_ = val->boolean;
        if (prop == VTERM_PROP_MOUSE) self->mouse_ = val->number;
        return 1;
    };
    vterm_screen_set_callbacks(vt_->screen, &vt_->callbacks, this);
    // Without this libvterm has no second buffer, and a full-screen program would draw over the
    // main one.
    vterm_screen_enable_altscreen(vt_->screen, 1);
    vterm_screen_reset(vt_->screen, 1);
}

Screen::~Screen() {
    vterm_free(vt_->vt);
}

void Screen::feed(std::string_view bytes) {
    vterm_input_write(vt_->vt, bytes.data(), bytes.size());
}

void Screen::resize(std::uint16_t cols, std::uint16_t rows) {
    cols_ = cols;
    rows_ = rows;
    vterm_set_size(vt_->vt, rows, cols);
}

Cell Screen::cell(std::uint16_t x, std::uint16_t y) const {
    // Zeroed, so that a position outside the screen yields width 0 and an empty text.
    VTermScreenCell got{};
    vterm_screen_get_cell(vt_->screen, VTermPos{y, x}, &got);
    Cell c;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && got.chars[i]; ++i) utf8kit::append(c.text, got.chars[i]);
    // An erased cell reads as a space, which keeps the columns after it in place when row() joins
    // them.
    if (c.text.empty()) c.text = got.width == 0 ? "" : " ";
    c.bold = got.attrs.bold;
    c.italic = got.attrs.italic;
    c.underline = got.attrs.underline != 0;
    c.reverse = got.attrs.reverse;
    c.fg = colour_of(got.fg, true);
    c.bg = colour_of(got.bg, false);
    return c;
}

// Spaces at the end are dropped, so a blank row is an empty string.
std::string Screen::row(std::uint16_t y) const {
    std::string out;
    for (std::uint16_t x = 0; x < cols_; ++x) out += cell(x, y).text;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string Screen::text() const {
    std::string out;
    // Blank rows stay as empty lines, so line n of the text is row n of the screen.
    for (std::uint16_t y = 0; y < rows_; ++y) {
        if (y > 0) out += '\n';
        out += row(y);
    }
    return out;
}

// Looks at one row at a time: a text wrapped over two rows is not found, nor one that relies on
// the spaces row() drops.
bool Screen::shows(std::string_view text) const {
    for (std::uint16_t y = 0; y < rows_; ++y) {
        if (row(y).find(text) != std::string::npos) return true;
    }
    return false;
}

std::pair<std::uint16_t, std::uint16_t> Screen::cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_->vt), &pos);
    // Column first, the reverse of libvterm's order.
    return {static_cast<std::uint16_t>(pos.col), static_cast<std::uint16_t>(pos.row)};
}

}  // namespace e2e
