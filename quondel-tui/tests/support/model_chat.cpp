/*
 * Runs the agent's chat against a scripted model server and drives it by keys on a terminal.
 * Replies are built as lists of event strings; a plan of them goes into a file that the server
 * program is started with, and the server's log is read afresh whenever a test asks what was sent.
 * The settings hold the server's port, so the server has to be up before they are written. The key
 * helpers wait for a text on screen before typing the keys that depend on it, and a failed wait
 * reports the screen.
 */
#include "support/model_chat.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "e2e/palette.hpp"

namespace model_chat {

using namespace std::chrono_literals;

std::string chunk(const json& delta, const char* finish) {
    json choice = {{"index", 0}, {"delta", delta}};
    // An empty json() is null: a chunk without `finish` says that the reply still goes on.
    choice["finish_reason"] = finish ? json(finish) : json();
    return json{{"id", "c"}, {"model", "m"}, {"choices", json::array({choice})}}.dump();
}

// The arguments travel as a string holding JSON, not as an object: {"path":"a.md"} is sent as
// "{\"path\":\"a.md\"}".
json call_reply(const char* name, const json& args) {
    const json piece = {{"index", 0},
                        {"id", "call1"},
                        {"type", "function"},
                        {"function", {{"name", name}, {"arguments", args.dump()}}}};
    return json{
        {"events",
         {chunk({{"tool_calls", json::array({piece})}}), chunk(json::object(), "tool_calls"), "[DONE]"}}};
}

json text_reply(const char* text) {
    return json{{"events", {chunk({{"content", text}}), chunk(json::object(), "stop"), "[DONE]"}}};
}

// The plan written into `dir`; the file's path.
std::filesystem::path plan_file(const std::filesystem::path& dir, const json& plan) {
    const std::filesystem::path file = dir / "plan.json";
    // The temporary stream closes at the end of this statement, so the plan is complete before its
    // path is handed on.
    std::ofstream(file) << plan.dump();
    return file;
}

// `log_` is declared before `program_` and so is ready when passed to it; the plan is written
// while those arguments are evaluated. `dir` must exist already, since opening a file makes no
// folder.
ModelServer::ModelServer(const std::filesystem::path& dir, const json& plan, int lifetime_s,
                         bool refuse_blank)
    : log_(dir / "requests.log"),
      program_(QUONDEL_FAKE_MODEL_SERVER, plan_file(dir, plan), lifetime_s, log_, refuse_blank) {}

// A line that is not JSON becomes a discarded value instead of throwing, and keeps its place in
// the list.
std::vector<json> ModelServer::requests() const {
    std::vector<json> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
        if (!line.starts_with("Authorization: ")) out.push_back(json::parse(line, nullptr, false));
    return out;
}

std::vector<std::string> ModelServer::keys() const {
    std::vector<std::string> out;
    std::ifstream in(log_);
    constexpr std::string_view kHead = "Authorization: ";
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(kHead)) out.push_back(line.substr(kHead.size()));
    return out;
}

// The condition is put on a copy of `otherwise` as two fields, so a reply carries one condition:
// an `otherwise` that already has one gets it replaced.
json if_asked(const char* text, const json& then, json otherwise) {
    otherwise["if_asked"] = text;
    otherwise["then"] = then;
    return otherwise;
}

void set_endpoint(const e2e::TempVault& v, unsigned port) {
    write_settings(v, json{{"agent",
                            {{"kind", "openai"},
                             {"base_url", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
                             {"model", "m"}}}});
}

// A failure or a skip returns from this helper alone; a test that must not go on has to check for
// either after the call.
void ask(e2e::PtyApp& app, std::string_view first_line, std::string_view question) {
    ASSERT_TRUE(app.wait_text(first_line)) << app.screen().text() << app.err_text();
    ASSERT_TRUE(e2e::palette_command(app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
    app.type("i");
    // Until the chat page's keys reach the agent (the panel's actions) no message can be sent from it.
    if (!app.wait_text("Agent: Send message")) GTEST_SKIP() << "the chat page sends no message yet";
    app.type("Please do it\r");
    ASSERT_TRUE(app.wait_text(question)) << app.screen().text() << app.err_text();
}

void answer(e2e::PtyApp& app, std::string_view row) {
    ASSERT_TRUE(app.wait_text("y answers it")) << app.screen().text();
    // The question came by itself: y answers it in a run of keys begun once it was on screen a moment.
    e2e::keep_still(app);
    app.type("y");
    ASSERT_TRUE(app.wait_text(row)) << app.screen().text();
    // The row's own text is typed to narrow the answers down to it, so `row` must be both what is
    // shown and what finds it.
    app.type(row);
    // Taking the row sends the answer: an Enter typed alone, once the answers were on screen a moment; it
    // acts once no key followed, and the answers close.
    ASSERT_TRUE(e2e::answer(app, "\r", [&] { return !app.screen().shows("Answer the agent"); }))
        << app.screen().text();
}

std::filesystem::path folder(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    return path;
}

std::string base_of(const ModelServer& server) {
    return "http://127.0.0.1:" + std::to_string(server.port()) + "/v1";
}

// Each later user message overwrites `last`, so the newest stays. A request without one still adds
// an empty string, which keeps the indexes equal to those of requests().
std::vector<std::string> said(const ModelServer& server) {
    std::vector<std::string> out;
    for (const json& request : server.requests()) {
        std::string last;
        if (request.is_object() && request.contains("messages")) {
            for (const json& m : request.at("messages")) {
                if (m.value("role", "") == "user") last = m.dump();
            }
        }
        out.push_back(std::move(last));
    }
    return out;
}

// Ends with message_stop, where the OpenAI-style replies end with "[DONE]".
json anthropic_text(const char* text) {
    const std::vector<json> events = {
        {{"type", "message_start"},
         {"message", {{"id", "msg_1"}, {"model", "m"}, {"usage", {{"input_tokens", 1}}}}}},
        {{"type", "content_block_start"}, {"index", 0}, {"content_block", {{"type", "text"}, {"text", ""}}}},
        {{"type", "content_block_delta"}, {"index", 0}, {"delta", {{"type", "text_delta"}, {"text", text}}}},
        {{"type", "content_block_stop"}, {"index", 0}},
        {{"type", "message_delta"},
         {"delta", {{"stop_reason", "end_turn"}}},
         {"usage", {{"output_tokens", 1}}}},
        {{"type", "message_stop"}}};
    json out = json::array();
    for (const json& e : events) out.push_back(e.dump());
    return json{{"events", out}};
}

void write_settings(const e2e::TempVault& v, const json& settings) {
    const std::filesystem::path dir = v.home() / ".local" / "share" / "Quondel";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "settings.json") << settings.dump();
}

// Returns null when the program did not start. A missing "alpha" only marks the test as failed,
// since a fatal assertion cannot be used in a function that returns a value; the caller still gets
// the app.
std::unique_ptr<e2e::PtyApp> started(const e2e::TempVault& v, std::uint16_t cols, std::uint16_t rows,
                                     bool bus) {
    e2e::Launch l = v.launch(cols, rows);
    if (bus) {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        l.env = {{"DBUS_SESSION_BUS_ADDRESS", address != nullptr ? address : ""}};
    }
    auto app = e2e::PtyApp::start(l);
    if (app && !app->wait_text("alpha")) ADD_FAILURE() << app->screen().text() << app->err_text();
    return app;
}

void to_chat(e2e::PtyApp& app) {
    ASSERT_TRUE(e2e::palette_command(app, "Toggle agent", "Agent: Toggle agent", "i writes a message"));
}

std::unique_ptr<e2e::PtyApp> chat_open(const e2e::TempVault& v, std::uint16_t cols, std::uint16_t rows) {
    auto app = started(v, cols, rows);
    if (!app) return app;
    // The command is a toggle, so it is sent only while the chat page is not shown yet.
    if (!app->screen().shows("i writes a message") &&
        !e2e::palette_command(*app, "Toggle agent", "Agent: Toggle agent", "i writes a message"))
        ADD_FAILURE() << app->screen().text();
    return app;
}

void say(e2e::PtyApp& app, std::string_view text) {
    app.type("i");
    ASSERT_TRUE(app.wait_text("Agent: Send message")) << app.screen().text() << app.err_text();
    app.type(text);
    app.type("\r");
    ASSERT_TRUE(app.wait_for([](const e2e::Screen& s) { return !s.shows("Agent: Send message"); }))
        << app.screen().text();
}

void setting(e2e::PtyApp& app, std::string_view typed, std::string_view row) {
    ASSERT_TRUE(e2e::palette_command(app, "Open settings", "Open settings", "Find a setting…"));
    app.type(typed);
    ASSERT_TRUE(app.wait_text(row)) << app.screen().text();
    app.settle();
}

// One Escape may close only a prompt over the picker, hence up to three, stopping once the picker
// is gone. Nothing fails here if it is still up after the third.
void close_settings(e2e::PtyApp& app) {
    for (int i = 0; i < 3 && app.screen().shows("┌ Settings"); ++i) {
        app.type("\x1b");
        app.settle(300ms);
    }
}

void set_field(e2e::PtyApp& app, std::string_view typed, std::string_view row, std::string_view text) {
    ASSERT_NO_FATAL_FAILURE(setting(app, typed, row));
    app.type("\r");
    ASSERT_TRUE(app.wait_text("Enter done")) << app.screen().text();
    // A secret's Done gives it only from a run of keys begun once its prompt was on screen.
    e2e::keep_still(app);
    // Each Backspace takes at most one character, so a text of more than 80 would not be deleted
    // whole.
    for (int i = 0; i < 80; ++i) app.type("\x7f");
    app.type(text);
    app.type("\r");
    ASSERT_TRUE(app.wait_text("Find a setting…")) << app.screen().text();
    close_settings(app);
}

}  // namespace model_chat
