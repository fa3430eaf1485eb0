// Remote runs against a real https git remote: lighttpd with git http-backend, basic auth and a certificate
// authority of its own (with-remote.sh). The TestRemote tests start this binary again beside that remote,
// inside a private keyring session, to run the AtTheTestRemote* suites there; run directly, those skip.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <thread>

#include "ostrel_core/secrets/proxy.hpp"
#include "ostrel_core/secrets/system.hpp"
#include "ostrel_git/init.hpp"
#include "ostrel_git/repo/address.hpp"
#include "support/beside_remote.hpp"
#include "support/connect_proxy.hpp"
#include "support/git_fixture.hpp"
#include "support/remote_run.hpp"

namespace https_remote_test {

using namespace ostrel_git;
using namespace std::chrono_literals;

std::string env(const char* name) {
    const char* v = ::getenv(name);
    return v != nullptr ? v : "";
}

const char* getenv_of(const char* name) {
    return ::getenv(name);
}

TEST(TestRemote, RunsBesideAnHttpsRemote) {
    ostrel_git_test::run_beside_remote(std::filesystem::path(OSTREL_GIT_TESTS_DIR) / "with-remote.sh",
                                       "AtTheTestRemote*.*");
}

class AtTheTestRemote : public ::testing::Test {
  protected:
    void SetUp() override {
        if (env("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (TestRemote)";
        ASSERT_TRUE(ostrel_git::init());
        fixture.repo("w", false);
        url = env("TEST_GIT_URL");
        site = *repo::site(url);
        pair = env("TEST_GIT_USER") + "\n" + env("TEST_GIT_PASSWORD");
    }
    void TearDown() override {
        // What a test changed for the process: the limits and the trusted authority.
        EXPECT_TRUE(ostrel_git::init());
    }

    // Signs for a run at `address` with the sign-in `kept` in the settings' map.
    static net::Signs signs_for(const std::string& address, std::optional<std::string> kept) {
        net::Signs s;
        s.origin = net::Origin::of(address);
        if (kept) s.secrets.emplace(repo::account_for(s.origin->site, std::nullopt), net::Secret(*kept));
        return s;
    }

    ostrel_git_test::Fetched fetch(const std::string& address, net::Signs signs,
                                   std::optional<std::chrono::milliseconds> cancel_after = {},
                                   std::vector<net::Pair>* tried = nullptr) {
        std::atomic<bool> cancel{false};
        net::Wire wire(ostrel_core::paths::Path("/v"), cancel, net::steady(), nullptr, std::move(signs));
        std::thread canceller;
        if (cancel_after) {
            canceller = std::thread([&] {
                std::this_thread::sleep_for(*cancel_after);
                cancel = true;
            });
        }
        auto out = ostrel_git_test::fetch_into((fixture.root() / "w").string(), address, wire);
        if (canceller.joinable()) canceller.join();
        if (tried != nullptr) *tried = wire.signs.tried;
        return out;
    }

    std::string fetched_main() { return fixture.git("w", "rev-parse --verify -q refs/remotes/origin/main"); }

    ostrel_git_test::GitFixture fixture;
    std::string url;
    std::string site;
    std::string pair;
};

TEST_F(AtTheTestRemote, FetchesWithASignInKeptInTheKeyringOrTheSettings) {
    ostrel_core::secrets::System keyring;
    const std::string account = repo::account_for(site, std::nullopt);
    ASSERT_TRUE(keyring.set(account, pair));
    net::Signs in_keyring = signs_for(url, std::nullopt);
    in_keyring.store = &keyring;
    std::vector<net::Pair> tried;
    auto got = fetch(url, std::move(in_keyring), {}, &tried);
    EXPECT_EQ(got.text(), "");
    EXPECT_EQ(tried.size(), 1u);
    EXPECT_EQ(fetched_main().size(), 40u);
    ASSERT_TRUE(keyring.set(account, ""));

    fixture.git("w", "update-ref -d refs/remotes/origin/main");
    got = fetch(url, signs_for(url, pair));
    EXPECT_EQ(got.text(), "");
    EXPECT_EQ(fetched_main().size(), 40u);
}

TEST_F(AtTheTestRemote, AWrongOrMissingSignInIsAskedFor) {
    std::vector<net::Pair> tried;
    EXPECT_EQ(fetch(url, signs_for(url, env("TEST_GIT_USER") + "\nwrong"), {}, &tried).text(),
              "sign-in at " + site + " (refused)");
    EXPECT_EQ(tried.size(), 1u);  // offered once, not again
    EXPECT_EQ(fetch(url, signs_for(url, std::nullopt)).text(), "sign-in at " + site);
    EXPECT_EQ(fetched_main(), "<failed>");
}

TEST_F(AtTheTestRemote, ARemoteThatSendsTheRunOnGetsNoSignIn) {
    const std::string moved = env("TEST_GIT_MOVED");
    const std::string port2 = env("TEST_GIT_PORT2");
    EXPECT_EQ(fetch(moved, signs_for(moved, pair)).text(),
              "The remote sends the app on to “localhost:" + port2 +
                  "”, which asks to sign in. A sign-in is given only to the host it is kept for: where that "
                  "address is the right one, set it as the remote.");
    // lighttpd writes its access log about once a second.
    bool asked_there = false;
    for (int wait = 0; wait < 40 && !asked_there; ++wait) {
        std::this_thread::sleep_for(100ms);
        std::ifstream log(env("TEST_GIT_LOG"));
        for (std::string line; std::getline(log, line);) {
            if (!line.starts_with(port2 + " ")) continue;
            asked_there = asked_there || line.find(" 401 ") != std::string::npos;
            EXPECT_EQ(line.find("Basic"), std::string::npos) << line;
        }
    }
    EXPECT_TRUE(asked_there);
}

TEST_F(AtTheTestRemote, AnUnknownAuthorityIsNotTrusted) {
    ASSERT_EQ(git_libgit2_opts(GIT_OPT_SET_SSL_CERT_LOCATIONS, env("TEST_GIT_OTHER_CA").c_str(), nullptr), 0);
    const std::string told = fetch(url, signs_for(url, pair)).text();
    EXPECT_TRUE(
        told.starts_with("The connection to the remote is not trusted: its certificate could not be "
                         "verified (the SSL certificate is invalid"))
        << told;
}

TEST_F(AtTheTestRemote, APackThatStopsMidwayIsGivenUpOrCancelled) {
    const std::string big = env("TEST_GIT_BIG");
    net::set_limits(net::Limits{300ms, 300ms});
    auto got = fetch(big, signs_for(big, pair));
    EXPECT_EQ(got.text(),
              "The remote could not be reached, or stopped answering (localhost did not answer within "
              "300 ms).");
    net::set_limits(net::Limits{10s, 10s});
    got = fetch(big, signs_for(big, pair), 600ms);
    EXPECT_EQ(got.text(), "Cancelled");
    // Cancelled at 600 ms, it ends long before the 10 s a stalled read is given (a loaded machine may
    // take a while to wind the connection down, so no tighter bound).
    EXPECT_LT(got.took, 600ms + 4s);
}

TEST_F(AtTheTestRemote, ThroughAConnectProxyUnlessTheHostIsExempted) {
    ostrel_git_test::ConnectProxy proxy;
    const std::string host_port = site;  // localhost:PORT
    ASSERT_EQ(::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1), 0);
    auto got = fetch(url, signs_for(url, pair));
    EXPECT_EQ(got.text(), "");
    EXPECT_EQ(proxy.seen(), std::vector<std::string>{"CONNECT " + host_port + " HTTP/1.1"});
    EXPECT_TRUE(ostrel_core::proxy::for_host("localhost", getenv_of));

    ASSERT_EQ(::setenv("NO_PROXY", "localhost", 1), 0);
    EXPECT_FALSE(ostrel_core::proxy::for_host("localhost", getenv_of));
    fixture.git("w", "update-ref -d refs/remotes/origin/main");
    got = fetch(url, signs_for(url, pair));
    ::unsetenv("https_proxy");
    ::unsetenv("NO_PROXY");
    EXPECT_EQ(got.text(), "");
    EXPECT_EQ(fetched_main().size(), 40u);
    EXPECT_EQ(proxy.seen().size(), 1u);  // no CONNECT for the exempted host

    // The remote's own proxy setting, although the run's remote is made without a lookup by name.
    fixture.git("w", "config remote.origin.proxy http://127.0.0.1:" + std::to_string(proxy.port()));
    fixture.git("w", "update-ref -d refs/remotes/origin/main");
    EXPECT_EQ(fetch(url, signs_for(url, pair)).text(), "");
    EXPECT_EQ(proxy.seen().size(), 2u);
}

}  // namespace https_remote_test
