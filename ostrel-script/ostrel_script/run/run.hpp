// One script run: the runner process started for it, the threads that read the runner's output and hand it
// to the main thread as events, the run's state, and the output its tab shows. Everything here but the
// threads belongs to the main thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ostrel_core/clock/instant.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_script/proto/proto.hpp"

namespace ostrel_script::run {

using ostrel_core::clock::Instant;
using ostrel_core::paths::Path;

// The kind of change a call makes that needs the user's consent, ordered by value.
enum class Ask : std::uint8_t { Notes = 0, Files = 1, Scripts = 2, Move = 3, Delete = 4 };

// One call of the script, as the runner sent it.
struct Call {
    std::string name;
    nlohmann::json::array_t args;
    nlohmann::json::object_t kwargs;  // keys in ascending order

    friend bool operator==(const Call&, const Call&) = default;
};

// A question of the script to the user; no options means a free-text answer.
struct Question {
    std::string prompt;
    std::vector<std::string> options;
    std::string default_;

    friend bool operator==(const Question&, const Question&) = default;
};

struct State {
    struct Running {};
    struct Consent {
        std::string question;
    };
    struct Asking {
        Question question;
    };
    struct Finished {};
    // Why the run failed; empty when the script's own error stands in the output.
    struct Failed {
        std::string why;
    };
    struct Stopped {};

    std::variant<Running, Consent, Asking, Finished, Failed, Stopped> v;

    // Running, Consent and Asking are live; the other three are final.
    bool live() const { return v.index() < 3; }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(v);
    }
};

// An owned file descriptor, closed when dropped.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept;
    ~Fd() { close(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close();

  private:
    int fd_ = -1;
};

// The runner process. Dropping a handle that still holds the process reaps it (`reap`).
class Child {
  public:
    Child() = default;
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(Child&& o) noexcept : pid_(std::exchange(o.pid_, -1)) {}
    Child& operator=(Child&& o) noexcept;
    ~Child();
    pid_t pid() const { return pid_; }
    bool held() const { return pid_ > 0; }
    // Gives the process up without touching it (it was waited for).
    pid_t release() { return std::exchange(pid_, -1); }

  private:
    pid_t pid_ = -1;
};

// Kills the process (SIGKILL) and waits for it on a thread "ostrel-script-end", so that no zombie stays;
// never blocks. When that thread cannot be started the process is let go without waiting.
void reap(Child child);

// What a run's threads hand to the main thread.
struct Event {
    struct Message {
        proto::FromWorker msg;
    };
    struct Line {
        std::string text;
    };
    struct Ended {};
    struct Spawned {
        Child child;
        Fd stdin_;
    };
    struct Unstarted {
        std::string why;
    };
    std::variant<Message, Line, Ended, Spawned, Unstarted> v;
};

class Channel;

// The runner next to the running program, looked up anew on every call: "quondel-script" in the program's
// folder, then in that folder's parent; the first regular file (links followed).
std::optional<Path> worker_path();

// How much of an output may be shown: the end of the last complete line after which Markdown rendering
// no longer changes (`final` false: after a blank line, inside fenced code or display math), or of the
// last complete line (`final` true).
std::size_t committed(std::string_view text, bool final);

class Run {
  public:
    using Wake = std::function<void()>;
    using Clock = Instant (*)();

    static constexpr std::size_t output_cap = 1'048'576;
    static constexpr std::chrono::milliseconds quiet{300};
    static constexpr std::size_t max_lines = 20;
    // The bytes kept of one error line; the rest of a longer one is read and dropped.
    static constexpr std::size_t longest_line = 4096;
    static constexpr std::chrono::seconds write_stall{5};
    // What is kept of answers the runner has not read once it asks again before reading them.
    static constexpr std::size_t unread_cap = 4'194'304;
    static constexpr std::chrono::milliseconds write_slice{50};

    // A run as made, without a runner (its clock for `started` and every later instant given).
    Run(Path path, Clock clock = &std::chrono::steady_clock::now);
    Run(Run&&) noexcept;
    Run& operator=(Run&&) noexcept;
    ~Run();

    // A new run of `source` in the runner at `runner`, started on the thread "ostrel-script-run"; `wake`
    // is called after every event that thread sends.
    static Run start(const Path& runner, Path path, std::string source, const Path& vault,
                     proto::Limits limits, Wake wake);

    // The next event of the run's threads, taken up as it says (a call is counted and given back for the
    // host to serve); none when nothing waits. A channel found closed and empty loses the run.
    std::optional<Event> receive();
    // Like `receive`, waiting at most `timeout` for an event.
    std::optional<Event> receive_for(std::chrono::milliseconds timeout);
    // The same, but reading the runner's output on the calling thread while it waits, for a burst of
    // calls: handing each line over from the run's thread would cost a call's round trip about as much
    // again as the pipes do. The run's thread leaves the output alone from then on until `hand_back`.
    std::optional<Event> receive_reading(std::chrono::milliseconds timeout);
    void hand_back();
    // Takes up one event; a `call` message is counted and given back.
    std::optional<Call> handle(Event event);

    void spawned(Child child, Fd stdin_);
    void unstarted(std::string_view why);
    // Writes the message as one line without blocking: what the pipe does not take now waits and is
    // written on by `flush` (which `commit` calls on every tick). False when the write failed, that is
    // when the runner is gone or has taken nothing for 5 s, or when it asked again without reading and
    // what waits passes `unread_cap`.
    bool tell(const proto::ToWorker& message);
    bool flush();
    bool writing() const { return !unsent_.empty(); }
    // The user's answer to the script's question; false when refused (no question, or not one of its
    // options byte for byte).
    bool reply(std::string_view answer);
    // The runner is gone: waits for its exit at most 1 s (then kills it) and fails the run telling why.
    void lost();
    // The only way a run ends; a run that has ended stays as it is.
    void end(State final);

    // Output: printed text (false once past the cap, which fails the run), the end of the script with
    // its error, how much shows at `now` (the time until more may show or a waiting write goes on, or
    // none; a stalled write loses the run), the status line and the shown text.
    bool print(std::string_view text);
    void finish(const std::optional<std::string>& error);
    std::optional<std::chrono::milliseconds> commit(Instant now);
    std::string status() const;
    std::string_view text() const { return std::string_view(output_).substr(0, shown_); }

    const Path& path() const { return path_; }
    void set_path(Path p) { path_ = std::move(p); }
    const std::optional<Path>& active() const { return active_; }
    void set_active(std::optional<Path> p) { active_ = std::move(p); }
    const std::optional<std::vector<Ask>>& kinds() const { return kinds_; }
    void set_kinds(std::optional<std::vector<Ask>> k) { kinds_ = std::move(k); }
    const State& state() const { return state_; }
    std::optional<Ask> asked() const { return asked_; }
    std::uint64_t rev() const { return rev_; }
    std::uint64_t calls() const { return calls_; }
    const std::string& output() const { return output_; }
    const std::vector<std::string>& lines() const { return lines_; }
    pid_t pid() const { return child_.pid(); }
    bool allowed() const { return allowed_; }
    void set_allowed() { allowed_ = true; }
    const std::optional<Call>& held() const { return held_; }
    Instant started() const { return started_; }
    std::optional<Instant> ended() const { return ended_; }

    // The host's moves between live states: a held call waiting for consent, a question (both show the
    // whole output so far), and back.
    void hold(Call call, Ask kind, std::string question);
    void ask(Question question);
    std::optional<Call> resume();

  private:
    void set_state(State s);

    Path path_;
    std::shared_ptr<Channel> events_;
    std::string output_;
    std::vector<std::string> lines_;
    std::optional<Path> active_;
    std::optional<std::vector<Ask>> kinds_;
    std::optional<Call> held_;
    std::optional<proto::ToWorker> pending_;
    State state_{State::Running{}};
    Child child_;
    Clock clock_;
    Instant started_;
    Instant printed_;
    std::optional<Instant> ended_;
    std::size_t shown_ = 0;
    std::uint64_t rev_ = 0;
    std::uint64_t calls_ = 0;
    Fd stdin_;
    bool nonblocking_ = false;  // stdin_ set not to block
    std::string unsent_;        // the part of told lines the pipe has not taken yet
    Instant last_write_;
    bool allowed_ = false;
    std::optional<Ask> asked_;
};

// Every run, in the order put, at most one per path (paths compared by components).
class Runs {
  public:
    // Drops any run of the same path (its runner reaped), then appends the run.
    void put(Run run);
    std::optional<Run> take(const Path& path);
    Run* find(const Path& path);
    const Run* find(const Path& path) const;
    // Each run's path, then its active file, replaced by what `mapping` gives for it, where it gives one.
    void moved(const std::function<std::optional<Path>(const Path&)>& mapping);
    std::vector<Run>& all() { return runs_; }
    const std::vector<Run>& all() const { return runs_; }
    void clear() { runs_.clear(); }

  private:
    std::vector<Run> runs_;
};

}  // namespace ostrel_script::run
