/*
 * Tests how a secret moves between the plain settings and a keyring-like store, with MemoryStore
 * in place of a real keyring. The tests check both what load, save, read and forget return and
 * what the store holds afterwards. For a save the kind of failure matters: an unavailable store
 * allows a fallback to the settings, one that refuses does not. A failure set with fail_with stays
 * until it is replaced or cleared with nullopt, so the order of calls within a test counts.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ostrel_core/secrets/keeping.hpp"
#include "ostrel_core/secrets/memory_store.hpp"

namespace secret_keeping_test {

using namespace ostrel_core::secrets;

// Copies the bytes out, since a view into the Secret would dangle once got goes out of scope. A
// failed read gives nullopt just as an empty slot does; the EXPECT is what tells the two apart.
std::optional<std::string> kept(MemoryStore& store, std::string_view name) {
    auto got = store.get(name);
    EXPECT_TRUE(got.has_value());
    if (!got || !*got) return std::nullopt;
    return std::string((*got)->view());
}

// A kept value wins over a plain one, and moved is true even then: with k kept and p plain, the
// secret is k, the store still holds k, and moved says that the plain copy has been dealt with.
TEST(SecretsLoad, Table) {
    struct Case {
        const char* what;
        std::optional<std::string> in_store;  // kept before the load
        bool store_fails;
        std::optional<std::string> plain;
        // Lets the load go on without the store: it then succeeds with the plain value, or with
        // none, and sets move_failed. When this is false, a failing store makes the whole load an
        // error.
        bool keep;
        // expected
        bool unavailable;
        std::optional<std::string> secret;
        bool move_failed;
        bool moved;
        std::optional<std::string> after;  // kept after the load
    };
    const Case cases[] = {
        {"nothing anywhere", {}, false, {}, false, false, {}, false, false, {}},
        {"kept only", "k", false, {}, false, false, "k", false, false, "k"},
        {"plain moved in", {}, false, "p", false, false, "p", false, true, "p"},
        {"empty plain is no value", {}, false, "", false, false, {}, false, false, {}},
        {"newer kept value wins over a stale plain one", "k", false, "p", false, false, "k", false, true,
         "k"},
        {"same value in both", "p", false, "p", false, false, "p", false, true, "p"},
        {"no store, no keep", {}, true, "p", false, true, {}, false, false, {}},
        {"no store, keep", {}, true, "p", true, false, "p", true, false, {}},
        {"no store, keep, no plain", {}, true, {}, true, false, {}, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStore store;
        if (c.in_store) {
            ASSERT_TRUE(store.set(kAgentKey, *c.in_store));
        }
        if (c.store_fails) store.fail_with("The keyring is locked.");
        // Keeps an absent plain value apart from an empty one on the way in, though load treats
        // both as no value.
        std::optional<std::string_view> plain;
        if (c.plain) plain = *c.plain;
        auto loaded = load(store, kAgentKey, plain, c.keep);
        ASSERT_EQ(!loaded.has_value(), c.unavailable);
        // The failure has to be cleared first, or the look into the store by kept would fail as
        // well.
        store.fail_with(std::nullopt);
        EXPECT_EQ(kept(store, kAgentKey), c.after);
        if (!loaded) {
            EXPECT_EQ(loaded.error(), "The keyring is locked.");
            continue;
        }
        EXPECT_EQ(
            loaded->secret ? std::optional<std::string>(std::string(loaded->secret->view())) : std::nullopt,
            c.secret);
        EXPECT_EQ(loaded->move_failed, c.move_failed);
        EXPECT_EQ(loaded->moved, c.moved);
    }
}

// Reading succeeds with nothing and writing fails, so the load breaks at the move and not before
// it. Unlike a failed read with keep false, this still hands back the plain value, and move_failed
// tells the caller that the store did not take it.
TEST(SecretsLoad, AMoveThatFailsKeepsThePlainValue) {
    // A store that reads but cannot write, as a keyring that refuses new items.
    struct ReadOnly final : Store {
        Result<std::optional<Secret>> get(std::string_view) override { return std::optional<Secret>(); }
        Status set(std::string_view, std::string_view) override {
            return std::unexpected(ostrel_core::errors::Error::own(
                ostrel_core::errors::ErrorKind::Other, "Cannot create an item in a locked collection"));
        }
    } store;
    auto loaded = load(store, "git:example.org", "pw", false);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(loaded->secret->view(), "pw");
    EXPECT_TRUE(loaded->move_failed);
    EXPECT_FALSE(loaded->moved);
}

// The value of save tells whether the secret falls back to the settings: false once the store has
// dealt with it, true when the store is unavailable and the last argument allows the fallback.
// With that argument false the store's error comes back instead.
TEST(SecretsSave, FallBackAndForget) {
    MemoryStore store;
    EXPECT_EQ(save(store, "a", "v", false), false);
    EXPECT_EQ(kept(store, "a"), "v");
    // Saving an empty text removes the item rather than keeping an empty one, so the size drops
    // from 1 to 0.
    EXPECT_EQ(save(store, "a", "", false), false);
    EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(forget(store, "never kept"));

    store.fail_with("no bus", ostrel_core::errors::ErrorKind::Unavailable);
    EXPECT_EQ(save(store, "a", "v", true), true);
    auto failed = save(store, "a", "v", false);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), "no bus");
    EXPECT_FALSE(forget(store, "a"));

    // A store that is there but refuses (a locked keyring) is no reason to keep the value in the clear.
    store.fail_with("The keyring is locked.");
    auto locked = save(store, "a", "v", true);
    ASSERT_FALSE(locked.has_value());
    EXPECT_EQ(locked.error(), "The keyring is locked.");
}

// Where a secret goes, as the last answer of a store tells it: texts that say so read it.
TEST(SecretsPlace, TheLastAnswerTellsIt) {
    MemoryStore store;
    ASSERT_TRUE(read(store, "a"));
    // place() takes no store: it answers from state that the last read or save left behind, so
    // each check has to follow directly on the call it is about.
    EXPECT_EQ(place(), Place::Store);
    store.fail_with("The keyring is locked.");
    EXPECT_FALSE(read(store, "a"));
    EXPECT_EQ(place(), Place::Refused);
    store.fail_with("no bus", ostrel_core::errors::ErrorKind::Unavailable);
    EXPECT_FALSE(read(store, "a"));
    EXPECT_EQ(place(), Place::Settings);
    store.fail_with(std::nullopt);
    EXPECT_TRUE(save(store, "a", "v", true));
    EXPECT_EQ(place(), Place::Store);
}

// The empty text is set on the store directly, because save would remove the item and leave
// nothing to read.
TEST(SecretsStore, EmptyKeptTextReadsAsNone) {
    MemoryStore store;
    ASSERT_TRUE(store.set("a", ""));
    EXPECT_EQ(kept(store, "a"), std::nullopt);
}

}  // namespace secret_keeping_test
