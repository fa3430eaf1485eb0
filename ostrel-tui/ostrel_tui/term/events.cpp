/*
 * Carries events from any number of senders to one receiver through a queue under a mutex, with
 * wake-ups kept apart as a single flag. Without a terminal reader the receiver sleeps on the
 * condition variable, and the count of senders tells it when the last is gone. With one it sleeps
 * in a poll on the terminal, and senders reach it through an eventfd. Queued events go first, then
 * terminal input, then the wake-up.
 */
#include "ostrel_tui/term/events.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>

namespace ostrel_tui::term {

// Each sender and the receiver share the queue, so the descriptor stays open until the last of
// them lets go and no send can write to a closed one.
detail::Queue::~Queue() {
    if (wake_fd >= 0) ::close(wake_fd);
}

Sender::Sender(std::shared_ptr<detail::Queue> q) : q_(std::move(q)) {
    std::lock_guard lock(q_->mutex);
    ++q_->senders;
}

Sender::Sender(const Sender& other) : Sender(other.q_) {}

Sender& Sender::operator=(const Sender& other) {
    if (this != &other) {
        Sender copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The registration moves along, so the count stays the same; the source is left with a null q_,
// which drop and send check for.
Sender::Sender(Sender&& other) noexcept : q_(std::move(other.q_)) {}

Sender& Sender::operator=(Sender&& other) noexcept {
    if (this != &other) {
        drop();
        q_ = std::move(other.q_);
    }
    return *this;
}

Sender::~Sender() {
    drop();
}

void Sender::drop() {
    if (!q_) return;
    {
        std::lock_guard lock(q_->mutex);
        --q_->senders;
    }
    q_->ready.notify_all();
    q_.reset();
}

bool Sender::send(Ev ev) const {
    if (!q_) return false;
    {
        std::lock_guard lock(q_->mutex);
        if (!q_->received) return false;
        if (std::holds_alternative<Wake>(ev)) {
            q_->wake = true;
        } else {
            q_->events.push_back(std::move(ev));
        }
        // One write per poll is enough to end it, however many events follow. The lock is still
        // held, so the receiver cannot leave its polling state between this check and the write.
        if (q_->polling && !q_->woken) {
            const std::uint64_t one = 1;
            (void)!::write(q_->wake_fd, &one, sizeof one);  // a full counter already holds a wake-up
            q_->woken = true;
        }
    }
    q_->ready.notify_one();
    return true;
}

Receiver::~Receiver() {
    if (!q_) return;
    std::lock_guard lock(q_->mutex);
    q_->received = false;
    // Senders may keep the queue alive long after this, so what it holds is released now.
    q_->events.clear();
    q_->wake = false;
}

bool Receiver::read_input(termkit::InputReader&& reader) {
    if (q_->wake_fd < 0) return false;
    input_.emplace(std::move(reader));
    return true;
}

Receiver::Got Receiver::wait(std::optional<Clock::time_point> deadline, Ev& out) {
    if (input_ && !input_failed_) return wait_reading(deadline, out);
    std::unique_lock lock(q_->mutex);
    const auto ready = [&] { return !q_->events.empty() || q_->wake || q_->senders == 0; };
    if (deadline) {
        // On a timeout wait_until returns the predicate's value, so an event that arrives right at
        // the deadline is still delivered.
        if (!q_->ready.wait_until(lock, *deadline, ready)) return Got::Timeout;
    } else {
        q_->ready.wait(lock, ready);
    }
    std::optional<Ev> ev = take_queued(true);
    // With no event and no wake-up the predicate held only because senders is 0; events left by
    // departed senders are handed out before this.
    if (!ev) return Got::Gone;
    out = std::move(*ev);
    return Got::Event;
}

std::optional<Ev> Receiver::take_queued(bool wake_too) {
    if (!q_->events.empty()) {
        Ev ev = std::move(q_->events.front());
        q_->events.pop_front();
        return ev;
    }
    if (wake_too && q_->wake) {
        q_->wake = false;
        return Wake{};
    }
    return std::nullopt;
}

Receiver::Got Receiver::wait_reading(std::optional<Clock::time_point> deadline, Ev& out) {
    // What a read of the terminal gave: an event (or its failure) into `out`, true; false when none came.
    const auto gave = [&](std::expected<std::optional<termkit::Event>, termkit::Error> got) {
        if (!got) {
            input_failed_ = true;
            out = InputFailed{std::move(got.error())};
            return true;
        }
        if (!*got) return false;
        out = Input{std::move(**got)};
        return true;
    };
    while (true) {
        {
            std::lock_guard lock(q_->mutex);
            if (std::optional<Ev> ev = take_queued(false)) {
                out = std::move(*ev);
                return Got::Event;
            }
        }
        if (std::optional<termkit::Event> e = input_->take_decoded()) {
            out = Input{std::move(*e)};
            return Got::Event;
        }
        bool woken = false;
        {
            std::lock_guard lock(q_->mutex);
            // Only looked at, not taken: the flag must survive if a key is returned first.
            woken = q_->wake;
        }
        if (woken) {
            // A key typed meanwhile goes first: read the terminal without waiting, then the wake-up.
            if (gave(input_->poll(std::chrono::milliseconds(0)))) return Got::Event;
            std::lock_guard lock(q_->mutex);
            if (std::optional<Ev> ev = take_queued(true)) {
                out = std::move(*ev);
                return Got::Event;
            }
        }
        std::chrono::milliseconds left(-1);
        if (deadline) {
            // Rounded up: a wait rounded down would end before the deadline and only poll again.
            left = std::max(std::chrono::milliseconds(0),
                            std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()));
        }
        {
            std::lock_guard lock(q_->mutex);
            // Checking the queue and setting polling under one lock closes the gap before the
            // poll: an event sent earlier is seen here, and a later sender sees polling and writes
            // the descriptor. Otherwise an event could sit unnoticed for the whole wait.
            if (!q_->events.empty() || q_->wake) continue;
            q_->polling = true;
        }
        // The eventfd stays readable until it is read, so a write made just before the poll begins
        // still ends it.
        auto got = input_->poll(left, q_->wake_fd);
        {
            std::lock_guard lock(q_->mutex);
            q_->polling = false;
            if (q_->woken) {
                // Reading resets the counter; left unread, it would end the next poll at once.
                std::uint64_t count = 0;
                (void)!::read(q_->wake_fd, &count, sizeof count);
                q_->woken = false;
            }
        }
        if (gave(std::move(got))) return Got::Event;
        if (deadline && Clock::now() >= *deadline) {
            // A last look, so that something already waiting wins over the timeout.
            if (std::optional<Ev> ev = try_take()) {
                out = std::move(*ev);
                return Got::Event;
            }
            return Got::Timeout;
        }
    }
}

std::optional<Ev> Receiver::try_take() {
    {
        std::lock_guard lock(q_->mutex);
        if (std::optional<Ev> ev = take_queued(false)) return ev;
    }
    if (input_ && !input_failed_) {
        if (std::optional<termkit::Event> e = input_->take_decoded()) return Input{std::move(*e)};
    }
    std::lock_guard lock(q_->mutex);
    return take_queued(true);
}

std::pair<Sender, Receiver> channel() {
    auto q = std::make_shared<detail::Queue>();
    q->wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    Receiver r(q);
    Sender s(std::move(q));
    return {std::move(s), std::move(r)};
}

}  // namespace ostrel_tui::term
