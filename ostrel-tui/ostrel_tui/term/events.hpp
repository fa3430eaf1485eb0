// The one event channel of the terminal session: what the signal thread, the wake function and the loop
// itself send to the loop on the main thread, and the terminal's input, which the receiver reads itself
// while it waits (no thread in between, so a key costs no wake-up of a second thread). Many senders, one
// receiver, unbounded; the receiver learns when every sender is gone.
//
// A wake-up carries nothing but "tick soon": one waiting stands for any number sent, and it comes after
// the other events and after a key typed meanwhile. A busy script's thread sends one after every line of
// its runner; queued as events they left the queue never empty, and the terminal, read only when it is,
// unread for as long.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "ostrel_core/paths/path.hpp"
#include "termkit/error.hpp"
#include "termkit/event.hpp"
#include "termkit/input_reader.hpp"

namespace ostrel_tui::term {

struct Input {
    termkit::Event event;
};
// Some thread left results for the main thread; the loop's tick takes them.
struct Wake {};
// The input thread's last message: reading the terminal failed.
struct InputFailed {
    termkit::Error error;
};
// A signal arrived: `stop` for SIGTSTP, else one of the four that end the run.
struct Signal {
    bool stop = false;
};
// The last frame showed the quit question with this stamp.
struct QuitDrawn {
    std::uint64_t stamp = 0;
};
// The last frame showed the changed-on-disk question for this file.
struct ConflictDrawn {
    ostrel_core::paths::Path path;
};

using Ev = std::variant<Input, Wake, InputFailed, Signal, QuitDrawn, ConflictDrawn>;

namespace detail {
struct Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Ev> events;  // every event but `Wake`
    bool wake = false;      // a `Wake` was sent and not taken yet
    int senders = 0;
    bool received = true;  // false once the receiver is gone
    // Written by a sender while the receiver waits in `poll` on the terminal (an eventfd; -1 when none
    // could be made, and then the receiver does not read the terminal itself).
    int wake_fd = -1;
    bool polling = false;
    bool woken = false;  // the descriptor holds a wake-up not read yet
    ~Queue();
};
}  // namespace detail

// One sending end; copies are further senders. Sending fails once the receiver is gone.
class Sender {
  public:
    Sender(const Sender& other);
    Sender& operator=(const Sender& other);
    Sender(Sender&& other) noexcept;
    Sender& operator=(Sender&& other) noexcept;
    ~Sender();

    // False when nobody receives any more.
    bool send(Ev ev) const;

  private:
    friend class Receiver;
    friend std::pair<Sender, class Receiver> channel();
    explicit Sender(std::shared_ptr<detail::Queue> q);
    void drop();
    std::shared_ptr<detail::Queue> q_;
};

class Receiver {
  public:
    using Clock = std::chrono::steady_clock;
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    ~Receiver();

    enum class Got : std::uint8_t { Event, Timeout, Gone };
    // From now on the terminal's events come from `reader`, read while waiting: an `Input` each, and one
    // `InputFailed` when reading fails (the end of input included). False, and nothing taken, when the
    // channel has no wake-up descriptor: the caller then reads on a thread of its own.
    bool read_input(termkit::InputReader&& reader);
    // Waits for one event until `deadline` (none: without limit); `Gone` once the queue is empty and every
    // sender is gone (while it reads the terminal, only on a read failure).
    Got wait(std::optional<Clock::time_point> deadline, Ev& out);
    // An event already queued, or decoded from input read already, without waiting.
    std::optional<Ev> try_take();

  private:
    // The first queued event; else, with `wake_too`, a wake-up sent; under the queue's lock.
    std::optional<Ev> take_queued(bool wake_too);
    friend std::pair<Sender, Receiver> channel();
    explicit Receiver(std::shared_ptr<detail::Queue> q) : q_(std::move(q)) {}
    Got wait_reading(std::optional<Clock::time_point> deadline, Ev& out);
    std::shared_ptr<detail::Queue> q_;
    std::optional<termkit::InputReader> input_;
    bool input_failed_ = false;
};

std::pair<Sender, Receiver> channel();

}  // namespace ostrel_tui::term
