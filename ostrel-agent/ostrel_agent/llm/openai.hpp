// The language-model client for OpenAI-compatible endpoints: chat completions, streamed or whole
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

#include "ostrel_agent/llm/reply.hpp"

namespace ostrel_agent::llm {

// The body of a chat completion request for `model`.
Json chat_body(const CompletionRequest& request, const std::string& model, bool with_usage_option);

// Reads the events of a chat completion stream one by one into fragments, tool calls gathered by their
// index, the stop reason and the usage.
class ChatReader final : public EventReader {
  public:
    explicit ChatReader(std::string model) : model_(std::move(model)) {}
    // The fragments an event gives (none for most); a failure for an event that is no JSON or carries an
    // error.
    std::expected<std::vector<Fragment>, Failed> read(const SseEvent& event) override;
    // Whether the stream said it is done (`[DONE]`, or a finish reason given).
    [[nodiscard]] bool complete() const { return done_ || !finish_reason_.empty(); }
    // The reply, when the stream ended complete; a failure otherwise.
    std::expected<Finished, Failed> finish() const override;

  private:
    // An event read whole as JSON: one with an error or tool calls.
    std::expected<std::vector<Fragment>, Failed> read_json(const Json& json);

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

// The reply of a request that was not streamed (its whole body); a failure when it has no choice with a
// message.
std::expected<Finished, Failed> whole_chat(const std::string& body, const std::string& model);

// The models of a listing's body; a failure when it has no `data` list.
std::expected<std::vector<ListedModel>, Failed> listed_models(const std::string& body);

class OpenAiClient {
  public:
    // `base_url` usually ends in "/v1"; one "/" at its end is ignored. An empty key sends no authorization.
    OpenAiClient(std::string base_url, std::string key, http::HttpAdapter adapter,
                 const Ticker& ticker = system_ticker());

    using Stream = ReplyStream;

    // Sends the request and waits for the head of its reply.
    std::expected<Stream, Failed> open(const CompletionRequest& request, const std::string& model);
    // Sends the request without streaming and reads the whole reply.
    std::expected<Finished, Failed> complete(const CompletionRequest& request, const std::string& model);
    std::expected<std::vector<ListedModel>, Failed> models();

    // Every request fails with `why` from now on, before a byte is sent.
    void refuse(Failed why) { refused_ = std::move(why); }

  private:
    std::string url(const char* route) const;
    std::vector<http::Header> headers() const;

    std::string base_;
    std::string key_;
    http::HttpAdapter adapter_;
    const Ticker* ticker_;
    std::optional<Failed> refused_;
};

}  // namespace ostrel_agent::llm
