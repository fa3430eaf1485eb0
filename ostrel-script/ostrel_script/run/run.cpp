#include "ostrel_script/run/run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_script/proto/lines.hpp"
#include "ostrel_script/proto/worker_lines.hpp"
#include "ostrel_script/run/process.hpp"

namespace ostrel_script::run {

namespace i18n = ostrel_core::i18n;
using namespace std::chrono_literals;

namespace {

// A line of the runner's output as an event: a message where it reads as one (unless it was cut, which
// makes it none), else a line to show, its first 4096 bytes kept. None for a line that is not UTF-8: the
// output is read no further. A long message takes the line's memory for its longest text.
std::optional<Event> event_of(std::string line, bool cut) {
    if (!ostrel_core::text::is_valid_utf8(line)) return std::nullopt;
    std::size_t end = std::min(line.size(), Run::longest_line);
    if (end < line.size()) {
        while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
    }
    if (cut) {
        line.resize(end);
        return Event{Event::Line{std::move(line)}};
    }
    std::string head = line.substr(0, end);
    if (auto msg = proto::take_from_worker(std::move(line))) return Event{Event::Message{std::move(*msg)}};
    return Event{Event::Line{std::move(head)}};
}

}  // namespace

// The event channel of one run: any number of senders, one receiver. A send fails once the receiver is
// gone; the receiver learns when every sender is gone.
//
// It also holds the runner's standard output. The run's thread reads it and sends its lines; while the
// receiver waits for the next call of a burst (`take_reading`), the receiver reads it itself and the
// thread rests: handing each line over from one thread to another costs a call's round trip about as
// much again as the pipes do.
class Channel {
  public:
    // Sends an event that holds about `weight` bytes of the runner's output. With `wait`, first waits when
    // the events not taken up hold more than `queue_cap` bytes: a runner whose run waits for the user (its
    // events left) then waits in its writes, however much it writes.
    bool send(Event event, std::size_t weight = 0, bool wait = false) {
        {
            std::unique_lock lock(mutex_);
            // Once past the cap, until half of it is taken up: not one wake per event taken.
            if (wait && queued_ > queue_cap)
                taken_.wait(lock, [&] { return closed_ || queued_ <= queue_cap / 2; });
            if (closed_) return false;
            queue_.push_back({std::move(event), weight});
            queued_ += weight;
        }
        // Told after the lock is let go, so that the receiver does not wake only to wait for it.
        ready_.notify_all();
        return true;
    }
    void add_sender() {
        std::lock_guard lock(mutex_);
        ++senders_;
    }
    void drop_sender() {
        std::lock_guard lock(mutex_);
        --senders_;
        ready_.notify_all();
    }
    // The next event; none when there is none, with `gone` set when no sender is left either.
    std::optional<Event> take(std::chrono::milliseconds wait, bool& gone) {
        std::unique_lock lock(mutex_);
        if (wait > 0ms) ready_.wait_for(lock, wait, [&] { return !queue_.empty() || senders_ == 0; });
        gone = queue_.empty() && senders_ == 0;
        if (queue_.empty()) return std::nullopt;
        Queued front = std::move(queue_.front());
        queue_.pop_front();
        const bool below = queued_ > queue_cap / 2 && queued_ - front.weight <= queue_cap / 2;
        queued_ -= front.weight;
        lock.unlock();
        if (below) taken_.notify_all();
        return std::move(front.event);
    }
    // The same, reading the output on this thread while it waits; the run's thread rests from then on
    // until `hand_back`.
    std::optional<Event> take_reading(std::chrono::milliseconds wait, bool& gone) {
        const auto until = std::chrono::steady_clock::now() + wait;
        if (!read_here()) return take(wait, gone);
        Output& out = *output_;
        bool over = false;  // the output has ended, or is read no further
        {
            std::lock_guard held(out.reading);
            while (deliver(nullptr) && !waiting()) {
                if (out.ended || out.broken || out.refused) {
                    over = true;
                    break;
                }
                const auto left = until - std::chrono::steady_clock::now();
                if (left <= 0ms) break;
                pollfd p{out.fd.get(), POLLIN, 0};
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
                const int n = ::poll(&p, 1, static_cast<int>(ms));
                if (n > 0) {
                    read_some();
                } else if (n < 0 && errno != EINTR) {
                    over = true;  // left to the run's thread
                    break;
                }
            }
        }
        // The run's thread sends what comes after the end of the output.
        if (over) hand_back();
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        return take(over ? std::max(left, 0ms) : 0ms, gone);
    }
    // The run's thread reads the output again.
    void hand_back() {
        {
            std::lock_guard lock(mutex_);
            if (!direct_) return;
            direct_ = false;
        }
        handed_back_.notify_all();
    }
    // The receiver is gone: later sends fail; events not taken are dropped (a runner among them reaped).
    void close() {
        std::deque<Queued> dropped;
        {
            std::lock_guard lock(mutex_);
            closed_ = true;
            direct_ = false;
            dropped.swap(queue_);
            queued_ = 0;
        }
        handed_back_.notify_all();
        taken_.notify_all();
    }

    // Whether the runner's output was refused (a line longer than any message of a runner within its
    // limits): the runner no longer keeps the protocol.
    bool refused() const { return refused_.load(); }

    // The run's thread: the runner's output to read (made non-blocking), whose lines may hold `longest`
    // bytes; without a way to tell the thread that the receiver reads, the thread alone reads it.
    void attach(Fd out, std::size_t longest) {
        auto made = std::make_unique<Output>(longest);
        made->kick = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        const int flags = ::fcntl(out.get(), F_GETFL);
        if (made->kick.valid() && (flags < 0 || ::fcntl(out.get(), F_SETFL, flags | O_NONBLOCK) != 0))
            made->kick.close();
        made->fd = std::move(out);
        std::lock_guard lock(mutex_);
        output_ = std::move(made);
    }
    // The run's thread: sends the output's lines as events (calling `wake` after each) until the output
    // ends or a line is not UTF-8; false when the receiver is gone first.
    bool pass_output(const Run::Wake& wake) {
        Output& out = *output_;
        const bool polled = out.kick.valid();
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                handed_back_.wait(lock, [&] { return !direct_ || closed_; });
            }
            {
                // What the receiver read and left, and whether it found the end.
                std::lock_guard held(out.reading);
                if (!deliver(&wake)) return false;
                if (out.ended || out.broken || out.refused) return true;
            }
            if (polled) {
                pollfd fds[2] = {{out.fd.get(), POLLIN, 0}, {out.kick.get(), POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    std::lock_guard held(out.reading);
                    out.failed = true;
                    out.ended = true;
                    continue;
                }
                if (fds[1].revents != 0) {
                    std::uint64_t told = 0;
                    (void)!::read(out.kick.get(), &told, sizeof told);
                    if (fds[0].revents == 0) continue;
                }
            }
            std::lock_guard held(out.reading);
            read_some();
            if (!deliver(&wake)) return false;
            if (out.ended || out.broken || out.refused) return true;
        }
    }

  private:
    struct Output {
        explicit Output(std::size_t longest) : lines(longest, Run::longest_line) {}
        Fd fd;
        Fd kick;             // an event counter that wakes the thread from its wait for output
        std::mutex reading;  // held while bytes are read and their lines sent
        proto::WorkerLines lines;
        std::size_t printed = 0;  // the bytes of printed text sent
        bool ended = false;       // the output has ended (or a read failed)
        bool failed = false;      // a read failed: a line it cut off is no line
        bool broken = false;      // a line was not UTF-8: nothing after it is sent
        bool refused = false;     // more than any runner within its limits writes: nothing more is read
    };

    // Whether the receiver may read the output itself now (the run's thread then told to rest): not
    // while events wait, nor before the output is there.
    bool read_here() {
        std::lock_guard lock(mutex_);
        if (!queue_.empty() || !output_ || !output_->kick.valid() || closed_) return false;
        if (!direct_) {
            direct_ = true;
            const std::uint64_t one = 1;
            (void)!::write(output_->kick.get(), &one, sizeof one);
        }
        return true;
    }
    bool waiting() {
        std::lock_guard lock(mutex_);
        return !queue_.empty();
    }
    // Reads what the output holds now (blocking when the descriptor blocks); under `reading`.
    void read_some() {
        Output& out = *output_;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(out.fd.get(), chunk, sizeof chunk);
            if (n > 0) {
                out.lines.add(std::string_view(chunk, static_cast<std::size_t>(n)));
            } else if (n == 0) {
                out.ended = true;
            } else if (errno == EINTR) {
                continue;
            } else if (errno != EAGAIN) {
                out.failed = true;
                out.ended = true;
            }
            return;
        }
    }
    // Sends the whole lines read so far (and, once the output has ended, the last one without its end),
    // calling `wake` after each; under `reading`. False when the receiver is gone. Printed text past the
    // output tab's cap is sent as soon as it passes, before its line is whole, and ends the reading (the
    // run ends on it); so does a line longer than any message of a runner within its limits, and the run is
    // then lost.
    bool deliver(const Run::Wake* wake) {
        using Kind = proto::WorkerLines::Item::Kind;
        Output& out = *output_;
        while (!out.broken && !out.failed && !out.refused) {
            const std::size_t room = Run::output_cap - std::min(out.printed, Run::output_cap);
            std::optional<proto::WorkerLines::Item> item = out.lines.next(room);
            if (!item && out.ended) item = out.lines.rest(room);
            if (!item) return true;
            // An event's own room beside the bytes of its line.
            const std::size_t weight = item->text.size() + 128;
            std::optional<Event> event;
            if (item->kind == Kind::Overlong) {
                refuse_output();
                return true;
            }
            if (item->kind == Kind::Overflow) {
                event = Event{Event::Message{{proto::FromWorker::Out{std::move(item->text)}}}};
                refuse_output();
            } else {
                event = event_of(std::move(item->text), item->cut);
            }
            if (!event) {
                out.broken = true;
                return true;
            }
            if (const auto* message = std::get_if<Event::Message>(&event->v)) {
                if (const auto* printed = std::get_if<proto::FromWorker::Out>(&message->msg.msg))
                    out.printed += printed->text.size();
            }
            // The run's thread waits while too much is queued; the receiver reading here never does.
            if (!send(std::move(*event), weight, wake != nullptr)) return false;
            if (wake != nullptr && *wake) (*wake)();
        }
        return true;
    }
    void refuse_output() {
        output_->refused = true;
        refused_.store(true);
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable handed_back_;
    struct Queued {
        Event event;
        std::size_t weight;
    };
    // What the runner's output may hold in events not taken up.
    static constexpr std::size_t queue_cap = 16u << 20;
    std::deque<Queued> queue_;
    std::size_t queued_ = 0;  // the weight of the events in `queue_`
    std::condition_variable taken_;
    int senders_ = 0;
    bool closed_ = false;
    bool direct_ = false;                // the receiver reads the output
    std::atomic<bool> refused_ = false;  // the output was refused (Output::refused), for the receiver
    std::unique_ptr<Output> output_;     // set once, before the thread sends `Spawned`
};

namespace {

// The sending end a thread holds; the channel learns when it is dropped.
class Sender {
  public:
    explicit Sender(std::shared_ptr<Channel> c) : channel_(std::move(c)) { channel_->add_sender(); }
    Sender(const Sender& o) : Sender(o.channel_) {}
    Sender& operator=(const Sender&) = delete;
    ~Sender() { channel_->drop_sender(); }
    bool send(Event e) const { return channel_->send(std::move(e)); }
    Channel& channel() const { return *channel_; }

  private:
    std::shared_ptr<Channel> channel_;
};

// Whether the error reader has reached its end.
struct ErrDone {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
};

// Reads the runner's error output as lines (bytes that are not UTF-8 as U+FFFD) and sends the first 20,
// each cut to its first 4096 bytes; the rest is read and dropped, so that a chatty runner never blocks on a
// full pipe and the app holds the same few bytes whatever it writes.
void read_errors(Fd err, Sender sender, std::shared_ptr<ErrDone> done) {
    proto::FdLines lines(err.get(), Run::longest_line);
    std::size_t sent = 0;
    bool sending = true;
    while (auto line = lines.next()) {
        if (!sending || sent >= Run::max_lines) continue;
        sending = sender.send({Event::Line{ostrel_core::text::lossy(*line)}});
        ++sent;
    }
    std::lock_guard lock(done->mutex);
    done->done = true;
    done->cv.notify_all();
}

// Waits (at most 5 s) until the runner `pid` has ended, leaving its status to be taken by the run. The
// runner's keeper asks for the parent's death signal, which follows the thread that started it: ending
// this thread as soon as the output ends would kill the keeper before it tells how the runner ended (a
// memory fault then read as a kill), while the run waits for that end.
void outlive(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            return;  // already taken by the run
        }
        if (info.si_pid == pid) return;
        std::this_thread::sleep_for(1ms);
    }
}

void run_thread(Path runner, Sender sender, Run::Wake wake, std::size_t longest) {
    name_thread("ostrel-script-run");
    auto spawned = spawn_runner(runner);
    if (auto* err = std::get_if<int>(&spawned)) {
        sender.send({Event::Unstarted{"“" + runner.bytes() + "” (" + errno_text(*err) + ")"}});
        if (wake) wake();
        return;
    }
    auto& s = std::get<Spawn>(spawned);
    const pid_t pid = s.child.pid();
    sender.channel().attach(std::move(s.out), longest);
    Event ev{Event::Spawned{std::move(s.child), std::move(s.in)}};
    if (!sender.send(std::move(ev))) return;  // the dropped event reaps the runner and closes its input
    if (wake) wake();
    auto err_done = std::make_shared<ErrDone>();
    try {
        std::thread(read_errors, std::move(s.err), sender, err_done).detach();
    } catch (const std::system_error&) {
        err_done->done = true;  // going on without the error lines
    }
    if (!sender.channel().pass_output(wake)) return;
    {
        std::unique_lock lock(err_done->mutex);
        err_done->cv.wait_for(lock, 500ms, [&] { return err_done->done; });
    }
    sender.send({Event::Ended{}});
    if (wake) wake();
    outlive(pid);
}

}  // namespace

Run::Run(Path path, Clock clock)
    : path_(std::move(path)),
      events_(std::make_shared<Channel>()),
      clock_(clock),
      started_(clock()),
      printed_(started_) {}

Run::Run(Run&&) noexcept = default;

Run& Run::operator=(Run&& o) noexcept {
    if (this != &o) {
        if (events_) events_->close();
        events_ = std::move(o.events_);
        path_ = std::move(o.path_);
        output_ = std::move(o.output_);
        lines_ = std::move(o.lines_);
        active_ = std::move(o.active_);
        kinds_ = std::move(o.kinds_);
        held_ = std::move(o.held_);
        pending_ = std::move(o.pending_);
        state_ = std::move(o.state_);
        child_ = std::move(o.child_);
        clock_ = o.clock_;
        started_ = o.started_;
        printed_ = o.printed_;
        ended_ = o.ended_;
        shown_ = o.shown_;
        rev_ = o.rev_;
        calls_ = o.calls_;
        stdin_ = std::move(o.stdin_);
        nonblocking_ = o.nonblocking_;
        unsent_ = std::move(o.unsent_);
        last_write_ = o.last_write_;
        allowed_ = o.allowed_;
        asked_ = o.asked_;
    }
    return *this;
}

Run::~Run() {
    if (events_) events_->close();
}

Run Run::start(const Path& runner, Path path, std::string source, const Path& vault, proto::Limits limits,
               Wake wake) {
    Run run(std::move(path));
    run.pending_ =
        proto::ToWorker{proto::ToWorker::Start{ostrel_core::paths::rel_str(run.path_), std::move(source),
                                               ostrel_core::text::lossy(vault.bytes()), limits}};
    try {
        std::thread(run_thread, runner, Sender(run.events_), std::move(wake),
                    proto::longest_message(limits.memory))
            .detach();
    } catch (const std::system_error& e) {
        run.unstarted(e.code().message());
    }
    return run;
}

std::optional<Event> Run::receive_for(std::chrono::milliseconds timeout) {
    if (!events_) return std::nullopt;
    bool gone = false;
    auto e = events_->take(timeout, gone);
    if (gone && state_.live()) lost();
    return e;
}

std::optional<Event> Run::receive() {
    return receive_for(0ms);
}

std::optional<Event> Run::receive_reading(std::chrono::milliseconds timeout) {
    if (!events_) return std::nullopt;
    bool gone = false;
    auto e = events_->take_reading(timeout, gone);
    if (gone && state_.live()) lost();
    return e;
}

void Run::hand_back() {
    if (events_) events_->hand_back();
}

std::optional<Call> Run::handle(Event event) {
    std::optional<Call> call;
    std::visit(
        [&](auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Event::Message>) {
                if (auto* out = std::get_if<proto::FromWorker::Out>(&e.msg.msg)) {
                    print(out->text);
                } else if (auto* c = std::get_if<proto::FromWorker::Call>(&e.msg.msg)) {
                    ++calls_;
                    call = Call{std::move(c->name), std::move(c->args), std::move(c->kwargs)};
                } else {
                    finish(std::get<proto::FromWorker::Done>(e.msg.msg).error);
                }
            } else if constexpr (std::is_same_v<T, Event::Line>) {
                if (lines_.size() < max_lines) lines_.push_back(std::move(e.text));
            } else if constexpr (std::is_same_v<T, Event::Ended>) {
                lost();
            } else if constexpr (std::is_same_v<T, Event::Spawned>) {
                spawned(std::move(e.child), std::move(e.stdin_));
            } else {
                unstarted(e.why);
            }
        },
        event.v);
    return call;
}

void Run::spawned(Child child, Fd in) {
    if (!state_.live()) return;  // dropping them reaps the runner
    child_ = std::move(child);
    stdin_ = std::move(in);
    nonblocking_ = false;
    if (auto pending = std::exchange(pending_, std::nullopt)) {
        if (!tell(*pending))
            end({State::Failed{std::string(i18n::tr("The script runner ended before the script was run."))}});
    }
}

void Run::unstarted(std::string_view why) {
    end({State::Failed{std::string(i18n::tr("The script runner could not be started:")) + " " +
                       std::string(why)}});
}

bool Run::tell(const proto::ToWorker& message) {
    if (!stdin_.valid()) return false;
    if (!nonblocking_) {
        const int fd = stdin_.get();
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        nonblocking_ = true;
    }
    const bool behind = !unsent_.empty();
    if (!behind) {
        unsent_.reserve(128);
        last_write_ = std::chrono::steady_clock::now();
    }
    proto::write(message, unsent_);
    // A runner keeping the protocol has taken its last answer whole before it asks again; one that asks
    // on without reading gets no more kept for it than this, and is lost as when it stalls.
    if (behind && unsent_.size() > unread_cap) return false;
    return flush();
}

bool Run::flush() {
    if (unsent_.empty()) return true;
    if (!stdin_.valid()) return false;
    std::size_t done = 0;
    while (done < unsent_.size()) {
        const ssize_t n = ::write(stdin_.get(), unsent_.data() + done, unsent_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            last_write_ = std::chrono::steady_clock::now();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            break;
        } else {
            return false;
        }
    }
    unsent_.erase(0, done);
    return unsent_.empty() || std::chrono::steady_clock::now() - last_write_ < write_stall;
}

bool Run::reply(std::string_view answer) {
    auto* asking = std::get_if<State::Asking>(&state_.v);
    if (asking == nullptr) return false;
    const auto& options = asking->question.options;
    if (!options.empty() && std::find(options.begin(), options.end(), answer) == options.end()) return false;
    set_state({State::Running{}});
    if (!tell({proto::ToWorker::Return{nlohmann::json(std::string(answer))}})) lost();
    return true;
}

void Run::lost() {
    if (!state_.live()) return;
    std::string why = std::string(i18n::tr("The script runner ended unexpectedly."));
    bool with_lines = true;
    if (child_.held()) {
        const pid_t pid = child_.pid();
        // A runner whose output was refused is stopped first: it may go on writing, and never end.
        if (events_ && events_->refused()) ::kill(pid, SIGKILL);
        int status = 0;
        pid_t got = 0;
        const auto until = std::chrono::steady_clock::now() + 1s;
        while (true) {
            got = ::waitpid(pid, &status, WNOHANG);
            if (got != 0 && !(got < 0 && errno == EINTR)) break;
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(2ms);
        }
        if (got == pid) {
            child_.release();
            if (WIFEXITED(status) && WEXITSTATUS(status) == 65) {
                why = std::string(i18n::tr("Stopped: the script used more memory than a run may."));
                with_lines = false;
            } else if (WIFEXITED(status)) {
                why = i18n::fill(i18n::tr("The script runner ended unexpectedly (exit code {})."),
                                 {std::to_string(WEXITSTATUS(status))});
            } else if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGSEGV || WTERMSIG(status) == SIGBUS)) {
                // A memory fault of the runner's own (the stack running out is told by the runner itself).
                why = i18n::fill(i18n::tr("The script runner crashed (memory fault, signal {})."),
                                 {std::to_string(WTERMSIG(status))});
            }
        } else if (got < 0) {
            child_.release();
        }
    }
    if (with_lines) {
        for (const auto& line : lines_) why += " " + line;
    }
    end({State::Failed{std::move(why)}});
}

void Run::end(State final) {
    if (!state_.live()) return;
    state_ = std::move(final);
    ended_ = clock_();
    held_.reset();
    asked_.reset();
    stdin_.close();
    unsent_.clear();
    pending_.reset();
    if (child_.held()) reap(std::move(child_));
    if (events_) {
        events_->close();
        events_.reset();
    }
    shown_ = output_.size();
    ++rev_;
}

void Run::set_state(State s) {
    state_ = std::move(s);
    ++rev_;
}

void Run::hold(Call call, Ask kind, std::string question) {
    held_ = std::move(call);
    asked_ = kind;
    shown_ = output_.size();
    set_state({State::Consent{std::move(question)}});
}

void Run::ask(Question question) {
    shown_ = output_.size();
    set_state({State::Asking{std::move(question)}});
}

std::optional<Call> Run::resume() {
    asked_.reset();
    set_state({State::Running{}});
    return std::exchange(held_, std::nullopt);
}

void Runs::put(Run run) {
    std::erase_if(runs_, [&](const Run& r) { return r.path() == run.path(); });
    runs_.push_back(std::move(run));
}

std::optional<Run> Runs::take(const Path& path) {
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
        if (it->path() == path) {
            Run r = std::move(*it);
            runs_.erase(it);
            return r;
        }
    }
    return std::nullopt;
}

Run* Runs::find(const Path& path) {
    for (auto& r : runs_) {
        if (r.path() == path) return &r;
    }
    return nullptr;
}

const Run* Runs::find(const Path& path) const {
    return const_cast<Runs*>(this)->find(path);
}

void Runs::moved(const std::function<std::optional<Path>(const Path&)>& mapping) {
    for (auto& r : runs_) {
        if (auto p = mapping(r.path())) r.set_path(std::move(*p));
        if (r.active()) {
            if (auto a = mapping(*r.active())) r.set_active(std::move(*a));
        }
    }
}

}  // namespace ostrel_script::run
