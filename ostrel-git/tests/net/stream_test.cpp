// Time limits and cancel of the transport's own socket stream, against loopback peers that accept and stay
// silent or never accept, over http and https.
#include "ostrel_git/net/stream.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "ostrel_git/init.hpp"
#include "support/git_fixture.hpp"
#include "support/peers.hpp"
#include "support/remote_run.hpp"

namespace stream_test {

using namespace ostrel_git;
using namespace std::chrono_literals;

const std::string unreachable = "The remote could not be reached, or stopped answering (";

struct StreamFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(ostrel_git::init());
        net::set_limits(net::Limits{300ms, 300ms});
        fixture.repo("w", false);
    }
    void TearDown() override { ASSERT_EQ(net::limits(), std::nullopt); }

    // A fetch from `url` with a wire of its own; `cancel_after`: the cancel request comes then.
    ostrel_git_test::Fetched fetch(const std::string& url,
                                   std::optional<std::chrono::milliseconds> cancel_after = {}) {
        std::atomic<bool> cancel{false};
        net::Wire wire(ostrel_core::paths::Path("/v"), cancel, net::steady(), nullptr, net::Signs{});
        std::thread canceller;
        if (cancel_after) {
            canceller = std::thread([&] {
                std::this_thread::sleep_for(*cancel_after);
                cancel = true;
            });
        }
        auto out = ostrel_git_test::fetch_into((fixture.root() / "w").string(), url, wire);
        if (canceller.joinable()) canceller.join();
        return out;
    }

    ostrel_git_test::GitFixture fixture;
};

using StreamLimits = StreamFixture;

TEST_F(StreamLimits, ASilentOrUnansweringRemoteIsGivenUp) {
    ostrel_git_test::SilentPeer silent;
    ostrel_git_test::FullPeer full;
    struct Case {
        const char* name;
        std::string url;
        std::string told;
    };
    const std::string s = std::to_string(silent.port()), f = std::to_string(full.port());
    const Case cases[] = {
        {"http, accepted and silent", "http://127.0.0.1:" + s + "/r.git",
         unreachable + "127.0.0.1 did not answer within 300 ms)."},
        // mbedTLS replaces the stream's error with a generic SSL one; the stream's own text is told.
        {"https, no TLS handshake", "https://localhost:" + s + "/r.git",
         unreachable + "localhost did not answer within 300 ms)."},
        {"https, never accepted", "https://127.0.0.1:" + f + "/r.git",
         unreachable + "failed to connect to 127.0.0.1: timed out after 300 ms)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto made = net::streams_made();
        const auto got = fetch(c.url);
        EXPECT_EQ(got.text(), c.told);
        EXPECT_GE(got.took, 300ms);
        EXPECT_LT(got.took, 3000ms);
        // TLS runs over our stream, not over a socket of its own: one stream per connection.
        EXPECT_EQ(net::streams_made() - made, 1u);
        EXPECT_EQ(net::record().kind, net::Record::TimedOut);
    }
    // The record stays with the thread, but another run does not take it for its own.
    std::atomic<bool> cancel{false};
    net::Wire other(ostrel_core::paths::Path("/v"), cancel, net::steady(), nullptr, net::Signs{});
    EXPECT_EQ(
        std::get<net::Problem>(other.failed(net::Fault{-1, GIT_ERROR_REFERENCE, "bad ref"}, "https://h/r")),
        (net::Problem{net::Problem::Message{"bad ref"}}));
}

TEST_F(StreamLimits, CancelStopsARunWhileTheRemoteIsSilent) {
    net::set_limits(net::Limits{10s, 10s});
    ostrel_git_test::SilentPeer silent;
    ostrel_git_test::FullPeer full;
    const std::string s = std::to_string(silent.port()), f = std::to_string(full.port());
    for (const std::string& url : {"http://127.0.0.1:" + s + "/r.git", "https://localhost:" + s + "/r.git",
                                   "https://127.0.0.1:" + f + "/r.git"}) {
        SCOPED_TRACE(url);
        const auto got = fetch(url, 200ms);
        EXPECT_EQ(got.text(), "Cancelled");
        EXPECT_LT(got.took, 200ms + 300ms);
        EXPECT_EQ(net::record().kind, net::Record::Cancelled);
    }
}

TEST_F(StreamLimits, APushPastItsNegotiationRunsOnThroughACancel) {
    ostrel_git_test::SilentPeer silent;
    std::atomic<bool> cancel{true};
    net::Wire wire(ostrel_core::paths::Path("/v"), cancel, net::steady(), nullptr, net::Signs{});
    wire.sent = true;
    const auto got =
        ostrel_git_test::fetch_into((fixture.root() / "w").string(),
                                    "http://127.0.0.1:" + std::to_string(silent.port()) + "/r.git", wire);
    // Not cancelled, it ends at the time limit; its request with data never left, so nothing was taken.
    EXPECT_EQ(got.text(), unreachable + "127.0.0.1 did not answer within 300 ms).");
    EXPECT_GE(got.took, 300ms);
}

TEST_F(StreamLimits, ARefusedConnectionIsToldAtOnce) {
    int port = 0;
    const int fd = ostrel_git_test::listening(1, &port);
    ::close(fd);  // nothing listens there now
    const auto got = fetch("https://127.0.0.1:" + std::to_string(port) + "/r.git");
    EXPECT_EQ(got.text(), unreachable + "failed to connect to 127.0.0.1: Connection refused).");
    EXPECT_LT(got.took, 300ms);
    EXPECT_EQ(net::record().kind, net::Record::Broken);
}

}  // namespace stream_test
