// What both dialects of the language-model client share: the completion request, the reply's pieces as
// they stream in and once complete, the reader of a dialect's events, and the streamed reply that feeds
// the adapter's bytes through the event reader to the dialect's reader under the idle limit.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_agent/http/adapter.hpp"
#include "ostrel_agent/llm/error.hpp"
#include "ostrel_agent/llm/message.hpp"
#include "ostrel_agent/llm/sse.hpp"
#include "ostrel_agent/llm/ticker.hpp"

namespace ostrel_agent::llm {

struct ToolSpec {
    std::string name;
    std::string description;
    Json parameters = Json::object();  // a JSON schema
};

struct CompletionRequest {
    std::string system;
    std::vector<Message> messages;
    std::vector<ToolSpec> tools;
    Json extra = Json::object();  // members merged into the request's body (reasoning_effort and the like)
    // The request's own reasoning effort ("low", "medium", "high", "xhigh"), written in each dialect's form.
    std::optional<std::string> effort;
};

struct Usage {
    std::optional<std::uint64_t> input;
    std::optional<std::uint64_t> output;
    std::optional<std::uint64_t> total;  // the context the request and its reply fill
    friend bool operator==(const Usage&, const Usage&) = default;
};

// A piece of the reply as it streams in.
struct Fragment {
    enum class Kind { Text, Reasoning };
    Kind kind = Kind::Text;
    std::string text;
    friend bool operator==(const Fragment&, const Fragment&) = default;
};

// The reply once complete.
struct Finished {
    Message message;              // the assistant message, for the history
    std::vector<ToolCall> calls;  // in the order the model gave them
    Usage usage;
    std::string stop;  // "stop", "length", "tool_use", or the endpoint's own reason
};

// A dialect's reading of a stream's events.
class EventReader {
  public:
    virtual ~EventReader() = default;
    // The fragments an event gives (none for most); a failure ends the stream.
    virtual std::expected<std::vector<Fragment>, Failed> read(const SseEvent& event) = 0;
    // The reply, when the stream ended complete; a failure otherwise.
    [[nodiscard]] virtual std::expected<Finished, Failed> finish() const = 0;
};

// A streamed reply under way.
class ReplyStream {
  public:
    ReplyStream(http::Streamed streamed, std::unique_ptr<EventReader> reader, const Ticker& ticker);
    // The next fragment; none once the stream ended (then `finish`); a failure ends the stream.
    std::optional<std::expected<Fragment, Failed>> next();
    // The reply after the stream ended; a failure when it ended incomplete or failed.
    std::expected<Finished, Failed> finish();

  private:
    http::Streamed streamed_;
    SseReader sse_;
    std::unique_ptr<EventReader> reader_;
    const Ticker* ticker_;
    Ticker::Instant last_;  // when the endpoint last sent something
    std::vector<Fragment> ready_;
    std::size_t taken_ = 0;
    std::optional<Failed> failed_;
    bool ended_ = false;
};

// Sends a streamed request and waits for the head of its reply: a reply that sends nothing for the idle
// limit is gone, as a silent body is.
std::expected<http::Streamed, Failed> open_streamed(http::HttpAdapter& adapter, http::Request request,
                                                    const Ticker& ticker);

// Sends a request and reads its whole reply.
std::expected<http::Whole, Failed> fetch(http::HttpAdapter& adapter, http::Request request);

// Text from outside (a file read by a tool, the user's input) may hold bytes that are no UTF-8: they are
// sent as U+FFFD rather than failing the request.
std::string dump_text(const Json& value);
// A member's text; empty when it is missing or no text (a value of the wrong type is no reason to fail).
std::string text_at(const Json& object, const char* key);
// A member's count; none when it is missing, negative or no whole number.
std::optional<std::uint64_t> count_of(const Json& object, const char* key);
// The joined `text` parts of a list of parts.
std::string joined_text(const Json& parts);
// Whether a text is worth a text block of its own: not empty and not only white space, which the endpoints
// refuse (Anthropic answers 400), so that a reply without words is kept as an empty turn, never sent back.
bool worth_sending(std::string_view text);

}  // namespace ostrel_agent::llm
