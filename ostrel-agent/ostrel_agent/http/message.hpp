// What the language-model client hands to the HTTP adapter and gets back: a request, a response head, a
// body read whole or streamed in chunks, and the three kinds of failure. Plain records; no header value is
// ever put into an error's text.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_agent/http/channel.hpp"

namespace ostrel_agent::http {

// A streamed body arrives in pieces of at most this many bytes; a body read whole holds at most
// `kWholeLimit`.
inline constexpr std::size_t kChunkLimit = 16384;
inline constexpr std::size_t kWholeLimit = std::size_t{16} << 20;

struct Header {
    std::string name;
    std::string value;
    friend bool operator==(const Header&, const Header&) = default;
};

// Whether two header names are the same (letters in either case).
bool same_name(std::string_view a, std::string_view b);

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body;  // sent whatever the method, also when empty
};

// A multipart request: never sent.
struct MultipartRequest {
    std::string url;
    std::vector<Header> headers;
};

struct Head {
    int status = 0;
    std::vector<Header> headers;  // as received, in their order
    // The value of the first header named `name` (letters in either case); none when there is none.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

enum class ErrorKind {
    Connection,  // the endpoint could not be reached or the exchange broke off
    General,     // the request could not be made as asked (address, protocol, TLS, proxy, limits)
    Status,      // the endpoint answered with a status outside 200 to 299
};

struct Error {
    ErrorKind kind = ErrorKind::General;
    // Connection and general errors: what went wrong. Status errors: the response body as text (invalid
    // UTF-8 replaced; empty when it could not be read or was longer than `kWholeLimit`).
    std::string text;
    std::optional<Head> head;  // status errors only
    [[nodiscard]] int status() const { return head ? head->status : 0; }
};

// The connection error of a request thread that ended without handing over an outcome.
Error gone();

// A response with its whole body.
struct Whole {
    Head head;
    std::string body;
};

// One item of a streamed body: a chunk of at most `kChunkLimit` bytes, or the connection error that ended
// the body (then the last item).
using BodyItem = std::expected<std::string, Error>;

// A response whose body arrives as it is read. Dropping it (or closing `body`) stops the request thread at
// its next chunk, or within a second when the endpoint sends nothing.
struct Streamed {
    Head head;
    Receiver<BodyItem> body;  // ends when the body ends
};

}  // namespace ostrel_agent::http
