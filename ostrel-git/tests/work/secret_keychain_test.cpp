// The sign-in thread against the system's password store: gnome-keyring in a private D-Bus session (kept
// and forgotten, as libsecret itself then finds it; a locked keyring refuses both), and a system without
// any bus (the sign-in goes to the settings). The outer test runs this binary again in each of the two;
// run directly, the inner tests skip themselves.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include "ostrel_core/secrets/system.hpp"
#include "ostrel_git/work/worker.hpp"
#include "support/keyring_session.hpp"
#include "support/work_layer.hpp"

namespace secret_keychain_test {

using ostrel_core::secrets::Secret;
using ostrel_git::work::Worker;

TEST(GitKeychain, InAPrivateSessionAndWithoutABus) {
    ASSERT_TRUE(ostrel_test::on_path("dbus-run-session"))
        << "dbus-run-session is missing (package dbus-daemon)";
    ASSERT_TRUE(ostrel_test::on_path("gnome-keyring-daemon")) << "gnome-keyring-daemon is missing";
    ostrel_test::expect_passed(ostrel_test::run_inner("GitKeychainSession.*", true));
    ostrel_test::expect_passed(ostrel_test::run_inner("GitKeychainNoBus.*", false));
}

// The result of keeping (10) or forgetting (11) the sign-in for h.example of the vault "/v".
std::string kept(std::uint8_t op, ostrel_core::secrets::Store& store) {
    auto worker = Worker::start([] {});
    EXPECT_TRUE(worker);
    if (!worker) return "";
    EXPECT_TRUE(worker->keep(op, "h.example", "/v", Secret("ann\npw"), 1, store));
    auto done = worker->side.second.receive_for(std::chrono::seconds(60));
    return done.value ? ostrel_git_test::told(*done.value) : "<none>";
}

// What libsecret itself finds kept for the account.
std::optional<std::string> found(const char* account) {
    SecretSchema schema{};
    schema.name = "app.quondel.Secret";
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    GError* error = nullptr;
    gchar* password = secret_password_lookup_sync(&schema, nullptr, &error, "service", "Quondel", "account",
                                                  account, nullptr);
    EXPECT_EQ(error, nullptr);
    if (password == nullptr) return std::nullopt;
    std::string out = password;
    secret_password_free(password);
    return out;
}

constexpr const char* kAccount = "git:h.example vault:/v";

TEST(GitKeychainSession, KeepForgetAndLocked) {
    if (std::getenv(ostrel_test::kSessionFlag) == nullptr)
        GTEST_SKIP() << "runs inside GitKeychain's session";
    ostrel_core::secrets::System store;
    EXPECT_EQ(kept(10, store), "secret 10 h.example /v ann\npw -");
    EXPECT_EQ(found(kAccount), "ann\npw");
    EXPECT_EQ(kept(11, store), "secret 11 h.example /v ann\npw -");
    EXPECT_EQ(found(kAccount), std::nullopt);

    EXPECT_EQ(kept(10, store), "secret 10 h.example /v ann\npw -");
    ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());
    // A locked keyring is a store that is there: its failure is told (gnome-keyring's own words), and the
    // sign-in does not go to the settings.
    const std::string refused = kept(10, store);
    EXPECT_TRUE(refused.starts_with("secret 10 h.example /v ann\npw ")) << refused;
    EXPECT_NE(refused.find("locked"), std::string::npos) << refused;
    EXPECT_FALSE(refused.ends_with("in settings")) << refused;
    // A locked keyring removes nothing: the forget says it failed.
    EXPECT_EQ(kept(11, store), "secret 11 h.example /v ann\npw The keyring is locked.");
}

TEST(GitKeychainNoBus, KeptInTheSettings) {
    if (std::getenv(ostrel_test::kNoBusFlag) == nullptr)
        GTEST_SKIP() << "runs without a bus, started by GitKeychain";
    ostrel_core::secrets::System store;
    EXPECT_EQ(kept(10, store), "secret 10 h.example /v ann\npw - in settings");
    EXPECT_EQ(kept(11, store), "secret 11 h.example /v ann\npw - in settings");
}

}  // namespace secret_keychain_test
