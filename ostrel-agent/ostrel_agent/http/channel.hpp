// Channels between the agent's threads: a sending end and a receiving end of a queue without bound. Either
// end notices when the other is gone: a receive on a channel whose sender is gone ends once the queue is
// empty, and a send to a channel whose receiver is gone (dropped or closed) is refused and drops the item.
// A one-shot channel is one on which a single item is sent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ostrel_agent::http {

template <class T>
class Sender;
template <class T>
class Receiver;

namespace channel_detail {

template <class T>
struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    bool sender_gone = false;
    bool receiver_gone = false;
};

}  // namespace channel_detail

template <class T>
std::pair<Sender<T>, Receiver<T>> channel();

template <class T>
class Sender {
  public:
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender&& other) noexcept {
        if (this != &other) {
            leave();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;
    ~Sender() { leave(); }

    // Queues `item`; false (the item dropped) when the receiving end is gone.
    bool send(T item) {
        std::lock_guard lock(state_->mutex);
        if (state_->receiver_gone) return false;
        state_->items.push_back(std::move(item));
        state_->ready.notify_all();
        return true;
    }

    // Whether the receiving end is gone, so that nothing sent would be read.
    [[nodiscard]] bool receiver_gone() const {
        std::lock_guard lock(state_->mutex);
        return state_->receiver_gone;
    }

  private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>();
    explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
    void leave() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
        state_->ready.notify_all();
    }
    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
  public:
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The next item, waiting for it; none once the sender is gone and every item was taken, or once this
    // end was closed.
    std::optional<T> receive() {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait(lock, [&] { return !state_->items.empty() || ended(); });
        return take();
    }

    // The next item if one comes within `wait`. `closed` says whether none will come any more.
    struct Polled {
        std::optional<T> item;
        bool closed = false;
    };
    Polled receive_for(std::chrono::nanoseconds wait) {
        std::unique_lock lock(state_->mutex);
        state_->ready.wait_for(lock, wait, [&] { return !state_->items.empty() || ended(); });
        Polled polled{take(), false};
        polled.closed = !polled.item && ended();
        return polled;
    }

    // Gives up this end from any thread: a receive under way returns none, and the sender's next send is
    // refused. Items still queued are dropped.
    void close() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->items.clear();
        state_->ready.notify_all();
    }

  private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>();
    explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}
    bool ended() const { return state_->sender_gone || state_->receiver_gone; }
    std::optional<T> take() {
        if (state_->receiver_gone || state_->items.empty()) return std::nullopt;
        std::optional<T> item(std::move(state_->items.front()));
        state_->items.pop_front();
        return item;
    }
    std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto state = std::make_shared<channel_detail::State<T>>();
    return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace ostrel_agent::http
