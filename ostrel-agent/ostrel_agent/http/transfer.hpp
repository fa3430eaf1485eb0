// One request carried out with libcurl on the calling thread: the head handed over before any of the
// body, the body as it arrives, redirects to the same place followed by the adapter itself. Used by the
// adapter's request threads only.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_agent/http/adapter.hpp"
#include "ostrel_agent/http/curl.hpp"
#include "ostrel_agent/http/message.hpp"

namespace ostrel_agent::http {

// The kept connections of an adapter and its copies: curl handles at rest, each with the connections (and
// names looked up) of its last request. A request takes one (or a new one) and gives it back when done.
class Pool {
  public:
    explicit Pool(const Curl& curl) : curl_(curl) {}
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // A handle with no options set; null when curl cannot make one.
    CURL* take();
    // Back to rest; closed instead (its connections with it) once the pool is shut down.
    void give(CURL* handle);
    // Closes the handles at rest and keeps none from now on.
    void shut_down();

  private:
    const Curl& curl_;
    std::mutex mutex_;
    std::vector<CURL*> idle_;
    bool shut_ = false;
};

// What a request thread does with the response.
class Reader {
  public:
    virtual ~Reader() = default;
    // A head with a status from 200 to 299, before any of its body; false stops the request.
    virtual bool head(Head head) = 0;
    // The next piece of the body, at most `kChunkLimit` bytes; false stops the request.
    virtual bool data(std::string_view bytes) = 0;
    // Asked at least once a second while the request runs; false stops it.
    virtual bool wanted() = 0;
};

struct Opened {
    enum class End { Done, Failed, Stopped };
    End end = End::Done;
    std::optional<Error> error;  // Failed: what failed
    bool head_given = false;     // whether the reader had the head
};

// Sends `request` and reads the response into `reader`. A status outside 200 to 299 (a redirect that is
// not followed included) is a status error with the body as text; a redirect to the same scheme, host and
// port is followed, at most five times.
Opened open(const Curl& curl, Pool& pool, const Options& options, const Request& request, Reader& reader);

// The adapter's error for a failed libcurl call: a connection error for what the network did, a general
// error for the rest. `detail` is curl's error buffer (may be empty).
Error failed(const Curl& curl, CURLcode code, std::string_view detail);

}  // namespace ostrel_agent::http
