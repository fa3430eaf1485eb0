// How fast a streamed reply of the model reaches the agent: the fake model server streams 10,000 server-sent
// events of 4 bytes each as fast as it can; the HTTP adapter's `send_streaming` is timed from the request to
// its last chunk, beside `curl -N -s` reading the same stream from the same server in the same run (from its
// start to its exit). Then the delay from the server's write of an event to the chunk that holds it (p50,
// p99), on a stream of 1,000 events a millisecond apart, as a model sends them (a stream written faster
// than it is read measures the queue, not the delay). Targets: the adapter at most 1.2 times curl's time,
// p99 under 2 ms.
// The language-model client on a stream of 10,000 chat completion events of 4 bytes of text each, to its last
// text fragment, beside the adapter alone and curl on the same stream: at most 1.1 times the adapter and 1.2
// times curl. The same in the Anthropic messages form: at most 1.2 times curl. And the writing of a history
// of 1,000 messages: 5 ms or less.
// A turn on the same stream, from its start to the last `Up::Text` read on the main side, its worker holding
// a history of 1,000 messages: at most 1.2 times curl; the delay from the server's write of an event to its
// `Up::Text` on a stream of 1,000 events a millisecond apart, p99 under 2 ms; the resident memory while the
// fragments stream stays flat (no copy of the history per fragment).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "ostrel_agent/http/adapter.hpp"
#include "ostrel_agent/llm/anthropic.hpp"
#include "ostrel_agent/llm/message.hpp"
#include "ostrel_agent/llm/openai.hpp"
#include "ostrel_agent/turn/turn.hpp"
#include "support/curl_peer.hpp"
#include "support/fake_server.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEvents = 10000;
constexpr int kRuns = 9;
constexpr int kPacedEvents = 1000;

struct Run {
    double ms = 0;
    std::vector<double> delays_us;  // one per event
};

Run adapter_run(agent_test::FakeServer& server, const char* path = "/v1/chat/completions") {
    using namespace ostrel_agent::http;
    std::size_t writes_before = server.written().size();
    Run run;
    std::vector<std::pair<std::size_t, Clock::time_point>> chunks;
    auto start = Clock::now();
    HttpAdapter adapter;
    auto pending = adapter.send_streaming(
        Request{"POST", server.url(path), {{"Content-Type", "application/json"}}, "{}"});
    auto streamed = pending.wait();
    if (!streamed) {
        std::fprintf(stderr, "the stream failed: %s\n", streamed.error().text.c_str());
        std::exit(1);
    }
    std::size_t total = 0;
    while (auto item = streamed->body.receive()) {
        if (!*item) {
            std::fprintf(stderr, "the stream broke: %s\n", item->error().text.c_str());
            std::exit(1);
        }
        total += (*item)->size();
        chunks.emplace_back(total, Clock::now());
    }
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    auto writes = server.written();
    std::size_t base = 0;
    std::size_t c = 0;
    for (std::size_t i = writes_before; i < writes.size(); ++i) {
        if (i == writes_before) base = writes[i].end - 6 - 4 - 2;  // "data: " + 4 bytes + "\n\n"
        std::size_t end = writes[i].end - base;
        while (c < chunks.size() && chunks[c].first < end) ++c;
        if (c == chunks.size()) break;
        run.delays_us.push_back(
            std::chrono::duration<double, std::micro>(chunks[c].second - writes[i].at).count());
    }
    return run;
}

double curl_run(const std::string& url) {
    return support::curl_stream_ms(url);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// A client of the model reading the whole stream, to its last text fragment (the OpenAI-compatible one
// unless `anthropic`).
double client_run(agent_test::FakeServer& server, bool anthropic = false) {
    using namespace ostrel_agent;
    auto start = Clock::now();
    llm::OpenAiClient openai(server.url("/v1"), "", http::HttpAdapter());
    llm::AnthropicClient messages(llm::Dialect::Compatible, server.url(), "", http::HttpAdapter());
    auto stream = anthropic ? messages.open({}, "m") : openai.open({}, "m");
    if (!stream) {
        std::fprintf(stderr, "the client failed: %s\n", stream.error().text.c_str());
        std::exit(1);
    }
    std::size_t fragments = 0;
    auto last = start;
    while (auto fragment = stream->next()) {
        if (!*fragment) {
            std::fprintf(stderr, "the client's stream failed: %s\n", fragment->error().text.c_str());
            std::exit(1);
        }
        ++fragments;
        last = Clock::now();
    }
    if (fragments != kEvents) {
        std::fprintf(stderr, "%zu fragments instead of %d\n", fragments, kEvents);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(last - start).count();
}

// The client's own work on a stream already received, in chunks of 16 KiB: the events read and their
// fragments taken, without the network. Microseconds per event.
double client_cost_us(const std::vector<std::string>& events) {
    using namespace ostrel_agent;
    std::string bytes;
    for (const std::string& e : events) bytes += "data: " + e + "\n\n";
    auto [sender, receiver] = http::channel<http::BodyItem>();
    for (std::size_t at = 0; at < bytes.size(); at += 16384) sender.send(bytes.substr(at, 16384));
    { auto done = std::move(sender); }
    auto start = Clock::now();
    llm::ReplyStream stream(http::Streamed{{200, {}}, std::move(receiver)},
                            std::make_unique<llm::ChatReader>("m"), llm::system_ticker());
    std::size_t fragments = 0;
    while (auto fragment = stream.next()) fragments += *fragment ? 1 : 0;
    double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    return us / static_cast<double>(events.size());
}

// A history of 1,000 messages as a long session holds it: questions, replies with tool calls, results.
std::vector<ostrel_agent::llm::Message> long_history() {
    using namespace ostrel_agent::llm;
    std::vector<Message> history;
    std::string paragraph(600, 'w');
    for (int i = 0; history.size() < 1000; ++i) {
        std::string id = "call_" + std::to_string(i);
        history.push_back(Message::user_text("Question " + std::to_string(i) + ": " + paragraph));
        history.push_back(Message::assistant("Thinking about " + paragraph, "Reading.",
                                             {tool_call(id, "read", R"({"path":"notes/a.md","offset":1})")},
                                             Origin{"openai-completions", "openai", "m", "m", "r"},
                                             "tool_use"));
        history.push_back(Message::tool_results({{id, "read", paragraph + paragraph, false}}));
        history.push_back(Message::assistant("", "Answer: " + paragraph, {}, std::nullopt, "stop"));
    }
    history.resize(1000, Message::system(""));
    return history;
}

// The process's resident memory in KiB.
long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct TurnRun {
    double ms = 0;                  // from the start to the last text fragment read
    std::vector<double> delays_us;  // from the server's write of an event to its fragment read
    long resident_before_kib = 0;
    long resident_peak_kib = 0;
};

// A turn against the server's next reply, read on this thread as the main loop reads it once woken.
TurnRun turn_run(agent_test::FakeServer& server, int fragments,
                 const std::vector<ostrel_agent::llm::Message>& history) {
    using namespace ostrel_agent;
    turn::Endpoint endpoint;
    endpoint.base_url = server.url("/v1");
    endpoint.model = "m";
    std::vector<llm::Message> own = history;
    std::vector<Clock::time_point> read;
    read.reserve(static_cast<std::size_t>(fragments));
    std::size_t writes_before = server.written().size();
    TurnRun run;
    run.resident_before_kib = resident_kib();
    run.resident_peak_kib = run.resident_before_kib;
    auto start = Clock::now();
    turn::Turn turn = turn::Turn::start(endpoint, "", std::move(own), "You help.", false, [] {});
    while (auto up = turn.up.receive()) {
        if (std::holds_alternative<turn::Up::Text>(up->what)) {
            read.push_back(Clock::now());
            if (read.size() % 1000 == 0)
                run.resident_peak_kib = std::max(run.resident_peak_kib, resident_kib());
        } else if (const auto* failed = std::get_if<turn::Up::Failed>(&up->what)) {
            std::fprintf(stderr, "the turn failed: %s\n", failed->failure.text.c_str());
            std::exit(1);
        }
    }
    if (read.size() != static_cast<std::size_t>(fragments)) {
        std::fprintf(stderr, "%zu fragments instead of %d\n", read.size(), fragments);
        std::exit(1);
    }
    run.ms = std::chrono::duration<double, std::milli>(read.back() - start).count();
    auto writes = server.written();
    for (std::size_t k = 0; k < read.size() && writes_before + k < writes.size(); ++k) {
        run.delays_us.push_back(
            std::chrono::duration<double, std::micro>(read[k] - writes[writes_before + k].at).count());
    }
    return run;
}

}  // namespace

int main() {
    agent_test::FakeServer server;
    std::vector<std::string> events(kEvents, "abcd");
    server.fallback(agent_test::sse_reply(events));

    // One of each first: the adapter opens libcurl at its first request, curl's files come into the cache.
    adapter_run(server);
    curl_run(server.url("/v1/chat/completions"));
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> queued;
    for (int i = 0; i < kRuns; ++i) {
        Run run = adapter_run(server);
        ours.push_back(run.ms);
        queued.insert(queued.end(), run.delays_us.begin(), run.delays_us.end());
        theirs.push_back(curl_run(server.url("/v1/chat/completions")));
    }
    server.plan(
        agent_test::sse_reply(std::vector<std::string>(kPacedEvents, "abcd"), std::chrono::milliseconds(1)));
    std::vector<double> delays = adapter_run(server, "/v1/paced").delays_us;
    double a = median(ours);
    double c = median(theirs);
    std::printf("%d events of 4 bytes, median of %d runs\n", kEvents, kRuns);
    std::printf("send_streaming to the last chunk  %8.2f ms\n", a);
    std::printf("curl -N -s (start to exit)        %8.2f ms\n", c);
    std::printf("ratio                             %8.2f  (target <= 1.2)\n", a / c);
    if (!queued.empty()) {
        std::printf("write to chunk, as fast as it goes: p50 %.1f us, p99 %.1f us (the queue)\n",
                    percentile(queued, 0.5), percentile(queued, 0.99));
    }
    if (!delays.empty()) {
        std::printf("write to chunk, %d events 1 ms apart:\n", kPacedEvents);
        std::printf("  p50                             %8.1f us\n", percentile(delays, 0.5));
        std::printf("  p99                             %8.1f us  (target < 2000)\n",
                    percentile(delays, 0.99));
    }

    // The client on a stream of chat completion events.
    agent_test::FakeServer chat;
    std::string event =
        R"({"id":"c","model":"m","choices":[{"index":0,"delta":{"content":"abcd"},"finish_reason":null}]})";
    std::vector<std::string> chat_events(kEvents, event);
    chat_events.push_back(R"({"id":"c","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})");
    chat_events.push_back("[DONE]");
    chat.fallback(agent_test::sse_reply(chat_events));
    auto history = long_history();
    client_run(chat);
    turn_run(chat, kEvents, history);
    std::vector<double> client_ms;
    std::vector<double> adapter_ms;
    std::vector<double> curl_ms;
    std::vector<double> turn_ms;
    long resident_before = 0;
    long resident_peak = 0;
    for (int i = 0; i < kRuns; ++i) {
        client_ms.push_back(client_run(chat));
        adapter_ms.push_back(adapter_run(chat).ms);
        curl_ms.push_back(curl_run(chat.url("/v1/chat/completions")));
        TurnRun run = turn_run(chat, kEvents, history);
        turn_ms.push_back(run.ms);
        resident_before = run.resident_before_kib;
        resident_peak = run.resident_peak_kib;
    }
    std::vector<double> cost;
    for (int i = 0; i < kRuns; ++i) cost.push_back(client_cost_us(chat_events));
    std::printf("client's own work per event: %.2f us\n", median(cost));
    double cl = median(client_ms);
    double ad = median(adapter_ms);
    double cu = median(curl_ms);
    double tu = median(turn_ms);
    std::printf("\n%d chat completion events of 4 bytes of text, median of %d runs\n", kEvents, kRuns);
    std::printf("client to the last text fragment  %8.2f ms\n", cl);
    std::printf("adapter to the last chunk         %8.2f ms   client / adapter %.2f (target <= 1.1)\n", ad,
                cl / ad);
    std::printf("curl -N -s (start to exit)        %8.2f ms   client / curl    %.2f (target <= 1.2)\n", cu,
                cl / cu);
    std::printf("turn to the last Up::Text         %8.2f ms   turn / curl      %.2f (target <= 1.2)\n", tu,
                tu / cu);
    std::printf("resident memory during the last turn: %ld KiB before, %ld KiB at most (+%ld)\n",
                resident_before, resident_peak, resident_peak - resident_before);
    std::vector<std::string> paced_events(kPacedEvents, event);
    paced_events.push_back(R"({"id":"c","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})");
    paced_events.push_back("[DONE]");
    chat.plan(agent_test::sse_reply(paced_events, std::chrono::milliseconds(1)));
    std::vector<double> turn_delays = turn_run(chat, kPacedEvents, history).delays_us;
    std::printf("write to Up::Text, %d events 1 ms apart: p50 %.1f us, p99 %.1f us (target < 2000)\n",
                kPacedEvents, percentile(turn_delays, 0.5), percentile(turn_delays, 0.99));

    // The Anthropic client on the same text in its messages form.
    agent_test::FakeServer messages;
    std::vector<std::string> message_events = {
        R"({"type":"message_start","message":{"id":"msg","model":"m","usage":{"input_tokens":1,"output_tokens":1}}})",
        R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})"};
    message_events.insert(
        message_events.end(), kEvents,
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"abcd"}})");
    message_events.push_back(R"({"type":"content_block_stop","index":0})");
    message_events.push_back(
        R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":10000}})");
    message_events.push_back(R"({"type":"message_stop"})");
    messages.fallback(agent_test::sse_reply(message_events));
    client_run(messages, true);
    std::vector<double> messages_ms;
    std::vector<double> messages_curl_ms;
    for (int i = 0; i < kRuns; ++i) {
        messages_ms.push_back(client_run(messages, true));
        messages_curl_ms.push_back(curl_run(messages.url("/v1/messages")));
    }
    double me = median(messages_ms);
    double mc = median(messages_curl_ms);
    std::printf("\n%d Anthropic text_delta events of 4 bytes, median of %d runs\n", kEvents, kRuns);
    std::printf("client to the last text fragment  %8.2f ms\n", me);
    std::printf("curl -N -s (start to exit)        %8.2f ms   client / curl    %.2f (target <= 1.2)\n", mc,
                me / mc);

    std::vector<double> write_ms;
    std::size_t bytes = 0;
    for (int i = 0; i < 21; ++i) {
        auto start = Clock::now();
        bytes = ostrel_agent::llm::write_history(history).size();
        write_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("\nwriting a history of %zu messages (%zu bytes): %.2f ms median (target <= 5)\n",
                history.size(), bytes, median(write_ms));
    return 0;
}
