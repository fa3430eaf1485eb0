// The agent while its endpoint is silent. A turn fails to connect (the fake model server hangs up on every
// request); then the main loop runs on a fake clock for 60 s, pumping only when it is woken: by the
// wake-up the pump asked for (the clock jumps to it, as the loop's sleep would end) or by a check's thread
// with its result. The endpoint must be listed exactly 4 times (at 15, 30, 45 and 60 s), and no pump may
// wait for a request: the costliest pump, in µs, beside one listing of a server that answers, made by
// `curl -s` in the same run (the peer: what a pump would cost if it waited for a request).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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

struct Alarm {
    std::mutex mutex;
    std::condition_variable woken;
    bool due = false;

    void wake() {
        std::lock_guard lock(mutex);
        due = true;
        woken.notify_one();
    }
    // False when no wake came within 10 s.
    bool wait() {
        std::unique_lock lock(mutex);
        const bool came = woken.wait_for(lock, std::chrono::seconds(10), [&] { return due; });
        due = false;
        return came;
    }
};

[[noreturn]] void fail(const char* why) {
    std::fprintf(stderr, "%s\n", why);
    std::exit(1);
}

}  // namespace

int main() {
    agent_test::FakeServer silent;
    agent_test::Reply hang_up;
    hang_up.hang_up = true;
    silent.fallback(hang_up);

    auto alarm = std::make_shared<Alarm>();
    ostrel_core::app::Core core;
    core.wake = [alarm] { alarm->wake(); };
    support::NoDocs docs;
    ostrel_agent::Agent agent;
    agent.configure({ostrel_agent::config::Kind::OpenAi, silent.url("/v1"), "m", std::nullopt,
                     ostrel_agent::config::Effort::Default},
                    ostrel_core::secrets::Secret());

    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    ostrel_core::effects::Effects out;
    if (!agent.send(core, "Hi", std::nullopt, std::nullopt, "")) fail("the message was refused");
    while (agent.turn) {
        if (!alarm->wait()) fail("the turn never ended");
        out.clear();
        agent.pump(core, now, docs, out);
    }
    if (!std::holds_alternative<ostrel_agent::Silent>(agent.reach)) fail("the endpoint is not silent");

    // The loop on the fake clock, from the failure on.
    const Clock::time_point silent_from = now;
    double worst_us = 0;
    double worst_checking_us = 0;  // a pump while a check's request is under way
    long pumps = 0;
    long woken_by_checks = 0;
    std::vector<double> check_ms;  // real time from the pump that started a check to the one that took it
    Clock::time_point check_began{};
    for (;;) {
        out.clear();
        const bool was_checking = agent.checking.has_value();
        const auto before = Clock::now();
        agent.pump(core, now, docs, out);
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - before).count();
        ++pumps;
        worst_us = std::max(worst_us, us);
        if (was_checking) worst_checking_us = std::max(worst_checking_us, us);
        if (was_checking && !agent.checking)
            check_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - check_began).count());
        if (!was_checking && agent.checking) check_began = before;
        if (agent.checking) {
            // The loop sleeps until the check's thread wakes it with its result.
            if (!alarm->wait()) fail("a check never ended");
            ++woken_by_checks;
            continue;
        }
        std::chrono::nanoseconds wait{-1};
        for (const auto& e : out)
            if (const auto* w = e.as<ostrel_core::effects::Wake>()) wait = w->wait;
        if (wait.count() < 0) fail("a silent endpoint asked for no wake-up");
        if (now + wait > silent_from + std::chrono::seconds(60)) break;
        now += wait;
    }
    std::size_t listings = 0;
    for (const auto& logged : silent.log()) listings += logged.target == "/v1/models" ? 1 : 0;

    agent_test::FakeServer answering;
    answering.fallback(agent_test::text_reply(200, R"({"data":[{"id":"m"}]})"));
    support::curl_stream_ms(answering.url("/v1/models"));
    std::vector<double> curl_ms;
    for (int i = 0; i < 5; ++i) curl_ms.push_back(support::curl_stream_ms(answering.url("/v1/models")));
    std::sort(curl_ms.begin(), curl_ms.end());
    const double peer_us = curl_ms[curl_ms.size() / 2] * 1000;

    std::printf("60 s of fake clock with the endpoint silent\n");
    std::printf("listings in the server's log           %8zu  (target exactly 4)\n", listings);
    std::printf("pumps                                  %8ld  (%ld woken by a check's result)\n", pumps,
                woken_by_checks);
    std::printf("costliest pump                         %8.1f us\n", worst_us);
    std::printf("costliest pump while a check runs      %8.1f us\n", worst_checking_us);
    std::printf("curl -s of one listing (median of 5)   %8.1f us\n", peer_us);
    std::printf(
        "ratio costliest pump / curl            %8.3f  (a pump that waited for a request would be "
        ">= 1)\n",
        worst_us / peer_us);
    for (std::size_t i = 0; i < check_ms.size(); ++i)
        std::printf("check %zu: started to taken (real time)  %8.2f ms\n", i + 1, check_ms[i]);
    return listings == 4 ? 0 : 1;
}
