#include "ostrel_tui/term/events.hpp"

namespace ostrel_tui::term {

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
        q_->events.push_back(std::move(ev));
    }
    q_->ready.notify_one();
    return true;
}

Receiver::~Receiver() {
    if (!q_) return;
    std::lock_guard lock(q_->mutex);
    q_->received = false;
    q_->events.clear();
}

Receiver::Got Receiver::wait(std::optional<Clock::time_point> deadline, Ev& out) {
    std::unique_lock lock(q_->mutex);
    const auto ready = [&] { return !q_->events.empty() || q_->senders == 0; };
    if (deadline) {
        if (!q_->ready.wait_until(lock, *deadline, ready)) return Got::Timeout;
    } else {
        q_->ready.wait(lock, ready);
    }
    if (q_->events.empty()) return Got::Gone;
    out = std::move(q_->events.front());
    q_->events.pop_front();
    return Got::Event;
}

std::optional<Ev> Receiver::try_take() {
    std::lock_guard lock(q_->mutex);
    if (q_->events.empty()) return std::nullopt;
    Ev ev = std::move(q_->events.front());
    q_->events.pop_front();
    return ev;
}

std::pair<Sender, Receiver> channel() {
    auto q = std::make_shared<detail::Queue>();
    Receiver r(q);
    Sender s(std::move(q));
    return {std::move(s), std::move(r)};
}

}  // namespace ostrel_tui::term
