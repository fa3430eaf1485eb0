#include "support/remote_app.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "e2e/vault.hpp"

namespace remote_app {

std::string env_of(const char* name) {
    const char* v = ::getenv(name);
    return v != nullptr ? v : "";
}

std::filesystem::path remote_script() {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path tail = std::filesystem::path("ostrel-git") / "tests" / "with-remote.sh";
    const std::filesystem::path beside = self.parent_path() / ".." / ".." / ".." / tail;
    if (std::filesystem::exists(beside)) return beside;
    // quondel-tui/tests/support/ of the sources
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / tail;
}

void sign_in(e2e::PtyApp& app, std::string_view then) {
    ASSERT_TRUE(app.wait_text("User name at localhost:")) << app.screen().text();
    e2e::keep_still(app);  // the prompt came up by itself
    app.type(env_of("TEST_GIT_USER") + "\r");
    ASSERT_TRUE(app.wait_text("Password or token for")) << app.screen().text();
    e2e::keep_still(app);  // it follows a prompt that came up by itself, and waits as that one did
    app.type(env_of("TEST_GIT_PASSWORD") + "\r");
    // Where it was kept is shown until it is closed.
    ASSERT_TRUE(told_after_sign_in(app, "settings.json")) << app.screen().text();
    if (!then.empty()) {
        EXPECT_TRUE(app.wait_text(then)) << app.screen().text();
    }
    e2e::keep_still(app);
    app.type("n");
    ASSERT_TRUE(app.wait_for([](const e2e::Screen& s) { return !s.shows("settings.json"); }))
        << app.screen().text();
}

bool told_after_sign_in(e2e::PtyApp& app, std::string_view text) {
    return app.wait_for(
        [&](const e2e::Screen& s) { return !s.shows("Password or token for") && s.shows(text); });
}

}  // namespace remote_app
