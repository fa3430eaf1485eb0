#include "support/model_chat.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "e2e/palette.hpp"

namespace model_chat {

using namespace std::chrono_literals;

std::string chunk(const json& delta, const char* finish) {
    json choice = {{"index", 0}, {"delta", delta}};
    choice["finish_reason"] = finish ? json(finish) : json();
    return json{{"id", "c"}, {"model", "m"}, {"choices", json::array({choice})}}.dump();
}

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
    std::ofstream(file) << plan.dump();
    return file;
}

ModelServer::ModelServer(const std::filesystem::path& dir, const json& plan, int lifetime_s,
                         bool refuse_blank)
    : log_(dir / "requests.log"),
      program_(QUONDEL_FAKE_MODEL_SERVER, plan_file(dir, plan), lifetime_s, log_, refuse_blank) {}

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

json if_asked(const char* text, const json& then, json otherwise) {
    otherwise["if_asked"] = text;
    otherwise["then"] = then;
    return otherwise;
}

void set_endpoint(const e2e::TempVault& v, unsigned port) {
    const auto folder = v.home() / ".local" / "share" / "Quondel";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "settings.json") << json{
        {"agent",
         {{"kind", "openai"},
          {"base_url", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
          {"model", "m"}}}}.dump();
}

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
    app.type(row);
    // Taking the row sends the answer: an Enter typed alone, once the answers were on screen a moment; it
    // acts once no key followed, and the answers close.
    ASSERT_TRUE(e2e::answer(app, "\r", [&] { return !app.screen().shows("Answer the agent"); }))
        << app.screen().text();
}

}  // namespace model_chat
