// One entry of the chat transcript as the agent panel shows it, and a tool call of the model within it: what
// the agent keeps of a chat besides the conversation the model sees. Session files hold them (saved.hpp).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "ostrel_agent/llm/message.hpp"

namespace ostrel_agent {

// A tool call of the model: its name and arguments as the model gave them, and the answer that went back.
struct ToolUse {
    std::string name;
    llm::Json args = llm::Json::object();
    // None while the tool has not answered; else the answer text, or the text of a failure or refusal.
    std::optional<std::expected<std::string, std::string>> result;
    friend bool operator==(const ToolUse&, const ToolUse&) = default;
};

namespace item {
struct User {  // a message the user sent
    std::string text;
    friend bool operator==(const User&, const User&) = default;
};
struct Thinking {  // the model's reasoning
    std::string text;
    friend bool operator==(const Thinking&, const Thinking&) = default;
};
struct Text {  // the model's answer
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
};
struct Note {  // a line of the application's own, never sent to the model
    std::string text;
    friend bool operator==(const Note&, const Note&) = default;
};
}  // namespace item

using Item = std::variant<item::User, item::Thinking, item::Text, ToolUse, item::Note>;

}  // namespace ostrel_agent
