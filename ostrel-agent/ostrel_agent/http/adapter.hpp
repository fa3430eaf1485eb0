// The agent's HTTP client for the language-model client: each request runs on a thread of its own
// ("ostrel-ag-http"), never joined, and hands its outcome back over channels, so whoever waits for it can
// stop waiting at any time. Each turn and each background request makes an adapter of its own; copies
// share its pool of kept connections.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "ostrel_agent/http/channel.hpp"
#include "ostrel_agent/http/message.hpp"
#include "ostrel_agent/http/proxy.hpp"

namespace ostrel_agent::http {

// The outcome of a request still under way on its thread.
template <class T>
class Pending {
  public:
    using Outcome = std::expected<T, Error>;
    explicit Pending(Receiver<Outcome> outcome) : outcome_(std::move(outcome)) {}

    // Waits for the outcome; `gone()` when the request thread ended without one.
    Outcome wait() {
        std::optional<Outcome> outcome = outcome_.receive();
        if (!outcome) return std::unexpected(gone());
        return std::move(*outcome);
    }
    // The outcome if it comes within `limit` (`gone()` when the thread ended without one); none otherwise.
    std::optional<Outcome> wait_for(std::chrono::nanoseconds limit) {
        auto polled = outcome_.receive_for(limit);
        if (polled.item) return std::move(*polled.item);
        if (polled.closed) return Outcome(std::unexpected(gone()));
        return std::nullopt;
    }
    // Gives the request up from any thread; a wait under way ends with `gone()`.
    void cancel() { outcome_.close(); }

  private:
    Receiver<Outcome> outcome_;
};

// How an adapter makes its requests. The defaults are the agent's; tests change them.
struct Options {
    // The longest a connection may take to be made; no other limit applies to a request.
    std::chrono::milliseconds connect_limit{30000};
    // Where proxy variables are read (getenv by default).
    Env env = nullptr;
    // The file libcurl is opened by; empty: the one found when building.
    std::string library;
    // Certificates trusted instead of the system's (a PEM file, for tests); empty: the system's.
    std::string ca_file;
};

class HttpAdapter {
  public:
    HttpAdapter();
    explicit HttpAdapter(Options options);

    // The response with its whole body (at most `kWholeLimit` bytes), or an error.
    Pending<Whole> send(Request request) const;
    // The response head with its body as it arrives, or an error.
    Pending<Streamed> send_streaming(Request request) const;
    // Always the general error "multipart requests are not sent by Quondel".
    Pending<Whole> send_multipart(MultipartRequest request) const;

    // Closes the kept connections and keeps none from now on, for this adapter and its copies; requests
    // under way go on.
    void shut_down() const;
    // Whether it was shut down: the request it serves went away.
    bool shut() const;

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

// Request threads still running in the process, for tests: a stopped request ends its thread.
std::size_t live_request_threads();
// Waits until no request thread runs; false when some still did after `limit`.
bool wait_request_threads_ended(std::chrono::milliseconds limit);

}  // namespace ostrel_agent::http
