/*
 * Turns what went wrong with a request into a `Failed` that the callers can act on.
 * `failed_request` sorts an HTTP error into a transport failure or an answered status, and for the
 * latter reads the error code from the body and the wait from the headers; `silent` and
 * `unreadable` build the failures for a stalled stream and a reply that cannot be used.
 */
#include "ostrel_agent/llm/error.hpp"

#include <date/date.h>

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

namespace ostrel_agent::llm {

namespace {

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::optional<double> number_of(std::string_view s) {
    s = trim_blanks(s);
    if (s.empty()) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be one finite number of zero or more: "1.5" passes, while "12s", "-1"
    // and "inf" do not.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

// An HTTP date in any of its three forms (IMF-fixdate, the obsolete RFC 850 and asctime forms).
std::optional<std::chrono::system_clock::time_point> http_date(std::string_view text) {
    for (const char* form :
         {"%a, %d %b %Y %H:%M:%S GMT", "%A, %d-%b-%y %H:%M:%S GMT", "%a %b %e %H:%M:%S %Y"}) {
        // Each form gets a fresh stream, because a failed parse leaves the old one partly read and
        // in a failed state.
        std::istringstream in{std::string(trim_blanks(text))};
        date::sys_seconds when;
        in >> date::parse(form, when);
        // Text left over after the date makes the form fail.
        if (!in.fail() && in.peek() == std::char_traits<char>::eof()) return when;
    }
    return std::nullopt;
}

std::optional<std::string> code_of(const std::string& body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (!json.is_object()) return std::nullopt;
    auto error = json.find("error");
    if (error == json.end() || !error->is_object()) return std::nullopt;
    // `code` is preferred to `type`. An integer is given as text, 429 as "429"; a value of another
    // kind, such as null, moves on to the next key.
    for (const char* key : {"code", "type"}) {
        auto it = error->find(key);
        if (it == error->end()) continue;
        if (it->is_string()) return it->get<std::string>();
        if (it->is_number_integer()) return it->dump();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::chrono::milliseconds> requested_wait(const http::Head& head,
                                                        std::chrono::system_clock::time_point now) {
    // A wait longer than a day is no wait anyone means; it is read as that day, not as an overflow.
    constexpr double kLongest = 24.0 * 3600 * 1000;
    // The millisecond header wins as the finer one; if it cannot be read, `retry-after` is still
    // tried.
    if (auto ms = head.header("retry-after-ms")) {
        if (auto value = number_of(*ms))
            return std::chrono::milliseconds(std::llround(std::min(*value, kLongest)));
    }
    auto after = head.header("retry-after");
    if (!after) return std::nullopt;
    if (auto seconds = number_of(*after)) {
        // Capped before rounding, as `llround` cannot represent a huge value. "1.5" gives 1500 ms.
        return std::chrono::milliseconds(std::llround(std::min(*seconds * 1000, kLongest)));
    }
    if (auto when = http_date(*after)) {
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*when - now);
        // A date already past gives a wait of zero, not a negative one.
        return std::clamp(wait, std::chrono::milliseconds(0),
                          std::chrono::milliseconds(std::llround(kLongest)));
    }
    return std::nullopt;
}

Failed failed_request(const http::Error& error, std::chrono::system_clock::time_point now) {
    Failed f;
    // A status error without its head has no status or headers to read, so it is reported as a
    // transport failure.
    if (error.kind != http::ErrorKind::Status || !error.head) {
        f.kind = Failed::Kind::Http;
        f.connection = error.kind == http::ErrorKind::Connection;
        f.text = "HttpError: " + error.text;
        return f;
    }
    f.kind = Failed::Kind::Response;
    f.status = error.head->status;
    f.body = error.text;
    f.code = code_of(error.text);
    f.retry_after = requested_wait(*error.head, now);
    f.text = "the endpoint answered with status " + std::to_string(error.head->status);
    return f;
}

Failed silent(std::chrono::seconds idle) {
    Failed f;
    f.kind = Failed::Kind::Timeout;
    f.text = "TimeoutError: the streamed reply sent no event for " + std::to_string(idle.count()) + "s";
    return f;
}

Failed unreadable(std::string why) {
    Failed f;
    f.kind = Failed::Kind::Reply;
    f.text = std::move(why);
    return f;
}

}  // namespace ostrel_agent::llm
