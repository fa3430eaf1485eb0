// The current chat as the agent keeps it: the transcript the panel shows, the conversation the model sees,
// where each turn began, and the phase. The agent changes it on the main thread only; every change the panel
// shows raises `changes`, which views compare to know when to draw again.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ostrel_agent/llm/message.hpp"
#include "ostrel_agent/store/item.hpp"
#include "ostrel_agent/store/saved.hpp"
#include "ostrel_agent/turn/usage.hpp"
#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_agent {

// Where the session stands: no turn, a turn or summary at work (or a message waiting for one), stopped by the
// user, or failed with the text shown.
struct Phase {
    enum class Is : std::uint8_t { Idle, Working, Stopped, Failed };
    Is is = Is::Idle;
    std::string text;  // Failed: why
    friend bool operator==(const Phase&, const Phase&) = default;
};

// Where a turn began: the position of its `User` item, and the length of the history before its message.
struct Mark {
    std::size_t item = 0;
    std::size_t history = 0;
    friend bool operator==(const Mark&, const Mark&) = default;
};

// The round whose tool calls are being answered: the model's reply (its reasoning, text and calls), the
// calls, and the answers given so far in the calls' order. The history takes the round at its end; a turn
// that ends before (stopped, failed, or kept on disk meanwhile) takes it whole, every call left without an
// answer answered as not done.
struct OpenRound {
    llm::Message reply;
    std::vector<llm::ToolCall> calls;
    std::vector<llm::ToolResult> results;
};

// The stamp a session's file had when this application last read or wrote it.
using Stamp = store::Stamp;

struct Session {
    std::string id;  // empty until the first message is sent
    std::string title;
    std::vector<Item> items;
    std::vector<std::string> queued;    // typed while busy, trimmed, oldest first
    std::vector<llm::Message> history;  // what the model sees, the system prompt left out
    std::vector<Mark> marks;            // one per turn
    std::string partial;                // answer text of the running round
    std::optional<OpenRound> open;      // the running round, once it calls tools
    // The newest tool call is being carried out in the vault (an edit written, a Python run, a git change):
    // until its answer, a turn that ends and a file kept meanwhile say its changes may have been made.
    bool carrying = false;
    std::optional<ostrel_core::agent::Asking> asking;            // the question about a tool call
    std::optional<ostrel_core::agent::ScriptQuestion> question;  // of the agent's Python run
    std::optional<std::string> status;               // a passing line, as the endpoint's request to wait
    std::optional<ostrel_core::paths::Path> folder;  // the vault's, taken at each message
    std::optional<std::string> summary;              // stands for the older part of the conversation
    Phase phase;
    std::uint64_t changes = 0;
    std::uint64_t context = 0;   // estimated tokens the conversation fills
    std::size_t summarised = 0;  // the first item the summary does not cover
    turn::Usage usage;           // of the last round
    std::optional<Stamp> stamp;  // none for a session never written

    // Streamed text of the model: added to the last item when it is of the same kind (answer or thinking),
    // else a new item. Clears the status.
    void grow(std::string_view text, bool thinking);
    // The endpoint asked to wait this long before the request is sent again: the status says so, in whole
    // seconds and at least 1.
    void busy(std::chrono::milliseconds wait);
    // A round ended: the context from its usage (its count and the user-role messages, which the next
    // request adds; without a count, the old context and all the messages), the messages into the history.
    void take_round(const turn::Usage& round, std::vector<llm::Message> messages);
    // The answer to the open round's next call, kept for the history; nothing without an open round.
    void answered(std::string text, bool error);
    // The session's part of ending a turn: the open round whole, or else a partial answer that is not
    // blank (marked as cut off), into the history; every unanswered tool use "Not done: the turn ended
    // first." (the one being carried out: that it may have been done); nothing asked, no status, and the
    // phase.
    void end(Phase next);
};

// What ending a turn leaves of a conversation, so that the history tells the model what the items show: a
// round that called tools as the model's reply and an answer for each call (those not answered "Not done:
// the turn ended first."), or else a partial answer that is not blank as the model's last message, with a
// line saying it was cut off there (the same whether the turn failed, was stopped, or the session was kept
// while the answer streamed); every unanswered tool use "Not done: the turn ended first.". When `carrying`,
// the call being carried out (the first unanswered one) is answered instead that it may have been done:
// the vault may hold its changes, and neither the chat nor the model may take it for not done.
void settle(std::vector<Item>& items, std::vector<llm::Message>& history, std::string_view partial,
            const std::optional<OpenRound>& open, bool carrying);

// What the model is told of an answer cut off before it was complete, after its text.
inline constexpr std::string_view kCutOff = "[This answer was cut off here, before it was complete.]";

// The title a session takes from its first message: the typed text's first line (without a carriage
// return before its line feed), cut to 59 characters and "…" when it has more than 60.
std::string title_of(std::string_view typed);

// The estimated tokens of a list of messages: those of its compact JSON text; 0 for none.
std::uint64_t estimate(const std::vector<llm::Message>& messages);

}  // namespace ostrel_agent
