// The language-model client for OpenAI-compatible endpoints: streamed chat completions
// (POST {base}/chat/completions) and the model listing (GET {base}/models), over the agent's HTTP adapter.
// The pieces that need no network (the request's body, the reading of the stream's events, the listing's
// reading) are open to tests on their own.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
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
};

struct Usage {
    std::optional<std::uint64_t> input;
    std::optional<std::uint64_t> output;
    std::optional<std::uint64_t> total;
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
    std::vector<ToolCall> calls;  // in the order of their index
    Usage usage;
    std::string stop;  // "stop", "length", "tool_use", or the endpoint's own reason
};

// The body of a chat completion request for `model`.
Json chat_body(const CompletionRequest& request, const std::string& model, bool with_usage_option);

// Reads the events of a chat completion stream one by one into fragments, tool calls gathered by their
// index, the stop reason and the usage.
class ChatReader {
  public:
    explicit ChatReader(std::string model) : model_(std::move(model)) {}
    // The fragments an event gives (none for most); a failure for an event that is no JSON or carries an
    // error.
    std::expected<std::vector<Fragment>, Failed> read(const SseEvent& event);
    // Whether the stream said it is done (`[DONE]`, or a finish reason given).
    [[nodiscard]] bool complete() const { return done_ || !finish_reason_.empty(); }
    // The reply, when the stream ended complete; a failure otherwise.
    std::expected<Finished, Failed> finish() const;

  private:
    struct Gathered {
        std::string id;
        std::string name;
        std::string arguments;
    };
    std::string model_;
    std::string text_;
    std::string reasoning_;
    std::map<std::int64_t, Gathered> calls_;
    std::string finish_reason_;
    Usage usage_;
    std::optional<std::string> response_id_;
    std::optional<std::string> response_model_;
    bool done_ = false;
};

struct ListedModel {
    std::string id;
    std::optional<std::uint64_t> context;  // from context_window, context_length or max_context_length
    friend bool operator==(const ListedModel&, const ListedModel&) = default;
};

// The models of a listing's body; a failure when it has no `data` list.
std::expected<std::vector<ListedModel>, Failed> listed_models(const std::string& body);

class OpenAiClient {
  public:
    // `base_url` usually ends in "/v1"; one "/" at its end is ignored. An empty key sends no authorization.
    OpenAiClient(std::string base_url, std::string key, http::HttpAdapter adapter,
                 const Ticker& ticker = system_ticker());

    // A streamed reply under way.
    class Stream {
      public:
        // The next fragment; none once the stream ended (then `finish`); a failure ends the stream.
        std::optional<std::expected<Fragment, Failed>> next();
        // The reply after the stream ended; a failure when it ended incomplete or failed.
        std::expected<Finished, Failed> finish();

      private:
        friend class OpenAiClient;
        Stream(http::Streamed streamed, std::string model, const Ticker& ticker);
        http::Streamed streamed_;
        SseReader sse_;
        ChatReader chat_;
        const Ticker* ticker_;
        Ticker::Instant last_;  // when the endpoint last sent something
        std::vector<Fragment> ready_;
        std::size_t taken_ = 0;
        std::optional<Failed> failed_;
        bool ended_ = false;
    };

    // Sends the request and waits for the head of its reply.
    std::expected<Stream, Failed> open(const CompletionRequest& request, const std::string& model);
    std::expected<std::vector<ListedModel>, Failed> models();

  private:
    std::string url(const char* route) const;
    std::vector<http::Header> headers() const;

    std::string base_;
    std::string key_;
    http::HttpAdapter adapter_;
    const Ticker* ticker_;
};

}  // namespace ostrel_agent::llm
