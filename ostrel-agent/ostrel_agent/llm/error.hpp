// The language-model client's report of a failed request: whether the endpoint answered, with what status,
// body and error code, the client's own text, and the wait the endpoint asked for before a retry.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ostrel_agent/http/message.hpp"

namespace ostrel_agent::llm {

// How long a streamed reply may send no event before it counts as gone.
inline constexpr std::chrono::seconds kIdleLimit{300};

struct Failed {
    enum class Kind {
        Http,      // no response: the connection could not be made or was lost, or the request not made
        Timeout,   // a streamed reply sent no event for too long
        Response,  // the endpoint answered with a status outside 200 to 299
        Reply,     // the reply could not be read (a broken stream, an event too long, no JSON where needed)
        Refused,   // the client would not send the request as asked (see `text`)
    };
    Kind kind = Kind::Reply;
    std::string text;                 // the client's own text
    std::optional<int> status;        // Response
    std::string body;                 // Response: the body as text
    std::optional<std::string> code;  // Response: the body's `error.code`, else its `error.type`
    // Response: the wait asked for by `retry-after-ms` or `retry-after` (seconds or an HTTP date).
    std::optional<std::chrono::milliseconds> retry_after;
    bool connection = false;  // Http: the network failed (not the request as made)

    [[nodiscard]] bool responded() const { return kind == Kind::Response; }
};

// The report of an HTTP adapter's error. `now` is the wall time an HTTP date in `retry-after` is measured
// from. The text of a failure with no response begins "HttpError: ".
Failed failed_request(const http::Error& error, std::chrono::system_clock::time_point now);

// The report of a streamed reply silent for `idle`: "TimeoutError: the streamed reply sent no event for Ns".
Failed silent(std::chrono::seconds idle);

// A reply that could not be read, with why.
Failed unreadable(std::string why);

// The wait a response's head asks for: `retry-after-ms` (milliseconds), else `retry-after` in whole
// seconds or as an HTTP date after `now` (a date already past asks for no wait); none when neither reads.
std::optional<std::chrono::milliseconds> requested_wait(const http::Head& head,
                                                        std::chrono::system_clock::time_point now);

}  // namespace ostrel_agent::llm
