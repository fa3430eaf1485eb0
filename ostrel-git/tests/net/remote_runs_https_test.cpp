// Fetch, pull, push and their plans against the tests' https remote (with-remote.sh; the TestRemote test
// in https_remote_test.cpp starts this binary beside it): each test gets a repository of its own on the
// server, cloned into "w" with the https address as its origin, and a second clone "o" that pushes
// first where the remote must be ahead. Run directly, these tests skip.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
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

// The indexes of the packs in the folder `pack`.
std::set<std::string> indexes_in(const std::filesystem::path& pack) {
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(pack, ec))
        if (e.path().extension() == ".idx") out.insert(e.path().string());
    return out;
}

struct Entry {
    long in_pack = 0;  // bytes
    long offset = 0;
    std::string base;  // of a delta
};

// What `git verify-pack -v` says of each object of the pack whose index is `idx`, by id.
std::map<std::string, Entry> entries_of(const ostrel_git_test::GitFixture& f, const std::string& idx) {
    std::map<std::string, Entry> out;
    std::istringstream in(f.git("", "verify-pack -v '" + idx + "'"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        std::string id, type;
        long size = 0;
        Entry e;
        if (!(l >> id >> type >> size >> e.in_pack >> e.offset) || id.size() != 40) continue;
        int depth = 0;
        l >> depth >> e.base;
        out[id] = e;
    }
    return out;
}

// A note named `title` of `lines` lines, which compresses well.
std::string long_note(const std::string& title, int lines, int version) {
    std::string text = "# " + title + "\n";
    for (int i = 0; i < lines; ++i)
        text += "Line " + std::to_string(i) + " of the long note, as written " +
                std::to_string(i % 7 == 0 ? version : 0) + ".\n";
    return text;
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

// A push from a repository whose objects are packed (after `git gc`, stored uncompressed here, as
// `pack.compression=0` packs them) sends each object the pack stores whole as the pack holds it, and the
// versions of a note stored as a chain of deltas as deltas; from loose objects it packs as before. The
// server keeps the pack it receives (receive.unpackLimit) and finds the repository whole (git fsck).
TEST_F(AtTheTestRemoteRuns, APushFromAPackSendsWhatThePackHolds) {
    struct Case {
        const char* branch;
        bool packed;
        int versions;  // of the long note, one commit each
    };
    const Case cases[] = {{"loose", false, 1}, {"packed", true, 1}, {"chain", true, 4}};
    f.git("", "--git-dir='" + bare + "' config receive.unpackLimit 1");
    const std::filesystem::path server_packs = std::filesystem::path(bare) / "objects" / "pack";
    const std::filesystem::path local_packs = f.root() / "w" / ".git" / "objects" / "pack";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.branch);
        f.git("w", "checkout -q main");
        f.branch("w", c.branch, true);
        std::vector<std::string> blobs;
        for (int v = 1; v <= c.versions; ++v) {
            f.write(std::string("w/long-") + c.branch + ".md", long_note(c.branch, 4000, v));
            f.commit("w", std::string(c.branch) + " " + std::to_string(v));
            blobs.push_back(f.git("w", std::string("rev-parse HEAD:long-") + c.branch + ".md"));
        }
        const std::string head = f.git("w", "rev-parse HEAD");
        if (c.packed) {
            ASSERT_NE(f.git("w", "-c pack.compression=0 gc -q"), "<failed>");
        }
        const std::set<std::string> before = indexes_in(server_packs);
        EXPECT_EQ(ended_text(net::push(f.path("w"), wire())),
                  std::string("Pushed origin/") + c.branch + " follows");
        EXPECT_EQ(on_server(c.branch), head);
        EXPECT_NE(f.git("", "--git-dir='" + bare + "' fsck --strict --no-dangling"), "<failed>");
        std::vector<std::string> received;
        for (const std::string& idx : indexes_in(server_packs))
            if (!before.contains(idx)) received.push_back(idx);
        ASSERT_EQ(received.size(), 1U);
        const std::map<std::string, Entry> sent = entries_of(f, received[0]);
        ASSERT_EQ(sent.size(), 3U * c.versions + 0U);  // a commit, a tree and a blob a version
        if (!c.packed) continue;
        const std::set<std::string> local = indexes_in(local_packs);
        ASSERT_EQ(local.size(), 1U);
        const std::map<std::string, Entry> held = entries_of(f, *local.begin());
        int deltas = 0;
        for (const std::string& blob : blobs) {
            ASSERT_TRUE(held.contains(blob) && sent.contains(blob));
            const Entry& h = held.at(blob);
            // A delta on a base that is sent too stays one; on a base the remote has, it goes whole.
            const bool base_sent = std::find(blobs.begin(), blobs.end(), h.base) != blobs.end();
            EXPECT_EQ(sent.at(blob).base, base_sent ? h.base : "");
            deltas += base_sent ? 1 : 0;
            // Stored whole: the same bytes (uncompressed, where packing anew compresses).
            if (h.base.empty()) {
                EXPECT_EQ(sent.at(blob).in_pack, h.in_pack);
            }
        }
        // The versions of the note are stored as deltas on each other.
        EXPECT_GE(deltas, c.versions - 2);
    }
}

// Into an empty repository the whole branch goes, from the pack that holds it (the remote's
// advertisement then holds no branch, only its capabilities).
TEST_F(AtTheTestRemoteRuns, APushFromAPackFillsAnEmptyRepository) {
    const std::string empty = bare.substr(0, bare.size() - 4) + "-empty.git";
    f.git("", "init -q --bare '" + empty + "'");
    f.git("", "--git-dir='" + empty + "' config http.receivepack true");
    f.write("w/long.md", long_note("long", 4000, 1));
    const std::string head = f.commit("w", "long");
    ASSERT_NE(f.git("w", "gc -q"), "<failed>");
    f.git("w", "remote set-url origin " + url.substr(0, url.size() - 4) + "-empty.git");
    EXPECT_EQ(ended_text(net::push(f.path("w"), wire())), "Pushed origin/main");
    EXPECT_EQ(f.git("", "--git-dir='" + empty + "' rev-parse main"), head);
    EXPECT_NE(f.git("", "--git-dir='" + empty + "' fsck --strict --no-dangling"), "<failed>");
    std::error_code ignored;
    std::filesystem::remove_all(empty, ignored);
}

// A byte of the local pack changed inside an object the push would copy: the push tells that the pack is
// damaged and sends nothing.
TEST_F(AtTheTestRemoteRuns, APushFromADamagedPackSendsNothing) {
    const std::string before = on_server("main");
    f.write("w/long.md", long_note("long", 4000, 1));
    f.commit("w", "long");
    const std::string blob = f.git("w", "rev-parse HEAD:long.md");
    ASSERT_NE(f.git("w", "-c pack.compression=0 gc -q"), "<failed>");
    const std::set<std::string> local = indexes_in(f.root() / "w" / ".git" / "objects" / "pack");
    ASSERT_EQ(local.size(), 1U);
    const Entry e = entries_of(f, *local.begin()).at(blob);
    std::string pack = *local.begin();
    pack.replace(pack.size() - 4, 4, ".pack");
    std::filesystem::permissions(pack,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    {
        std::fstream io(pack, std::ios::in | std::ios::out | std::ios::binary);
        io.seekg(e.offset + e.in_pack / 2);
        const char was = static_cast<char>(io.get());
        io.seekp(e.offset + e.in_pack / 2);
        io.put(static_cast<char>(was ^ 0x20));
    }
    const std::string name = std::filesystem::path(pack).filename().string();
    EXPECT_EQ(ended_text(net::push(f.path("w"), wire())), "A pack of the repository is damaged (" + name +
                                                              ", object " + blob.substr(0, 12) +
                                                              "): nothing was sent. git fsck tells more.");
    EXPECT_FALSE(wire_->sent);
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
