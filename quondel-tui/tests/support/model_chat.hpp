// The agent end to end: the fake model server program answering the chat from a plan of replies, the
// program's settings that point the agent at it, and the chat page's keys that send a message and answer
// the question a tool call puts.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"
#include "support/server_program.hpp"

namespace model_chat {

using nlohmann::json;

// One streamed chunk of an OpenAI-style reply.
std::string chunk(const json& delta, const char* finish = nullptr);
// A reply that calls the tool `name` with `args`.
json call_reply(const char* name, const json& args);
// A reply that answers with text.
json text_reply(const char* text);

// The fake model server as a program of its own, serving `plan` (replies in turn, the last one again)
// until the test ends and closes its input, or for at most `lifetime_s` seconds; `refuse_blank`: a message
// text of only white space is refused with status 400, as Anthropic does.
class ModelServer {
  public:
    ModelServer(const std::filesystem::path& dir, const json& plan, int lifetime_s = 120,
                bool refuse_blank = false);

    unsigned port() const { return static_cast<unsigned>(program_.port()); }
    // Every request the server got so far, its body read as JSON, in order.
    std::vector<json> requests() const;
    // The Authorization headers of the requests so far, in order.
    std::vector<std::string> keys() const;

  private:
    std::filesystem::path log_;
    agent_test::ServerProgram program_;
};

// A reply given instead of `otherwise` when the request holds `text` (a scripted model that answers by
// what it was told).
json if_asked(const char* text, const json& then, json otherwise);

// The program's settings: the agent's endpoint is the fake server.
void set_endpoint(const e2e::TempVault& v, unsigned port);

// The chat page shown, a message sent; the question of the tool call on screen. Skips the test while the
// chat page sends no message.
void ask(e2e::PtyApp& app, std::string_view first_line, std::string_view question);

// The answer picked from the question's answers ("Reject", "Allow", ...).
void answer(e2e::PtyApp& app, std::string_view row);

}  // namespace model_chat
