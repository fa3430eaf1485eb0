// Fetch, pull, push and their plans against the tests' https remote (with-remote.sh; the TestRemote test
// in https_remote_test.cpp starts this binary beside it): each test gets a repository of its own on the
// server, cloned into "w" with the https address as its origin, and a second clone "o" that pushes
// first where the remote must be ahead. Run directly, these tests skip.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ostrel_git/init.hpp"
#include "ostrel_git/net/fetch.hpp"
#include "ostrel_git/net/plan.hpp"
#include "ostrel_git/net/push.hpp"
#include "ostrel_git/net/stream.hpp"
#include "ostrel_git/repo/address.hpp"
#include "support/connect_proxy.hpp"
#include "support/git_fixture.hpp"
#include "support/hooked.hpp"

namespace remote_runs_https_test {

using namespace ostrel_git;
using namespace std::chrono_literals;

std::string env_of(const char* name) {
    const char* v = ::getenv(name);
    return v != nullptr ? v : "";
}

std::string ended_text(const net::Ended& e) {
    if (const auto* p = std::get_if<net::Problem>(&e)) {
        if (const auto* m = std::get_if<net::Problem::Message>(&p->kind)) return m->text;
        return "<sign-in>";
    }
    if (const auto* p = std::get_if<net::Pushed>(&e))
        return "Pushed " + p->to + (p->follows ? " follows" : "");
    if (std::holds_alternative<net::NothingToPush>(e)) return "NothingToPush";
    if (std::holds_alternative<net::Rejected>(e)) return "Rejected";
    if (std::holds_alternative<net::Fetched>(e)) return "Fetched";
    return "Cancelled";
}

class AtTheTestRemoteRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        if (env_of("TEST_GIT_URL").empty()) GTEST_SKIP() << "runs beside the test remote (TestRemote)";
        ASSERT_TRUE(ostrel_git::init());
        static int made = 0;
        name = "runs-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + ".git";
        bare = env_of("TEST_GIT_REPOS") + "/" + name;
        url = "https://localhost:" + env_of("TEST_GIT_URL").substr(std::string("https://localhost:").size());
        url = url.substr(0, url.find("/git/")) + "/git/" + name;
        f.git("", "clone -q --bare '" + env_of("TEST_GIT_REPOS") + "/vault.git' '" + bare + "'");
        f.git("", "clone -q '" + bare + "' w");
        f.git("w", "remote set-url origin " + url);
        f.identity("w");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(bare, ignored);
    }

    net::Wire& wire() {
        net::Signs signs;
        const auto site = repo::site(url);
        signs.secrets.emplace(repo::account_for(*site, std::nullopt),
                              net::Secret(env_of("TEST_GIT_USER") + "\n" + env_of("TEST_GIT_PASSWORD")));
        wire_.emplace(
            f.path("w"), cancel, net::steady(),
            [this](const ostrel_core::git::Progress& p) { reports.push_back(p.said); }, std::move(signs));
        return *wire_;
    }
    // A commit of the clone "o" pushed straight into the server's repository as `branch`; its id.
    std::string ahead(const std::string& branch = "main") {
        if (!std::filesystem::exists(f.root() / "o")) f.git("", "clone -q '" + bare + "' o");
        const std::string id = f.commit("o", "o " + branch);
        f.git("o", "push -q origin HEAD:" + branch);
        return id;
    }
    std::string on_server(const std::string& ref) {
        return f.git("", "--git-dir='" + bare + "' rev-parse " + ref);
    }

    ostrel_git_test::GitFixture f;
    std::string name, bare, url;
    std::atomic<bool> cancel{false};
    std::optional<net::Wire> wire_;
    std::vector<std::string> reports;
};

TEST_F(AtTheTestRemoteRuns, FetchesFromOriginWithADetachedHead) {
    const std::string id = ahead();
    f.git("w", "checkout -q --detach");
    EXPECT_EQ(ended_text(net::fetch(f.path("w"), wire())), "Fetched");
    EXPECT_EQ(f.git("w", "rev-parse refs/remotes/origin/main"), id);
}

TEST_F(AtTheTestRemoteRuns, PullsIntoAnUnbornBranchAndOneThatFollowsNothing) {
    f.repo("e", false);
    f.git("e", "remote add origin " + url);
    net::Wire& w = wire();
    auto unborn = net::pull(f.path("e"), w);
    ASSERT_TRUE(std::holds_alternative<repo::Pulled>(unborn)) << ended_text(std::get<net::Problem>(unborn));
    EXPECT_EQ(std::get<repo::Pulled>(unborn), (repo::Pulled{"refs/heads/main", "refs/remotes/origin/main",
                                                            on_server("main"), std::nullopt, true, false}));

    f.branch("w", "side", true);
    const std::string head = f.git("w", "rev-parse HEAD");
    const std::string id = ahead("side");
    auto side = net::pull(f.path("w"), wire());
    ASSERT_TRUE(std::holds_alternative<repo::Pulled>(side)) << ended_text(std::get<net::Problem>(side));
    EXPECT_EQ(std::get<repo::Pulled>(side),
              (repo::Pulled{"refs/heads/side", "refs/remotes/origin/side", id, head, true, false}));
}

TEST_F(AtTheTestRemoteRuns, APullRefusesWhatAnotherProgramCommittedDuringItsFetch) {
    ahead();
    const ostrel_git_test::Hooked meanwhile(repo::hooks::At::AfterFetch, [&] { f.commit("w", "meanwhile"); });
    auto got = net::pull(f.path("w"), wire());
    ASSERT_TRUE(std::holds_alternative<net::Problem>(got));
    EXPECT_EQ(
        ended_text(std::get<net::Problem>(got)),
        "The repository changed meanwhile (another program committed or checked out a branch). Nothing was "
        "merged; try again.");
}

TEST_F(AtTheTestRemoteRuns, PushesWherePushDefaultSaysAndNowhereElse) {
    struct Case {
        const char* setup;  // git commands in w, ";"-separated
        std::string want;
        const char* pushed;  // the server's branch that has the commit afterwards, or "" for none
    };
    const Case cases[] = {
        {"config push.default simple", "Pushed origin/main", "main"},
        {"config push.default current;config branch.main.merge refs/heads/trunk", "Pushed origin/main",
         "main"},
        {"config push.default upstream;config branch.main.merge refs/heads/trunk", "Pushed origin/trunk",
         "trunk"},
        {"config push.default matching",
         "Git is set up to push in a way the app does not push (push.default = matching): push with your git "
         "tool.",
         ""},
        {"remote add up https://localhost:1/x.git;config branch.main.pushRemote up",
         "This branch is set up to be pushed to the remote “up”, another than the one it follows (“origin”). "
         "The "
         "app pushes to the remote it pulls from: push with your git tool.",
         ""},
    };
    f.git("w", "push -q origin main:trunk");
    const std::string start = on_server("main");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        for (const char* ref : {"refs/heads/main", "refs/heads/trunk"})
            f.git("", "--git-dir='" + bare + "' update-ref " + ref + " " + start);
        ostrel_git_test::GitFixture g;
        g.copy_of(f);
        g.git_all("w", c.setup);
        const std::string before = g.git("", "--git-dir='" + bare + "' for-each-ref");
        const std::string id = g.commit("w", "new");
        wire_.reset();
        net::Wire w(g.path("w"), cancel, net::steady(), nullptr, net::Signs{});
        w.signs.secrets = wire().signs.secrets;
        EXPECT_EQ(ended_text(net::push(g.path("w"), w)), c.want);
        if (*c.pushed != '\0')
            EXPECT_EQ(on_server(c.pushed), id);
        else
            EXPECT_EQ(g.git("", "--git-dir='" + bare + "' for-each-ref"), before);
    }
}

TEST_F(AtTheTestRemoteRuns, AFirstPushFollowsThenThereIsNothingToPush) {
    f.branch("w", "side", true);
    const std::string id = f.commit("w", "side");
    EXPECT_EQ(ended_text(net::push(f.path("w"), wire())), "Pushed origin/side follows");
    EXPECT_EQ(f.git("w", "config branch.side.remote"), "origin");
    EXPECT_EQ(f.git("w", "config branch.side.merge"), "refs/heads/side");
    EXPECT_EQ(on_server("side"), id);
    EXPECT_EQ(f.git("w", "rev-parse refs/remotes/origin/side"), id);
    EXPECT_EQ(ended_text(net::push(f.path("w"), wire())), "NothingToPush");
}

TEST_F(AtTheTestRemoteRuns, APushBehindTheRemoteIsRejected) {
    const std::string theirs = ahead();
    f.commit("w", "ours");
    EXPECT_EQ(ended_text(net::push(f.path("w"), wire())), "Rejected");
    EXPECT_EQ(on_server("main"), theirs);
}

TEST_F(AtTheTestRemoteRuns, AHooksRefusalIsToldWithoutTheSignIn) {
    const std::string hook = bare + "/hooks/pre-receive";
    std::ofstream(hook) << "#!/bin/sh\necho \"no pushes today, " << env_of("TEST_GIT_PASSWORD")
                        << "\" >&2\nexit 1\n";
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    const std::string before = on_server("main");
    f.commit("w", "new");
    EXPECT_EQ(ended_text(net::push(f.path("w"), wire())),
              "The remote did not take the branch (pre-receive hook declined: no pushes today, …).");
    EXPECT_EQ(on_server("main"), before);
    bool shown = false;
    for (const std::string& said : reports) {
        EXPECT_EQ(said.find(env_of("TEST_GIT_PASSWORD")), std::string::npos) << said;
        shown = shown || said == "no pushes today, …";
    }
    EXPECT_TRUE(shown || wire_->progress.said == "no pushes today, …") << wire_->progress.said;
}

TEST_F(AtTheTestRemoteRuns, APushCancelledBeforeItsNegotiationSendsNothing) {
    const std::string before = on_server("main");
    f.commit("w", "new");
    net::Wire& w = wire();
    cancel = true;
    EXPECT_EQ(ended_text(net::push(f.path("w"), w)), "Cancelled");
    EXPECT_FALSE(w.sent);
    EXPECT_EQ(on_server("main"), before);
}

TEST_F(AtTheTestRemoteRuns, AConnectionThatEndsAfterTheNegotiationMayHaveTakenTheBranch) {
    url = env_of("TEST_GIT_DROP") + "/" + name;
    f.git("w", "remote set-url origin " + url);
    f.commit("w", "new");
    const std::string got = ended_text(net::push(f.path("w"), wire()));
    EXPECT_TRUE(got.starts_with("The connection ended before the remote said whether it took the branch (") &&
                got.ends_with("). It may have: fetch to see what the remote has."))
        << got;
}

// The remote's hook answers only after the read time-out (shortened here): the push's request had gone out
// whole, so the remote may have taken it (and here does, once its hook ends).
TEST_F(AtTheTestRemoteRuns, APushWhoseAnswerCameTooLateMayHaveBeenTaken) {
    const std::string hook = bare + "/hooks/pre-receive";
    std::ofstream(hook) << "#!/bin/sh\ncat >/dev/null\nsleep 2\n";
    std::filesystem::permissions(hook, std::filesystem::perms::owner_all);
    const std::string ours = f.commit("w", "late");
    net::set_limits(net::Limits{30'000ms, 700ms});
    const std::string got = ended_text(net::push(f.path("w"), wire()));
    net::set_limits(net::Limits{});
    EXPECT_TRUE(
        got.starts_with("The connection ended before the remote said whether it took the branch (") &&
        got.ends_with(" did not answer within 700 ms). It may have: fetch to see what the remote has."))
        << got;
    EXPECT_TRUE(wire_->sent);
    for (int i = 0; i < 60 && on_server("main") != ours; ++i) std::this_thread::sleep_for(100ms);
    EXPECT_EQ(on_server("main"), ours);
}

// The server closes a kept connection after 1 s without a request (TEST_GIT_BRIEF). A fetch's negotiation
// and a push's pack that come later than that (as a push's packing makes them) go on a new connection.
TEST_F(AtTheTestRemoteRuns, ARequestAfterTheServerClosedTheKeptConnectionGoesOnANewOne) {
    url = env_of("TEST_GIT_BRIEF") + "/" + name;
    f.git("w", "remote set-url origin " + url);
    bool idle = true;
    const ostrel_git_test::Hooked late(repo::hooks::At::BeforeRequest, [&] {
        if (std::exchange(idle, false)) std::this_thread::sleep_for(2500ms);
    });
    const std::string theirs = ahead();
    EXPECT_EQ(ended_text(net::fetch(f.path("w"), wire())), "Fetched");
    EXPECT_EQ(f.git("w", "rev-parse refs/remotes/origin/main"), theirs);
    EXPECT_FALSE(idle);

    f.git("w", "merge -q --ff-only origin/main");
    const std::string ours = f.commit("w", "ours");
    idle = true;
    EXPECT_EQ(ended_text(net::push(f.path("w"), wire())), "Pushed origin/main");
    EXPECT_EQ(on_server("main"), ours);
    EXPECT_FALSE(idle);
}

// A push whose connection is gone before its request could leave, and that finds no new one, was not
// taken: it is told as a remote that could not be reached, without the remote's "may have".
TEST_F(AtTheTestRemoteRuns, APushWhoseRequestCouldNotLeaveIsToldSo) {
    ostrel_git_test::ConnectProxy proxy;
    f.git("w", "config http.proxy http://127.0.0.1:" + std::to_string(proxy.port()));
    const std::string before = on_server("main");
    f.commit("w", "new");
    const ostrel_git_test::Hooked gone(repo::hooks::At::BeforeRequest, [&] {
        proxy.drop();
        std::this_thread::sleep_for(50ms);
    });
    EXPECT_EQ(ended_text(net::push(f.path("w"), wire())),
              "The remote could not be reached, or stopped answering (failed to connect to 127.0.0.1: "
              "Connection refused).");
    EXPECT_EQ(on_server("main"), before);
}

TEST_F(AtTheTestRemoteRuns, PlansConnectToNothing) {
    const std::string with_pair = "https://" + env_of("TEST_GIT_USER") + ":" + env_of("TEST_GIT_PASSWORD") +
                                  "@" + url.substr(std::string("https://").size());
    f.git("w", "remote set-url origin " + with_pair);
    f.commit("w", "new");
    // The server's access log, by lines naming this test's repository: a request of an earlier test may still
    // be written meanwhile (the dropped push's ends late).
    const std::string repo = url.substr(url.find("/git/"));
    const auto asked = [&] {
        std::ifstream in(env_of("TEST_GIT_LOG"), std::ios::binary);
        std::string line;
        int n = 0;
        while (std::getline(in, line)) n += line.find(repo + "/") != std::string::npos ? 1 : 0;
        return n;
    };
    const int asked_before = asked();
    auto push = net::plan(f.path("w"), 8);
    auto pull = net::plan(f.path("w"), 9);
    auto fetch = net::plan(f.path("w"), 7);
    ASSERT_TRUE(push && pull && fetch);
    EXPECT_EQ(push->second, "Branch “main” → " + url + ", branch “main”");
    EXPECT_EQ(pull->second, url + ", branch “main” → branch “main”");
    EXPECT_EQ(fetch->second, "All branches of " + url);
    EXPECT_EQ(push->first.address_hash, net::address_hash(with_pair));
    std::this_thread::sleep_for(1100ms);  // lighttpd writes its access log about once a second
    EXPECT_EQ(asked(), asked_before);

    // The confirmed push, with the address's own pair: nothing else is offered.
    net::Wire w(f.path("w"), cancel, net::steady(), nullptr, net::Signs{});
    w.signs.expect = push->first;
    EXPECT_EQ(ended_text(net::push(f.path("w"), w)), "Pushed origin/main");
}

}  // namespace remote_runs_https_test
