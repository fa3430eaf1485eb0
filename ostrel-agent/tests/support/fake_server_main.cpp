// The fake model server as a program, for end-to-end tests and benchmarks: prints "port <n>" on a line of
// its own and serves until its standard input closes or its lifetime ends.
//
//   fake_model_server [--lifetime SECONDS] [--plan FILE] [--log FILE] [--refuse-blank-text]
//
// The plan is a JSON array of replies, used in turn, the last one again for every request after them:
//   {"status": 200, "headers": {"Content-Type": "text/event-stream"}, "framing": "chunked",
//    "body": [{"write": "data: hi\n\n"}, {"wait_ms": 10}, {"stall": true}, {"drop": true}],
//    "events": ["...", "..."], "gap_ms": 0}
// ("events" makes a stream of server-sent events, one `data:` line each; with "if_asked": "text" and
// "then": {reply}, a request whose body holds the text gets that reply instead, which may ask again;
// "hang_up": true closes the connection before any answer; "hold_until": "PATH" sends nothing of the reply
// before that file exists.) With --log, every
// request's body is appended to FILE as a line of its own, after its Authorization header's line. With
// --refuse-blank-text, a request with a message text of only white space gets Anthropic's 400.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/fake_server.hpp"

namespace {

agent_test::Reply reply_of(const nlohmann::json& j) {
    agent_test::Reply reply;
    if (j.contains("events")) {
        reply = agent_test::sse_reply(j.at("events").get<std::vector<std::string>>(),
                                      std::chrono::milliseconds(j.value("gap_ms", 0)));
    }
    reply.status = j.value("status", 200);
    reply.hang_up = j.value("hang_up", false);
    reply.hold_until = j.value("hold_until", "");
    if (j.contains("headers")) {
        reply.headers.clear();
        for (const auto& [name, value] : j.at("headers").items())
            reply.headers.emplace_back(name, value.get<std::string>());
    }
    std::string framing =
        j.value("framing", reply.framing == agent_test::Reply::Framing::Chunked ? "chunked" : "length");
    reply.framing = framing == "chunked" ? agent_test::Reply::Framing::Chunked
                    : framing == "close" ? agent_test::Reply::Framing::Close
                                         : agent_test::Reply::Framing::Length;
    if (j.contains("if_asked")) {
        reply.if_asked = j.at("if_asked").get<std::string>();
        reply.then = std::make_shared<const agent_test::Reply>(reply_of(j.at("then")));
    }
    if (j.contains("body")) {
        for (const auto& step : j.at("body")) {
            if (step.contains("write"))
                reply.body.push_back(agent_test::write(step.at("write").get<std::string>()));
            if (step.contains("wait_ms"))
                reply.body.push_back(
                    agent_test::pause(std::chrono::milliseconds(step.at("wait_ms").get<int>())));
            if (step.value("stall", false)) reply.body.push_back(agent_test::stall());
            if (step.value("drop", false)) reply.body.push_back(agent_test::drop());
        }
    }
    return reply;
}

}  // namespace

int main(int argc, char** argv) {
    agent_test::FakeServer::Config config;
    std::string plan_file;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--lifetime" && i + 1 < argc) {
            config.lifetime = std::chrono::seconds(std::atoi(argv[++i]));
        } else if (arg == "--plan" && i + 1 < argc) {
            plan_file = argv[++i];
        } else if (arg == "--log" && i + 1 < argc) {
            config.log_file = argv[++i];
        } else if (arg == "--refuse-blank-text") {
            config.refuse_blank_text = true;
        } else {
            std::fprintf(stderr,
                         "usage: fake_model_server [--lifetime SECONDS] [--plan FILE] [--log FILE] "
                         "[--refuse-blank-text]\n");
            return 2;
        }
    }
    agent_test::FakeServer server(config);
    if (!plan_file.empty()) {
        std::ifstream in(plan_file);
        auto plan = nlohmann::json::parse(in, nullptr, false);
        if (!plan.is_array() || plan.empty()) {
            std::fprintf(stderr, "fake_model_server: %s holds no JSON array of replies\n", plan_file.c_str());
            return 2;
        }
        try {
            for (std::size_t i = 0; i + 1 < plan.size(); ++i) server.plan(reply_of(plan[i]));
            server.fallback(reply_of(plan.back()));
        } catch (const nlohmann::json::exception& e) {
            std::fprintf(stderr, "fake_model_server: %s: %s\n", plan_file.c_str(), e.what());
            return 2;
        }
    }
    std::printf("port %u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
    // Serves until standard input ends (the test or benchmark that started it went away).
    char buf[256];
    while (::read(0, buf, sizeof buf) > 0) {
    }
    server.stop();
    return 0;
}
