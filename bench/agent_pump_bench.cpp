// The agent's pump as the main loop runs it. A chat message whose answer is 10,000 fragments of 4 bytes,
// streamed by the fake model server as fast as it can, from `send` to the session holding the whole answer,
// the pump run only when the worker's wake function asked for it (wakes that come while the loop is busy
// make one tick, as the terminal's loop does): beside `curl -N -s` on the same stream in the same run, at
// most 1.2 times curl; the costliest single pump and the number of pumps show that the backlog is drained
// per tick and not per wake. Then 10,000 pumps with nothing in flight (under 1 µs each), streamed text
// added to a session of 1,000 items (its cost independent of the transcript's length: no copy of it), and
// the views' record read from that session.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "ostrel_agent/agent.hpp"
#include "ostrel_core/app/core.hpp"
#include "support/curl_peer.hpp"
#include "support/fake_server.hpp"
#include "support/no_docs.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFragments = 10000;
constexpr int kRuns = 7;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The main loop's side of the wake function: wakes set a flag the loop waits for.
struct Waker {
    std::mutex mutex;
    std::condition_variable woken;
    bool due = false;
    std::atomic<long> wakes{0};

    void wake() {
        ++wakes;
        std::lock_guard lock(mutex);
        due = true;
        woken.notify_one();
    }
    void wait() {
        std::unique_lock lock(mutex);
        woken.wait_for(lock, std::chrono::milliseconds(100), [&] { return due; });
        due = false;
    }
};

struct TurnRun {
    double ms = 0;
    double worst_pump_us = 0;
    long pumps = 0;
    long wakes = 0;
};

ostrel_agent::config::Endpoint endpoint_of(const agent_test::FakeServer& server) {
    return {ostrel_agent::config::Kind::OpenAi, server.url("/v1"), "m", std::nullopt,
            ostrel_agent::config::Effort::Default};
}

TurnRun turn_run(agent_test::FakeServer& server) {
    auto waker = std::make_shared<Waker>();
    ostrel_core::app::Core core;
    core.wake = [waker] { waker->wake(); };
    ostrel_core::effects::Effects out;
    support::NoDocs docs;
    ostrel_agent::Agent agent;
    agent.configure(endpoint_of(server), ostrel_core::secrets::Secret());
    TurnRun run;
    const auto start = Clock::now();
    if (!agent.send(core, "Hi", std::nullopt, std::nullopt, "")) {
        std::fprintf(stderr, "the message was refused\n");
        std::exit(1);
    }
    while (agent.turn) {
        waker->wait();
        const auto before = Clock::now();
        agent.pump(core, before, docs, out);
        run.worst_pump_us = std::max(
            run.worst_pump_us, std::chrono::duration<double, std::micro>(Clock::now() - before).count());
        ++run.pumps;
    }
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.wakes = waker->wakes.load();
    const auto answer = agent.last_answer();
    if (!answer || answer->size() != std::size_t{4} * kFragments) {
        std::fprintf(stderr, "the answer is incomplete: %s\n", agent.session.phase.text.c_str());
        std::exit(1);
    }
    return run;
}

}  // namespace

int main() {
    agent_test::FakeServer server;
    const std::string event =
        R"({"id":"c","model":"m","choices":[{"index":0,"delta":{"content":"abcd"},"finish_reason":null}]})";
    std::vector<std::string> events(kFragments, event);
    events.push_back(R"({"id":"c","choices":[{"index":0,"delta":{},"finish_reason":"stop"}]})");
    events.push_back("[DONE]");
    server.fallback(agent_test::sse_reply(events));

    turn_run(server);
    support::curl_stream_ms(server.url("/v1/chat/completions"));
    std::vector<double> ours;
    std::vector<double> theirs;
    TurnRun last;
    for (int i = 0; i < kRuns; ++i) {
        last = turn_run(server);
        ours.push_back(last.ms);
        theirs.push_back(support::curl_stream_ms(server.url("/v1/chat/completions")));
    }
    const double a = median(ours);
    const double c = median(theirs);
    std::printf("%d fragments of 4 bytes, median of %d runs\n", kFragments, kRuns);
    std::printf("send to the whole answer, pumped   %8.2f ms\n", a);
    std::printf("curl -N -s (start to exit)         %8.2f ms\n", c);
    std::printf("ratio                              %8.2f  (target <= 1.2)\n", a / c);
    std::printf("last run: %ld wakes, %ld pumps, costliest pump %.1f us\n", last.wakes, last.pumps,
                last.worst_pump_us);

    // Pumps with nothing in flight.
    {
        ostrel_core::app::Core core;
        support::NoDocs docs;
        ostrel_core::effects::Effects out;
        ostrel_agent::Agent agent;
        agent.configure(endpoint_of(server), ostrel_core::secrets::Secret());
        const auto now = Clock::now();
        for (int i = 0; i < 1000; ++i) agent.pump(core, now, docs, out);
        const auto start = Clock::now();
        constexpr int kIdle = 10000;
        for (int i = 0; i < kIdle; ++i) agent.pump(core, now, docs, out);
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kIdle;
        std::printf("idle pump                          %8.1f ns  (target < 1000)\n", ns);

        // Streamed text on a transcript of 1,000 items, against one of 1 item.
        auto grow_ns = [&](std::size_t items) {
            agent.session = ostrel_agent::Session{};
            for (std::size_t i = 0; i + 1 < items; ++i)
                agent.session.items.push_back(
                    ostrel_agent::Item{ostrel_agent::item::User{std::string(2000, 'x')}});
            agent.session.items.push_back(ostrel_agent::Item{ostrel_agent::item::Text{""}});
            agent.refresh();
            constexpr int kPieces = 10000;
            const auto from = Clock::now();
            for (int i = 0; i < kPieces; ++i) {
                agent.grow("abcd", false);
                agent.refresh();
            }
            return std::chrono::duration<double, std::nano>(Clock::now() - from).count() / kPieces;
        };
        const double small = grow_ns(1);
        const double large = grow_ns(1000);
        std::printf("grow + record, 1 item              %8.1f ns\n", small);
        std::printf(
            "grow + record, 1,000 items         %8.1f ns  (ratio %.2f: flat, a copy per piece would grow "
            "with the items)\n",
            large, large / small);
        const auto from = Clock::now();
        std::size_t seen = 0;
        for (int i = 0; i < 10000; ++i) seen += agent.state().items.size();
        std::printf("state() of 1,000 items             %8.1f ns  (%zu)\n",
                    std::chrono::duration<double, std::nano>(Clock::now() - from).count() / 10000, seen);
    }
    return 0;
}
