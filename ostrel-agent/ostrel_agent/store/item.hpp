// One entry of the chat transcript as the agent panel shows it, and a tool call of the model within it: what
// the agent keeps of a chat besides the conversation the model sees. Session files hold them (saved.hpp).
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ostrel_agent/llm/message.hpp"

namespace ostrel_agent {

// What the model is told, and the chat shows translated, of a tool call whose changes may have been made.
inline constexpr std::string_view kMayBeDone =
    "Not known whether this was done: it was still being carried out when the turn or the app ended, so its "
    "changes may have been made. Look at the files before you go on.";
// The refusal a "no" sends the model, word for word.
inline constexpr std::string_view kRefused =
    "The user did not allow this change. Do not try it again in another way: go on without it, or ask the "
    "user what they want instead.";

// Whether the tool of that name changes the vault or the repository when carried out.
bool changes_things(std::string_view tool);

// How a tool call ended, as the model was told: done (answered with a result, or carried out), refused by
// the user, not done (answered with an error before anything was changed: a wrong call, or the turn ended
// first), or not known (it was being carried out when the turn or the app ended, or it failed part way).
enum class Outcome : std::uint8_t { Done, Refused, NotDone, NotKnown };

// A tool call of the model: its name and arguments as the model gave them, and the answer that went back.
struct ToolUse {
    std::string name;
    llm::Json args = llm::Json::object();
    // None while the tool has not answered; else the answer text, or the text of a failure or refusal.
    std::optional<std::expected<std::string, std::string>> result;
    Outcome outcome = Outcome::Done;  // once answered
    // Its carrying out in the vault began (an edit written, a Python run or a git change started): what it
    // changed stays, whatever later becomes of the conversation.
    bool carried = false;
    friend bool operator==(const ToolUse&, const ToolUse&) = default;

    // A change that was carried out or may have been: the conversation must go on telling it.
    bool left_changes() const {
        return result && carried && (outcome == Outcome::Done || outcome == Outcome::NotKnown);
    }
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
