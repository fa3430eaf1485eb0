// The conversation as the language-model client keeps it: messages tagged by `role`, their parts tagged by
// `type`, held as ordered JSON so that a history read from a session file is written back byte for byte,
// parts, keys and provider data this client does not know included (the window edition writes the same
// files). The agent itself makes system text, user text, tool results and the model's replies (reasoning,
// text and tool calls).
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_agent::llm {

using Json = nlohmann::ordered_json;

// A tool call of the model. `arguments` is always a JSON object; when the model's argument text was no
// JSON object, it is empty and `invalid_arguments` holds that text.
struct ToolCall {
    std::string id;
    std::string name;
    Json arguments = Json::object();
    std::optional<std::string> invalid_arguments;
    friend bool operator==(const ToolCall&, const ToolCall&) = default;
};

// The answer to one tool call.
struct ToolResult {
    std::string call;  // the call's id
    std::string name;  // the tool's name
    std::string text;
    bool is_error = false;
};

// Where an assistant message came from; unknown members are left out.
struct Origin {
    std::string api;       // "openai-completions", "anthropic-messages"
    std::string provider;  // "openai", "anthropic"
    std::string model;     // the model asked for
    std::optional<std::string> response_model;
    std::optional<std::string> response_id;
};

class Message {
  public:
    static Message system(std::string text);
    static Message user_text(std::string text);
    // One user message carrying the results of a round's tool calls, in their order.
    static Message tool_results(const std::vector<ToolResult>& results);
    // The model's reply: its reasoning (when any), its text (when any) and its tool calls, in that order.
    static Message assistant(const std::string& reasoning, const std::string& text,
                             const std::vector<ToolCall>& calls, const std::optional<Origin>& origin,
                             const std::optional<std::string>& stop);

    // A message read from JSON; the reason when it is no message: no object, no text `role`, a `content` of
    // the wrong form for its role, or a part that is no object with a text `type`.
    static std::expected<Message, std::string> from_json(Json value);

    [[nodiscard]] std::string role() const;
    // The parts of a user or assistant message (empty for another role).
    [[nodiscard]] const Json& parts() const;
    // The text of a system message; the joined `text` parts of another.
    [[nodiscard]] std::string text() const;
    // The tool calls of an assistant message, in order.
    [[nodiscard]] std::vector<ToolCall> tool_calls() const;
    [[nodiscard]] const Json& json() const { return value_; }

  private:
    explicit Message(Json value) : value_(std::move(value)) {}
    Json value_;
};

// A history: a JSON array of messages. Read, the reason it is none (with the message's place); written,
// compact, in the form read.
std::expected<std::vector<Message>, std::string> read_history(std::string_view text);
std::string write_history(const std::vector<Message>& history);

// A tool call's argument text read as the call's arguments (see `ToolCall`).
ToolCall tool_call(std::string id, std::string name, std::string_view argument_text);

}  // namespace ostrel_agent::llm
