// A run's wire without a network: throttled progress, remote messages, cancel, which host gets a sign-in and
// how often, and the sentence each failure is told in.
#include "ostrel_git/net/wire.hpp"

#include <gtest/gtest.h>

#include "ostrel_core/secrets/memory_store.hpp"
#include "ostrel_git/lib/lib.hpp"

namespace wire_test {

using namespace ostrel_git::net;
using namespace std::chrono_literals;

class FakeClock final : public Clock {
  public:
    std::chrono::steady_clock::time_point now() const override { return t; }
    std::chrono::steady_clock::time_point t{};
};

struct WireFixture : ::testing::Test {
    WireFixture() { ostrel_git::lib::init(); }

    std::unique_ptr<Wire> make(Signs signs = {}) {
        return std::make_unique<Wire>(
            ostrel_core::paths::Path("/v"), cancel, clock,
            [this](const Progress& p) { reports.push_back(p); }, std::move(signs));
    }

    // Signs for the remote `address` with the kept secret `kept` in the settings' map.
    static Signs for_remote(std::string_view address, std::optional<std::string> kept = std::nullopt) {
        Signs s;
        s.origin = Origin::of(address);
        if (kept) s.secrets.emplace("git:" + s.origin->site, Secret(*kept));
        return s;
    }

    // Asks the wire for credentials; the user and password offered, or none.
    static std::optional<std::pair<std::string, std::string>> ask(
        Wire& w, const char* url, const char* user = nullptr,
        unsigned allowed = GIT_CREDENTIAL_USERPASS_PLAINTEXT) {
        git_credential* cred = nullptr;
        const int rc = w.sign_in(&cred, url, user, allowed);
        if (rc != 0) {
            EXPECT_EQ(rc, GIT_EUSER);
            EXPECT_STREQ(git_error_last()->message, "the remote asks to sign in");
            return std::nullopt;
        }
        EXPECT_EQ(cred->credtype, GIT_CREDENTIAL_USERPASS_PLAINTEXT);
        auto* plain = reinterpret_cast<git_credential_userpass_plaintext*>(cred);
        std::pair<std::string, std::string> out{plain->username, plain->password};
        git_credential_free(cred);
        return out;
    }

    std::atomic<bool> cancel{false};
    FakeClock clock;
    std::vector<Progress> reports;
};

using WireProgress = WireFixture;

TEST_F(WireProgress, ReportsAtMostEvery250msWithTheLatestNumbers) {
    auto w = make();
    auto cb = w->callbacks();
    const auto at = [&](std::chrono::milliseconds t, unsigned done) {
        clock.t = std::chrono::steady_clock::time_point{} + t;
        git_indexer_progress p{};
        p.received_objects = done;
        p.total_objects = 10;
        p.received_bytes = done * 100;
        return cb.transfer_progress(&p, cb.payload);
    };
    EXPECT_EQ(at(0ms, 1), 0);
    EXPECT_EQ(at(100ms, 2), 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(w->progress.done, 2u);  // a throttled update is still applied
    EXPECT_EQ(at(300ms, 3), 0);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].done, 3u);
    EXPECT_EQ(reports[1].total, 10u);
    EXPECT_EQ(reports[1].bytes, 300u);

    cancel = true;
    EXPECT_LT(at(1000ms, 4), 0);  // a stop is always negative: libgit2 takes a positive value as success
    EXPECT_TRUE(w->stopped);
    const auto told = w->failed(Fault{GIT_EUSER, GIT_ERROR_CALLBACK, "cb"}, "https://h/r");
    ASSERT_TRUE(std::holds_alternative<Outcome>(told));
    EXPECT_EQ(std::get<Outcome>(told).kind, Outcome::Cancelled);
}

TEST_F(WireProgress, RemoteMessagesGiveTheirLastLineCleaned) {
    struct Case {
        std::string bytes;
        std::string said;
    };
    const Case cases[] = {
        {"Counting objects:  50%\rCounting objects: 100%\n", "Counting objects: 100%"},
        {"\r\n \n", "Counting objects: 100%"},  // only line breaks: unchanged
        {"  Compressing  \r\r", "Compressing"},
        {"see https://ann:tok@h/r?x=1\n", "see https://h/r"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
    };
    auto w = make();
    auto cb = w->callbacks();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(cb.sideband_progress(c.bytes.data(), static_cast<int>(c.bytes.size()), cb.payload), 0);
        EXPECT_EQ(w->progress.said, c.said);
    }
    cancel = true;
    EXPECT_LT(cb.sideband_progress("x", 1, cb.payload), 0);
    EXPECT_TRUE(w->stopped);
}

TEST_F(WireProgress, APushPastItsNegotiationIsNotStopped) {
    auto w = make();
    auto cb = w->callbacks();
    w->sent = true;
    cancel = true;
    clock.t += 1s;
    EXPECT_EQ(cb.sideband_progress("Resolving deltas\n", 17, cb.payload), 0);
    EXPECT_FALSE(w->stopped);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().said, "Resolving deltas");
}

using WireSignIn = WireFixture;

TEST_F(WireSignIn, OnlyTheOriginsHostFormsGetTheSignIn) {
    struct Case {
        const char* remote;
        const char* url;  // as libgit2 asks
        const char* user;
        bool offered;
        std::optional<std::string> elsewhere;
    };
    const Case cases[] = {
        {"https://Example.org:443/r.git", "https://example.org/r.git", nullptr, true, {}},
        {"https://example.org/r.git", "https://EXAMPLE.org:443/info/refs", nullptr, true, {}},
        {"https://example.org/r.git", "HTTPS://example.org?x", nullptr, true, {}},
        {"https://example.org:8443/r", "https://example.org:8443/r", nullptr, true, {}},
        {"https://[::1]:443/r", "https://[::1]/r", nullptr, true, {}},
        {"https://[::1]/r", "https://::1:443/r", nullptr, true, {}},
        {"https://example.org/r", "https://example.org.evil/r", nullptr, false, "example.org.evil"},
        {"https://example.org/r", "https://other.example:8443/r", nullptr, false, "other.example:8443"},
        {"https://example.org/r", "https://example.org:8443/r", nullptr, false, "example.org:8443"},
        {"https://example.org/r", "http://example.org/r", nullptr, false, {}},
        {"https://example.org/r", "https://eve@other.example/r", "eve", false, {}},
        {"https://example.org/r", "https://example.org/r", "eve", false, {}},
        {"https://al%69ce:pw@example.org/r", "https://alice:pw@example.org/r", "alice", true, {}},
        {"https://al%69ce:pw@example.org/r", "https://al%69ce:pw@EXAMPLE.org:443/r", "alice", true, {}},
        {"https://al%69ce:pw@example.org/r", "https://alice:other@example.org/r", "alice", false, {}},
        {"https://alice@example.org/r", "https://alice@example.org/r", "alice", true, {}},
        {"https://alice@example.org/r", "https://example.org/r", nullptr, false, "example.org"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remote) + " asked at " + c.url);
        auto w = make(for_remote(c.remote, "ann\npw1"));
        const auto got = ask(*w, c.url, c.user);
        EXPECT_EQ(got.has_value(), c.offered);
        if (got) {
            EXPECT_EQ(*got, std::make_pair(std::string("ann"), std::string("pw1")));
        }
        EXPECT_EQ(w->elsewhere, c.elsewhere);
        EXPECT_EQ(w->asked.has_value(), c.offered);
    }
}

TEST_F(WireSignIn, WhereTheKeptSignInComesFrom) {
    ostrel_core::secrets::MemoryStore store;
    ASSERT_TRUE(store.set("git:h.example", "kept\nin-store"));
    ASSERT_TRUE(store.set("git:h.example vault:/v", "own\nsecret"));
    ASSERT_TRUE(store.set("git:bad.example", "no line feed"));
    struct Case {
        const char* name;
        const char* remote;
        std::optional<std::string> in_settings;
        bool own;
        bool store_fails;
        std::optional<std::pair<std::string, std::string>> offered;
    };
    const Case cases[] = {
        {"the settings first", "https://h.example/r", "set\ntings", false, false,
         std::make_pair("set", "tings")},
        {"an empty settings entry counts as none", "https://h.example/r", "", false, false,
         std::make_pair("kept", "in-store")},
        {"the store", "https://h.example/r", {}, false, false, std::make_pair("kept", "in-store")},
        {"the vault's own", "https://h.example/r", {}, true, false, std::make_pair("own", "secret")},
        {"a failing store has nothing", "https://h.example/r", {}, false, true, std::nullopt},
        {"nothing kept", "https://none.example/r", {}, false, false, std::nullopt},
        {"no line feed is unusable", "https://bad.example/r", {}, false, false, std::nullopt},
        {"the password may hold a line feed", "https://h.example/r", "u\np\nq", false, false,
         std::make_pair("u", "p\nq")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Signs s = for_remote(c.remote, c.in_settings);
        s.store = &store;
        if (c.own) s.own.emplace("h.example", "git:h.example vault:/v");
        store.fail_with(c.store_fails ? std::optional<std::string>("no keyring") : std::nullopt);
        auto w = make(std::move(s));
        EXPECT_EQ(ask(*w, c.remote), c.offered);
        if (!c.offered) {
            const auto told = w->failed(fault_of(GIT_EUSER), c.remote);
            const auto site = Origin::of(c.remote)->site;
            EXPECT_EQ(std::get<Problem>(told), (Problem{Problem::SignIn{site, false}}));
        }
    }
    store.fail_with(std::nullopt);
}

TEST_F(WireSignIn, ARefusedPairIsNotOfferedAgainAndThreeAtMost) {
    ostrel_core::secrets::MemoryStore store;
    Signs s = for_remote("https://h.example/r");
    s.store = &store;
    auto w = make(std::move(s));
    ASSERT_TRUE(store.set("git:h.example", "ann\none"));
    ASSERT_TRUE(ask(*w, "https://h.example/r"));
    EXPECT_FALSE(ask(*w, "https://h.example/r"));  // the same pair again: refused, and `kept` tells why
    EXPECT_TRUE(w->kept);
    EXPECT_EQ(std::get<Problem>(w->failed(fault_of(GIT_EUSER), "https://h.example/r")),
              (Problem{Problem::SignIn{"h.example", true}}));

    w = make(for_remote("https://h.example/r"));
    w->signs.store = &store;
    for (const char* pw : {"ann\n1", "ann\n2", "ann\n3"}) {
        ASSERT_TRUE(store.set("git:h.example", pw));
        EXPECT_TRUE(ask(*w, "https://h.example/r")) << pw;
    }
    ASSERT_TRUE(store.set("git:h.example", "ann\n4"));
    EXPECT_FALSE(ask(*w, "https://h.example/r"));
    EXPECT_FALSE(w->kept);
    EXPECT_EQ(w->signs.tried.size(), 3u);

    w = make(for_remote("https://h.example/r", "ann\npw"));
    EXPECT_FALSE(ask(*w, "https://h.example/r", nullptr, GIT_CREDENTIAL_SSH_KEY));
}

TEST_F(WireSignIn, AnOfferedPasswordIsHiddenInEverySpelling) {
    auto w = make(for_remote("https://h.example/r", "ann\np@ss/w"));
    ASSERT_TRUE(ask(*w, "https://h.example/r"));
    EXPECT_EQ(w->clean("remote: p%40ss%2Fw and p@ss/w"), "remote: … and …");
}

using WireFailed = WireFixture;

TEST_F(WireFailed, EachFailureInItsSentence) {
    const std::string unreachable = "The remote could not be reached, or stopped answering (";
    struct Case {
        const char* name;
        Fault fault;
        bool sent;
        std::string told;
    };
    const Case cases[] = {
        {"a dropped TLS connection is no certificate failure",
         {-1, GIT_ERROR_SSL, "SSL error: 0xffffffff - ERROR - Generic error"},
         false,
         unreachable + "SSL error: 0xffffffff - ERROR - Generic error)."},
        {"a certificate that failed its check",
         {GIT_ECERTIFICATE, GIT_ERROR_SSL, "the SSL certificate is invalid"},
         false,
         "The connection to the remote is not trusted: its certificate could not be verified (the SSL "
         "certificate is invalid). Where your organisation signs its servers with a certificate authority of "
         "its own, that one has to be known to this computer."},
        {"network",
         {-1, GIT_ERROR_NET, "failed to connect to h: Connection refused"},
         false,
         unreachable + "failed to connect to h: Connection refused)."},
        {"http, with the address cleaned",
         {-1, GIT_ERROR_HTTP, "unexpected http status code: 502 at https://a:b@h/r?t=x"},
         false,
         unreachable + "unexpected http status code: 502 at https://h/r)."},
        {"os", {-1, GIT_ERROR_OS, "failed to send request"}, false, unreachable + "failed to send request)."},
        {"anything else as it is, {} untouched",
         {-1, GIT_ERROR_REFERENCE, "bad ref {}"},
         false,
         "bad ref {}"},
        {"a push whose pack had begun to leave",
         {-1, GIT_ERROR_NET, "broken pipe"},
         true,
         "The connection ended before the remote said whether it took the branch (broken pipe). It may have: "
         "fetch to see what the remote has."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = make();
        w->sent = c.sent;
        // Only a push that may have been taken is told as one.
        EXPECT_EQ(std::get<Problem>(w->failed(c.fault, "https://h/r")),
                  (Problem{Problem::Message{c.told}, c.sent}));
    }
    auto w = make();
    EXPECT_EQ(
        std::get<Problem>(w->failed(Fault{GIT_EAUTH, GIT_ERROR_HTTP, "auth"}, "https://H.example:443/r")),
        (Problem{Problem::SignIn{"h.example", false}}));
    EXPECT_EQ(std::get<Problem>(w->failed(Fault{GIT_EAUTH, GIT_ERROR_HTTP, "auth"}, "http://[::1]:80/r")),
              (Problem{Problem::SignIn{"::1", false}}));
}

TEST_F(WireFailed, ASignInAskedForByAnotherHostOrAcceptedBefore) {
    auto w = make(for_remote("https://h.example/r", "ann\npw"));
    EXPECT_FALSE(ask(*w, "https://elsewhere.example:8443/r"));
    EXPECT_EQ(
        std::get<Problem>(w->failed(fault_of(GIT_EUSER), "https://h.example/r")),
        (Problem{Problem::Message{
            "The remote sends the app on to “elsewhere.example:8443”, which asks to sign in. A sign-in is "
            "given only to the host it is kept for: where that address is the right one, set it as the "
            "remote."}}));
    EXPECT_FALSE(w->elsewhere);

    // Asked and accepted, then the connection broke: that is told, not a sign-in.
    w = make(for_remote("https://h.example/r", "ann\npw"));
    ASSERT_TRUE(ask(*w, "https://h.example/r"));
    EXPECT_EQ(std::get<Problem>(w->failed(Fault{-1, GIT_ERROR_NET, "reset"}, "https://h.example/r")),
              (Problem{Problem::Message{"The remote could not be reached, or stopped answering (reset)."}}));
}

}  // namespace wire_test
