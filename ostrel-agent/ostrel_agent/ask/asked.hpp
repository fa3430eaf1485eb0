// A background request: one question to the endpoint on a thread of its own ("ostrel-ag-ask") with an HTTP
// adapter of its own, whose one result reaches the main thread over a channel that the agent's pump looks
// into without waiting. Dropping it shuts its adapter's connections; the thread is never waited for, and a
// result it sends later goes nowhere.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "ostrel_agent/http/adapter.hpp"
#include "ostrel_agent/http/channel.hpp"
#include "ostrel_agent/provider/provider.hpp"

namespace ostrel_agent::ask {

template <class T>
using Result = std::expected<T, provider::Failure>;

// Starts a thread with its body; throws std::system_error when none can be started. None: a std::thread.
using Spawn = std::function<std::thread(std::function<void()>)>;

// Runs `body` on a thread named "ostrel-ag-ask", detached. A thread that cannot start drops the body at once.
void start(std::function<void()> body, const Spawn& spawn);

template <class T>
class Asked {
  public:
    using Work = std::function<Result<T>(http::HttpAdapter)>;

    // Nothing asked: it reads as a request whose thread ended without a result.
    Asked() = default;
    Asked(http::Receiver<Result<T>> receiver, http::HttpAdapter http)
        : held_(std::make_unique<Held>(std::move(receiver), std::move(http))) {}

    // Starts `work` with a new adapter; its result is sent, then `wake` is called.
    static Asked ask(Work work, const http::Options& options, std::function<void()> wake,
                     const Spawn& spawn = {}) {
        auto [sender, receiver] = http::channel<Result<T>>();
        http::HttpAdapter adapter(options);
        // Shared, since a thread's body must be copyable; it goes with the last copy of the body.
        auto run =
            std::make_shared<Running>(Running{std::move(sender), std::move(work), adapter, std::move(wake)});
        start(
            [run] {
                run->sender.send(run->work(run->http));
                if (run->wake) run->wake();
                run->wake = nullptr;
            },
            spawn);
        return Asked(std::move(receiver), std::move(adapter));
    }

    // How the request ended: its result, or none when its thread ended without one (or never started).
    struct Ended {
        std::optional<Result<T>> result;
    };
    // Looks without waiting: none while the request is still under way.
    std::optional<Ended> poll() {
        if (!held_) return Ended{};
        auto polled = held_->receiver.receive_for(std::chrono::nanoseconds(0));
        if (polled.item) return Ended{std::move(polled.item)};
        if (polled.closed) return Ended{};
        return std::nullopt;
    }

  private:
    struct Running {
        http::Sender<Result<T>> sender;
        Work work;
        http::HttpAdapter http;
        std::function<void()> wake;
    };
    struct Held {
        Held(http::Receiver<Result<T>> r, http::HttpAdapter h) : receiver(std::move(r)), http(std::move(h)) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() { http.shut_down(); }
        http::Receiver<Result<T>> receiver;
        http::HttpAdapter http;
    };
    std::unique_ptr<Held> held_;
};

}  // namespace ostrel_agent::ask
