// The language-model client for the Anthropic messages protocol: streamed messages (POST {base}/v1/messages)
// and the model listing (GET {base}/v1/models, page by page), over the agent's HTTP adapter. It speaks two
// dialects: Anthropic's own API, which takes the request's reasoning effort as a thinking budget, and the
// servers that copy the protocol, which get only what the request's extra members say. Thinking blocks
// keep their signatures (and redacted thinking its data) in the history's `native`, sent back unchanged.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_agent/llm/reply.hpp"

namespace ostrel_agent::llm {

enum class Dialect { Anthropic, Compatible };

// The reply's room without a reasoning effort, and with one (thinking needs room past its budget).
inline constexpr std::uint64_t kMaxTokens = 8192;
inline constexpr std::uint64_t kMaxTokensThinking = 32000;

// The body of a messages request for `model`.
Json messages_body(const CompletionRequest& request, const std::string& model, Dialect dialect);

// Reads the events of a messages stream: content blocks by their index into fragments, thinking with its
// signature, tool calls with their argument text, the stop reason and the usage.
class MessagesReader final : public EventReader {
  public:
    explicit MessagesReader(std::string model) : model_(std::move(model)) {}
    std::expected<std::vector<Fragment>, Failed> read(const SseEvent& event) override;
    [[nodiscard]] std::expected<Finished, Failed> finish() const override;

  private:
    struct Block {
        std::string type;  // "text", "thinking", "redacted_thinking", "tool_use", or another kept aside
        std::string text;  // the text, the thinking, or the tool call's argument text
        std::string signature;
        Json start;  // the block as it started (id, name, data)
    };
    std::string model_;
    std::map<std::int64_t, Block> blocks_;
    std::string stop_;
    std::optional<std::uint64_t> input_;  // with the cache's tokens
    std::optional<std::uint64_t> output_;
    std::optional<std::string> response_id_;
    std::optional<std::string> response_model_;
    bool fragments_ = false;  // a fragment was given
    bool stopped_ = false;    // `message_stop` came
};

// The reply of a request that was not streamed (its whole body); a failure when it has no `content` list.
std::expected<Finished, Failed> whole_message(const std::string& body, const std::string& model);

struct AnthropicModel {
    std::string id;
    std::string name;  // `display_name`, else the id
    friend bool operator==(const AnthropicModel&, const AnthropicModel&) = default;
};

// One page of a listing: its models, and the id to ask the next page after (none on the last page).
struct ModelPage {
    std::vector<AnthropicModel> models;
    std::optional<std::string> after;
};
std::expected<ModelPage, Failed> model_page(const std::string& body);

class AnthropicClient {
  public:
    // `base_url` is the host's root (the client adds "/v1/..."); one "/" at its end is ignored. An empty key
    // sends no `x-api-key`.
    AnthropicClient(Dialect dialect, std::string base_url, std::string key, http::HttpAdapter adapter,
                    const Ticker& ticker = system_ticker());

    using Stream = ReplyStream;
    std::expected<Stream, Failed> open(const CompletionRequest& request, const std::string& model);
    // Sends the request without streaming and reads the whole reply.
    std::expected<Finished, Failed> complete(const CompletionRequest& request, const std::string& model);
    // Every page of the listing, in order.
    std::expected<std::vector<AnthropicModel>, Failed> models();
    [[nodiscard]] Dialect dialect() const { return dialect_; }
    // Every request fails with `why` from now on, before a byte is sent.
    void refuse(Failed why) { refused_ = std::move(why); }

  private:
    std::vector<http::Header> headers() const;

    Dialect dialect_;
    std::string base_;
    std::string key_;
    http::HttpAdapter adapter_;
    const Ticker* ticker_;
    std::optional<Failed> refused_;
};

}  // namespace ostrel_agent::llm
