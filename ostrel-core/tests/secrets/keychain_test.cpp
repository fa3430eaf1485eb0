// The keychain store against a real Secret Service: gnome-keyring in a private D-Bus session with a
// throw-away keyring under a temporary home. The Keychain tests start this binary again inside such a
// session (and once without any bus) to run the KeychainSession and KeychainNoBus tests there; run
// directly, those two skip themselves. A machine without dbus-run-session or gnome-keyring fails the test.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_core/secrets/system.hpp"
#include "support/keyring_session.hpp"

namespace keychain_test {

using namespace ostrel_core::secrets;

using ostrel_test::expect_passed;
using ostrel_test::kNoBusFlag;
using ostrel_test::kSessionFlag;
using ostrel_test::on_path;
using ostrel_test::run_inner;

TEST(Keychain, AgainstGnomeKeyringInAPrivateSession) {
    // Both programs are looked for before the inner run, so a missing one is reported with the
    // package to install and not as a failed inner run.
    ASSERT_TRUE(on_path("dbus-run-session"))
        << "dbus-run-session is missing (package dbus-daemon): the keychain "
           "cannot be tested without a private session bus";
    ASSERT_TRUE(on_path("gnome-keyring-daemon"))
        << "gnome-keyring-daemon is missing (package gnome-keyring): the "
           "keychain cannot be tested without a Secret Service";
    expect_passed(run_inner("KeychainSession.*", true));
}

TEST(Keychain, WithoutASessionBusEveryCallSaysSo) {
    expect_passed(run_inner("KeychainNoBus.*", false));
}

// Each test gets a new store object, but the keyring behind it lasts for the whole session. An
// entry left behind would be seen by later tests, so the tests remove what they add as long as the
// keyring is unlocked.
class KeychainSession : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a direct run makes none of
        // these calls on the user's own keyring.
        if (std::getenv(kSessionFlag) == nullptr) GTEST_SKIP() << "runs inside Keychain's private session";
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr)
            << "no session bus inside dbus-run-session";
    }
    System store;
};

// Folds both layers of get into one: a failed call is recorded as a test failure and then reads as
// none, like a missing entry. It uses EXPECT because gtest's fatal asserts need a function
// returning void. The text is copied because got ends with this function.
std::optional<std::string> kept(Store& store, std::string_view name) {
    auto got = store.get(name);
    EXPECT_TRUE(got.has_value()) << (got ? "" : got.error().text());
    if (!got || !*got) return std::nullopt;
    return std::string((*got)->view());
}

TEST_F(KeychainSession, KeepsReplacesAndRemoves) {
    struct Case {
        std::string name;
        std::string value;
    };
    // The third name is the beginning of the second, which is already kept when the third is first
    // looked up, so a lookup by prefix would be caught. The values cover a line break, 3000
    // characters and non-ASCII text.
    const Case cases[] = {
        {"agent-api-key", "sk-123"},
        {"git:example.org vault:/home/u/my notes", "user\npass word"},
        {"git:example.org", std::string(3000, 'x')},
        {"unicode-\xc3\xa4", "\xe2\x82\xac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kept(store, c.name), std::nullopt);
        ASSERT_TRUE(store.set(c.name, "old"));
        ASSERT_TRUE(store.set(c.name, c.value));
        EXPECT_EQ(kept(store, c.name), c.value);
    }
    // Removal has a loop of its own, so all four entries exist side by side until then.
    for (const Case& c : cases) {
        ASSERT_TRUE(forget(store, c.name));
        EXPECT_EQ(kept(store, c.name), std::nullopt);
        EXPECT_TRUE(forget(store, c.name));  // a missing entry is removed all the same
    }
    // libsecret takes C strings, in which this name would end at the NUL and pass for "a".
    EXPECT_FALSE(store.set(std::string("a\0b", 3), "v"));
}

TEST_F(KeychainSession, AnEmptyKeptPasswordReadsAsNone) {
    // Writes through libsecret directly to get an empty password into the keyring. The schema name
    // and attributes have to be the ones the store looks up; with others, get would find nothing
    // and the test would pass without reaching its case. The braces zero the rest of the schema,
    // so a null name ends its attribute list.
    SecretSchema schema{};
    schema.name = "app.quondel.Secret";
    schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    GError* error = nullptr;
    // The attribute pairs are variadic, so the closing nullptr is needed to end them.
    ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_DEFAULT, "empty", "", nullptr, &error,
                                           "service", "Quondel", "account", "empty", nullptr));
    EXPECT_EQ(kept(store, "empty"), std::nullopt);
    EXPECT_TRUE(forget(store, "empty"));
}

TEST_F(KeychainSession, LoadMovesAPlainValueIn) {
    // No entry of this name exists at this point, so load stores the plain value it is handed and
    // says so in moved.
    auto loaded = load(store, "agent-api-key", "plain", false);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->moved);
    EXPECT_EQ(kept(store, "agent-api-key"), "plain");
    EXPECT_TRUE(forget(store, "agent-api-key"));
}

TEST_F(KeychainSession, ThreadsOnOneAccount) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < 6; ++i) {
        // i is captured by copy because the loop goes on changing it. The store and the counter
        // are shared by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, i] {
            for (int k = 0; k < 8; ++k) {
                bool ok = (k % 2 == 0) ? store.set("shared", "v" + std::to_string(i)).has_value()
                                       : store.set("shared", "").has_value();
                // Only success is checked, not the value, since another thread may set the name
                // between these two calls.
                ok = ok && store.get("shared").has_value();
                if (!ok) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(forget(store, "shared"));
}

// Last in this file: the keyring stays locked for the rest of the session.
TEST_F(KeychainSession, ZLockedKeyringIsNoEmptyOne) {
    ASSERT_TRUE(store.set("kept", "v"));
    // A fatal failure inside the helper would end only the helper; the wrapper ends this test as
    // well, before it goes on with an unlocked keyring.
    ASSERT_NO_FATAL_FAILURE(ostrel_test::lock_default_keyring());

    auto got = store.get("kept");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "The keyring is locked.");
    // Locked is a store that is there: no caller may fall back to keeping the secret in the clear.
    EXPECT_EQ(got.error().kind(), ostrel_core::errors::ErrorKind::Other);
    // Without a bus save answers true and leaves the value to the caller; a locked keyring must
    // give an error instead.
    auto refused = save(store, "kept", "new", true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().kind(), ostrel_core::errors::ErrorKind::Unavailable) << refused.error().text();
    auto removed = forget(store, "kept");
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error(), "The keyring is locked.");
    EXPECT_FALSE(store.set("kept", "new"));
    auto loaded = load(store, "kept", "plain", false);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error(), "The keyring is locked.");
}

TEST(KeychainNoBus, FailsWithAClearText) {
    if (std::getenv(kNoBusFlag) == nullptr) GTEST_SKIP() << "runs without a bus, started by Keychain";
    System store;
    auto got = store.get("agent-api-key");
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().text().starts_with("No Secret Service is reachable to keep secrets ("))
        << got.error().text();
    EXPECT_EQ(got.error().kind(), ostrel_core::errors::ErrorKind::Unavailable);
    EXPECT_EQ(save(store, "agent-api-key", "v", true), true);  // no store at all: the caller keeps it
    auto set = store.set("agent-api-key", "v");
    ASSERT_FALSE(set.has_value());
    EXPECT_EQ(set.error(), got.error().text());
    EXPECT_FALSE(forget(store, "agent-api-key"));
    auto loaded = load(store, "agent-api-key", "plain", true);
    // Without a store load still succeeds: the caller gets the plain value back, and move_failed
    // tells that it was not moved.
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->move_failed);
    EXPECT_EQ(loaded->secret->view(), "plain");
}

}  // namespace keychain_test
