// A stand-in for quondel-script in the tests of script runs: it reads the start message as the runner
// does and then plays the steps that the message's `source` lists, one a line:
//   out TEXT, stderr TEXT, raw TEXT   an `out` message, a line of error output, bytes on standard output
//                                     that are no message; TEXT is a JSON string as it stands, or else the
//                                     rest of the line and "\n"
//   call NAME [ARGS [KWARGS]]         a `call` (ARGS a JSON list, KWARGS a JSON object), then its answer
//                                     read and sent back as the `out` text "answer: <line>\n"; exit 1 when
//                                     the input ends there
//   calls N NAME [ARGS [KWARGS]]      N such calls, each answer read and dropped, then the `out` text
//                                     "answered N\n"; exit 1 when the input ends before
//   burst N NAME [ARGS [KWARGS]]      the same, but the calls are written 1000 at a time before their
//                                     answers are read (so that the answers fit the pipe)
//   answer                            reads an answer (to a call the raw steps wrote) and sends it back as
//                                     "answer: <line>\n"; exit 1 when the input ends there
//   flood N                           N bytes of "E" on standard error, no line end among them
//   flood-out N                       N bytes of "x" on standard output, no line end among them
//   repeat N TEXT                     TEXT (a JSON string) N times on standard output
//   done [TEXT]                       a `done`, with the error TEXT (a JSON string, or the rest of the line)
//   exit N, sleep MS, kill-self       exit with status N, sleep, end by SIGKILL
//   crash                             end by SIGSEGV, as a memory fault would
//   close-stdout, stop-reading        close standard output; leave standard input unread from now on
//   report                            an `out` line naming the open descriptors, the blocked signals and
//                                     the SIGPIPE disposition it started with, as in
//                                     "fds 0 1 2; blocked none; sigpipe default\n" ("blocked 10 15",
//                                     "sigpipe ignored" or "caught")
// It exits with status 0 after the last step, and with status 1 when it cannot write standard output.
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "ostrel_script/proto/lines.hpp"
#include "ostrel_script/proto/proto.hpp"

namespace {

namespace proto = ostrel_script::proto;

[[noreturn]] void step_fault(const std::string& step) {
    std::fprintf(stderr, "fake runner: cannot play the step: %s\n", step.c_str());
    std::_Exit(2);
}

void send(const proto::FromWorker& message) {
    if (!proto::write_all(STDOUT_FILENO, proto::line_of(message))) std::_Exit(1);
}

// TEXT of a step: a JSON string as it stands, or the rest of the line with `end` after it.
std::string text_arg(const std::string& step, std::string_view rest, std::string_view end) {
    if (rest.starts_with('"')) {
        auto value = proto::read_value(rest);
        if (!value || !value->is_string()) step_fault(step);
        return value->get<std::string>();
    }
    return std::string(rest) + std::string(end);
}

proto::FromWorker::Call call_arg(const std::string& step, std::string_view rest) {
    proto::FromWorker::Call call;
    const std::size_t space = rest.find(' ');
    call.name = std::string(rest.substr(0, space));
    if (space == std::string_view::npos) return call;
    rest.remove_prefix(space + 1);
    if (auto args = proto::read_value(rest); args && args->is_array()) {
        call.args = args->get<nlohmann::json::array_t>();
        return call;
    }
    // ARGS and KWARGS: the space after which both sides read.
    for (std::size_t at = rest.find(' '); at != std::string_view::npos; at = rest.find(' ', at + 1)) {
        auto args = proto::read_value(rest.substr(0, at));
        auto kwargs = proto::read_value(rest.substr(at + 1));
        if (args && args->is_array() && kwargs && kwargs->is_object()) {
            call.args = args->get<nlohmann::json::array_t>();
            call.kwargs = kwargs->get<nlohmann::json::object_t>();
            return call;
        }
    }
    step_fault(step);
}

std::string report(const std::string& sigpipe) {
    std::vector<int> fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const int fd = std::atoi(entry->d_name);
            if (fd != own) fds.push_back(fd);
        }
        ::closedir(dir);
    }
    std::sort(fds.begin(), fds.end());
    std::string out = "fds";
    for (int fd : fds) out += " " + std::to_string(fd);
    sigset_t mask;
    sigemptyset(&mask);
    ::sigprocmask(SIG_BLOCK, nullptr, &mask);
    std::string blocked;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&mask, sig) == 1) blocked += " " + std::to_string(sig);
    }
    out += "; blocked" + (blocked.empty() ? std::string(" none") : blocked);
    return out + "; sigpipe " + sigpipe + "\n";
}

}  // namespace

int main() {
    struct sigaction was {};
    ::sigaction(SIGPIPE, nullptr, &was);
    const std::string sigpipe = was.sa_handler == SIG_IGN   ? "ignored"
                                : was.sa_handler == SIG_DFL ? "default"
                                                            : "caught";
    // As the runner does: a write to a closed pipe fails (exit 1) instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    proto::FdLines input(STDIN_FILENO);
    const auto first = input.next();
    const auto start = first ? proto::read_to_worker(*first) : std::nullopt;
    if (!start || !std::holds_alternative<proto::ToWorker::Start>(start->msg)) {
        std::fputs("quondel-script runs a script for Quondel, which starts it; it is not run by hand.\n",
                   stderr);
        return 1;
    }
    const std::string& source = std::get<proto::ToWorker::Start>(start->msg).source;
    bool reading = true;
    std::size_t from = 0;
    while (from < source.size()) {
        std::size_t nl = source.find('\n', from);
        if (nl == std::string::npos) nl = source.size();
        const std::string step = source.substr(from, nl - from);
        from = nl + 1;
        const std::size_t space = step.find(' ');
        const std::string verb = step.substr(0, space);
        const std::string_view rest =
            space == std::string::npos ? std::string_view() : std::string_view(step).substr(space + 1);
        if (verb.empty()) {
            continue;
        } else if (verb == "out") {
            send({proto::FromWorker::Out{text_arg(step, rest, "\n")}});
        } else if (verb == "stderr") {
            const std::string text = text_arg(step, rest, "\n");
            if (!proto::write_all(STDERR_FILENO, text)) return 1;
        } else if (verb == "flood" || verb == "flood-out") {
            const bool out = verb == "flood-out";
            const std::string chunk(65536, out ? 'x' : 'E');
            for (long long left = std::atoll(std::string(rest).c_str()); left > 0;) {
                const std::size_t n = static_cast<std::size_t>(std::min<long long>(left, 65536));
                if (!proto::write_all(out ? STDOUT_FILENO : STDERR_FILENO,
                                      std::string_view(chunk).substr(0, n)))
                    return 1;
                left -= static_cast<long long>(n);
            }
        } else if (verb == "repeat") {
            const std::size_t gap = rest.find(' ');
            if (gap == std::string_view::npos) step_fault(step);
            const std::string text = text_arg(step, rest.substr(gap + 1), "");
            std::string chunk;
            for (long left = std::atol(std::string(rest.substr(0, gap)).c_str()); left > 0; --left) {
                chunk += text;
                if (chunk.size() < 65536 && left > 1) continue;
                if (!proto::write_all(STDOUT_FILENO, chunk)) return 1;
                chunk.clear();
            }
        } else if (verb == "raw") {
            if (!proto::write_all(STDOUT_FILENO, text_arg(step, rest, "\n"))) return 1;
        } else if (verb == "call") {
            send({call_arg(step, rest)});
            if (reading) {
                const auto answer = input.next();
                if (!answer) return 1;
                send({proto::FromWorker::Out{"answer: " + *answer + "\n"}});
            }
        } else if (verb == "answer") {
            const auto answer = input.next();
            if (!answer) return 1;
            send({proto::FromWorker::Out{"answer: " + *answer + "\n"}});
        } else if (verb == "calls" || verb == "burst") {
            const std::size_t gap = rest.find(' ');
            if (gap == std::string_view::npos) step_fault(step);
            const long n = std::atol(std::string(rest.substr(0, gap)).c_str());
            const std::string line = proto::line_of(proto::FromWorker{call_arg(step, rest.substr(gap + 1))});
            const long ahead = verb == "burst" ? 1000 : 1;
            for (long done = 0; done < n;) {
                const long k = std::min(ahead, n - done);
                for (long i = 0; i < k; ++i) {
                    if (!proto::write_all(STDOUT_FILENO, line)) return 1;
                }
                for (long i = 0; i < k; ++i) {
                    if (!input.next()) return 1;
                }
                done += k;
            }
            send({proto::FromWorker::Out{"answered " + std::to_string(n) + "\n"}});
        } else if (verb == "done") {
            proto::FromWorker::Done done;
            if (!rest.empty()) done.error = text_arg(step, rest, "");
            send({done});
        } else if (verb == "exit") {
            std::_Exit(std::atoi(std::string(rest).c_str()));
        } else if (verb == "sleep") {
            const long ms = std::atol(std::string(rest).c_str());
            timespec t{ms / 1000, (ms % 1000) * 1'000'000L};
            while (::nanosleep(&t, &t) != 0) {
            }
        } else if (verb == "close-stdout") {
            ::close(STDOUT_FILENO);
        } else if (verb == "stop-reading") {
            reading = false;
        } else if (verb == "kill-self") {
            ::raise(SIGKILL);
        } else if (verb == "crash") {
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            ::signal(SIGSEGV, SIG_DFL);
            ::raise(SIGSEGV);
        } else if (verb == "report") {
            send({proto::FromWorker::Out{report(sigpipe)}});
        } else {
            step_fault(step);
        }
    }
    return 0;
}
