/*
 * Checks how a failed request is turned into something a caller can act on: how long to wait
 * before asking again, and what kind of failure it was. requested_wait is tested by itself on the
 * headers of a 429 answer, and failed_request on whole errors, whose wait comes from the same kind
 * of header. Both are handed the current time as an argument, so the date cases give the same
 * result whenever the tests run.
 */
#include "ostrel_agent/llm/error.hpp"

#include <date/date.h>
#include <gtest/gtest.h>

namespace error_test {

using namespace std::chrono_literals;
using namespace ostrel_agent;
using llm::Failed;

// 2026-03-01 12:00:00 UTC, the wall time of every case.
const auto kNow = date::sys_days{date::year{2026} / 3 / 1} + 12h;

// The status is the same for all the cases; the headers alone decide the wait.
http::Head head_with(std::vector<http::Header> headers) {
    return http::Head{429, std::move(headers)};
}

TEST(RequestedWait, ReadsMillisecondsSecondsAndDates) {
    struct Case {
        const char* what;
        std::vector<http::Header> headers;
        // Empty means the endpoint asked for nothing usable, which differs from 0ms, a wait that
        // was asked for and is already over.
        std::optional<std::chrono::milliseconds> wait;
    };
    // Dates are measured from noon: 12:00:30 gives 30 seconds, and a date in the past gives 0ms. A
    // negative number is not treated like a past date but ignored. Milliseconds win over seconds
    // wherever the header stands, unless they do not read. 1e300 seconds would overflow a
    // duration, so the wait is capped at a day, 24 * 3600 * 1000 = 86400000ms.
    const Case cases[] = {
        {"none asked", {}, std::nullopt},
        {"seconds", {{"Retry-After", "7"}}, 7000ms},
        {"fractions of a second", {{"retry-after", "1.5"}}, 1500ms},
        {"milliseconds first", {{"Retry-After", "7"}, {"retry-after-ms", "250"}}, 250ms},
        {"milliseconds that do not read fall back",
         {{"retry-after-ms", "soon"}, {"Retry-After", "2"}},
         2000ms},
        {"an HTTP date ahead", {{"Retry-After", "Sun, 01 Mar 2026 12:00:30 GMT"}}, 30000ms},
        {"the obsolete date form", {{"Retry-After", "Sunday, 01-Mar-26 12:01:00 GMT"}}, 60000ms},
        {"the asctime form", {{"Retry-After", "Sun Mar  1 12:00:05 2026"}}, 5000ms},
        {"a date gone by asks no wait", {{"Retry-After", "Sat, 28 Feb 2026 12:00:00 GMT"}}, 0ms},
        {"a negative number", {{"Retry-After", "-3"}}, std::nullopt},
        {"garbage", {{"Retry-After", "tomorrow-ish"}}, std::nullopt},
        {"a huge number is a day", {{"Retry-After", "1e300"}}, std::chrono::milliseconds(24LL * 3600 * 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(llm::requested_wait(head_with(c.headers), kNow), c.wait);
    }
}

// Errors without an answer keep the transport's message behind "HttpError: ". Errors with a status
// get a fixed text naming it, while what the endpoint wrote goes into the body and code.
TEST(FailedRequest, ReportsWhatTheEndpointSaid) {
    http::Head limited{429, {{"Retry-After", "3"}}};
    struct Case {
        const char* what;
        http::Error error;
        Failed::Kind kind;
        std::string text;
        std::optional<int> status;
        std::optional<std::string> code;
        // True when no connection came about. A malformed request also fails without an answer,
        // but must not be mistaken for that.
        bool connection;
    };
    // The code is taken from error.code if present, here "rate_limit_exceeded" and not the type
    // "t", and otherwise from error.type. A number becomes text, 400 giving "400", and does not
    // touch the status, which stays the 429 of the head. A body that is no JSON has no code.
    const Case cases[] = {
        {"no connection",
         {http::ErrorKind::Connection, "Could not connect to server", {}},
         Failed::Kind::Http,
         "HttpError: Could not connect to server",
         {},
         {},
         true},
        {"a request that could not be made",
         {http::ErrorKind::General, "URL using bad/illegal format", {}},
         Failed::Kind::Http,
         "HttpError: URL using bad/illegal format",
         {},
         {},
         false},
        {"an error code",
         {http::ErrorKind::Status, R"({"error":{"message":"m","code":"rate_limit_exceeded","type":"t"}})",
          limited},
         Failed::Kind::Response,
         "the endpoint answered with status 429",
         429,
         "rate_limit_exceeded",
         false},
        {"an error type",
         {http::ErrorKind::Status, R"({"type":"error","error":{"type":"overloaded_error"}})", limited},
         Failed::Kind::Response,
         "the endpoint answered with status 429",
         429,
         "overloaded_error",
         false},
        {"a number code",
         {http::ErrorKind::Status, R"({"error":{"code":400}})", limited},
         Failed::Kind::Response,
         "the endpoint answered with status 429",
         429,
         "400",
         false},
        {"no JSON",
         {http::ErrorKind::Status, "<html>busy</html>", limited},
         Failed::Kind::Response,
         "the endpoint answered with status 429",
         429,
         std::nullopt,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Failed f = llm::failed_request(c.error, kNow);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.text, c.text);
        EXPECT_EQ(f.status, c.status);
        EXPECT_EQ(f.code, c.code);
        EXPECT_EQ(f.connection, c.connection);
        // The first two cases got no answer, so there is no body or wait to compare. For the
        // others "Retry-After: 3" becomes 3000ms.
        if (f.responded()) {
            EXPECT_EQ(f.body, c.error.text);
            EXPECT_EQ(f.retry_after, 3000ms);
        }
    }
    // The text is built from the limit passed in, so this also pins kIdleLimit at 300 seconds.
    EXPECT_EQ(llm::silent(llm::kIdleLimit).text, "TimeoutError: the streamed reply sent no event for 300s");
    EXPECT_EQ(llm::silent(llm::kIdleLimit).kind, Failed::Kind::Timeout);
}

}  // namespace error_test
