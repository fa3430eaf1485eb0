// The agent end to end: the fake model server program answering the chat from a plan of replies and what
// its log says, the program's settings that point the agent at it, the program started on a vault, the
// chat page's keys that send a message and answer the question a tool call puts, and the settings rows
// typed into.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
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

// A folder of its own for a server's plan and log, made where missing.
std::filesystem::path folder(const std::filesystem::path& path);
// The address of the server's OpenAI-style endpoint, as the settings give it.
std::string base_of(const ModelServer& server);
// The newest user message of each request the server got, as its JSON text (empty for a request without
// one), in order.
std::vector<std::string> said(const ModelServer& server);
// Anthropic's streamed reply of one text block.
json anthropic_text(const char* text);

// settings.json of the vault's home folder, holding `settings`.
void write_settings(const e2e::TempVault& v, const json& settings);

// The program on the vault, on a terminal of `cols` × `rows`, once its file list shows "alpha"; `bus`: it
// reaches the test's own D-Bus session (the private password store of the keyring tests).
std::unique_ptr<e2e::PtyApp> started(const e2e::TempVault& v, std::uint16_t cols, std::uint16_t rows,
                                     bool bus = false);
// The chat page shown.
void to_chat(e2e::PtyApp& app);
// The program started as above, with the chat page shown.
std::unique_ptr<e2e::PtyApp> chat_open(const e2e::TempVault& v, std::uint16_t cols = 140,
                                       std::uint16_t rows = 30);
// Opens the message prompt, types `text` and sends it with Enter: the prompt closes.
void say(e2e::PtyApp& app, std::string_view text);

// The settings picker on the row found by typing `typed`.
void setting(e2e::PtyApp& app, std::string_view typed, std::string_view row);
// The settings picker (and a prompt over it) closed.
void close_settings(e2e::PtyApp& app);
// The row's prompt set to `text` (its text so far deleted first), and the settings closed again.
void set_field(e2e::PtyApp& app, std::string_view typed, std::string_view row, std::string_view text);

}  // namespace model_chat
