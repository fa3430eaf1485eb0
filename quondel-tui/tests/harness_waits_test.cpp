// The end-to-end tests' waits on a loaded machine: a wait's limit runs out only while the program rests, so
// a program slowed by the machine's load (working all along, in itself or in a process it started) is
// waited for, as is a file it writes, while one that rests without showing what is awaited still fails at
// the limit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/pty_app.hpp"
#include "e2e/vault.hpp"

namespace {

using namespace std::chrono_literals;

// A shell busy counting (no process started, no sleep: it runs all along), then "counted".
const std::string kCount = "i=0; while [ $i -lt 1000000 ]; do i=$((i+1)); done; echo counted";

std::unique_ptr<e2e::PtyApp> shell(const e2e::TempVault& v, const std::string& script) {
    e2e::Launch launch = v.launch();
    launch.path = "/bin/sh";
    launch.args = {"-c", script};
    return e2e::PtyApp::start(launch);
}

TEST(HarnessWaits, AProgramStillWorkingAtTheLimitIsWaitedFor) {
    const struct {
        const char* where;
        std::string script;
    } cases[] = {
        {"in the program", kCount},
        {"in a process it started", "(" + kCount + "); echo done"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        e2e::TempVault v("waits");
        auto app = shell(v, c.script);
        ASSERT_TRUE(app);
        // The count takes far longer than the limit even on a quiet machine.
        EXPECT_TRUE(app->wait_text("counted", 100ms)) << app->screen().text();
    }
}

TEST(HarnessWaits, AFileAProgramStillWorkingWritesIsWaitedFor) {
    e2e::TempVault v("waits");
    const std::filesystem::path file = v.dir / "counted";
    auto app = shell(v, kCount + " > '" + file.string() + "'; sleep 60");
    ASSERT_TRUE(app);
    EXPECT_TRUE(e2e::becomes([&] { return e2e::slurp(file) == "counted\n"; }, 100ms));
}

TEST(HarnessWaits, AProgramRestingAtTheLimitFailsThere) {
    e2e::TempVault v("waits");
    auto app = shell(v, "echo resting; sleep 60; echo woke");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->wait_text("resting"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(app->wait_text("woke", 300ms));
    // The limit, not the two minutes a working program may have more.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

}  // namespace
