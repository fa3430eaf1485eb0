// The channels between the git threads: a queue without bound of single values with a receiving end and
// any number of sending ends. A send never blocks and fails only when the receiving end is gone; the
// receiving end sees the channel closed once every sender is gone and the queue is empty.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace ostrel_git::work {

template <class T>
class Sender;
template <class T>
class Receiver;

namespace channel_state {

template <class T>
struct Shared {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<T> items;
    std::size_t senders = 1;
    bool receiver_gone = false;
};

}  // namespace channel_state

// A new channel: its one sending end (copy it for more) and its receiving end.
template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
    auto shared = std::make_shared<channel_state::Shared<T>>();
    return {Sender<T>(shared), Receiver<T>(shared)};
}

template <class T>
class Sender {
  public:
    Sender(const Sender& other) : shared_(other.shared_) {
        std::lock_guard lock(shared_->mutex);
        ++shared_->senders;
    }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
        std::swap(shared_, other.shared_);
        return *this;
    }
    ~Sender() { leave(); }

    // Queues `item`; false when the receiving end is gone (the item is dropped then).
    bool send(T item) {
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->receiver_gone) {
                shared_->items.push_back(std::move(item));
                shared_->ready.notify_one();
                return true;
            }
        }
        return false;
    }

    // Whether nothing sent would be read any more.
    [[nodiscard]] bool closed() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->receiver_gone;
    }

  private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>();
    explicit Sender(std::shared_ptr<channel_state::Shared<T>> shared) : shared_(std::move(shared)) {}
    void leave() noexcept {
        if (!shared_) return;
        std::lock_guard lock(shared_->mutex);
        if (--shared_->senders == 0) shared_->ready.notify_all();
    }
    std::shared_ptr<channel_state::Shared<T>> shared_;
};

template <class T>
class Receiver {
  public:
    Receiver(Receiver&& other) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The next value, waiting for one; none once the channel is closed.
    std::optional<T> receive() {
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait(lock, [&] { return !shared_->items.empty() || shared_->senders == 0; });
        return take();
    }

    // The next value if one is waiting; `closed` tells that none will ever come.
    struct Taken {
        std::optional<T> value;
        bool closed = false;
    };
    Taken try_receive() {
        std::lock_guard lock(shared_->mutex);
        Taken taken{take(), false};
        taken.closed = !taken.value && shared_->senders == 0;
        return taken;
    }

    // The next value if one comes within `wait`; `closed` tells that none will ever come.
    template <class Rep, class Period>
    Taken receive_for(std::chrono::duration<Rep, Period> wait) {
        std::unique_lock lock(shared_->mutex);
        shared_->ready.wait_for(lock, wait, [&] { return !shared_->items.empty() || shared_->senders == 0; });
        Taken taken{take(), false};
        taken.closed = !taken.value && shared_->senders == 0;
        return taken;
    }

    // Gives this end up: every later send fails, and what is queued is dropped.
    void close() noexcept {
        if (!shared_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->receiver_gone = true;
            dropped.swap(shared_->items);
        }
    }

  private:
    friend std::pair<Sender<T>, Receiver<T>> channel<T>();
    explicit Receiver(std::shared_ptr<channel_state::Shared<T>> shared) : shared_(std::move(shared)) {}
    std::optional<T> take() {
        if (shared_->items.empty()) return std::nullopt;
        std::optional<T> value(std::move(shared_->items.front()));
        shared_->items.pop_front();
        return value;
    }
    std::shared_ptr<channel_state::Shared<T>> shared_;
};

}  // namespace ostrel_git::work
