/*
 * Tests that a Secret overwrites its bytes with zeros before their buffer is released. A release
 * hook copies each buffer into a shared list just before the allocator gets it back; the fixture
 * empties the list and sets the hook before a test, and takes the hook out afterwards. The last
 * two tests cover empty secrets and contents with zero bytes inside.
 */
#include "ostrel_core/secrets/secret.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace secret_test {

using ostrel_core::secrets::Secret;

// What every released buffer held just before it went back to the allocator.
std::vector<std::string> released;

// The size has to be passed on: wiped bytes are all zeros, and a plain C string would end at the
// first one.
void record(const char* bytes, std::size_t size) {
    released.emplace_back(bytes, size);
}

class SecretTest : public ::testing::Test {
  protected:
    void SetUp() override {
        released.clear();
        ostrel_core::secrets::detail::set_release_hook(record);
    }
    void TearDown() override { ostrel_core::secrets::detail::set_release_hook(nullptr); }

    static void expect_wiped(std::size_t buffers, std::size_t size) {
        ASSERT_EQ(released.size(), buffers);
        for (const std::string& bytes : released) EXPECT_EQ(bytes, std::string(size, '\0'));
    }
};

TEST_F(SecretTest, EveryWayOfDroppingWipesTheBytes) {
    struct Case {
        const char* name;
        void (*drop)();
    };
    const Case cases[] = {
        {"destroyed", [] { Secret s("hunter2"); }},
        {"wiped",
         [] {
             Secret s("hunter2");
             s.wipe();
             EXPECT_TRUE(s.empty());
         }},
        {"copy-assigned over",
         [] {
             Secret s("hunter2");
             Secret other("other!!");
             s = other;
             // Clears what the assignment itself released, which leaves the two wipes below as the
             // counted buffers.
             released.erase(released.begin(), released.end());
             EXPECT_EQ(s.view(), "other!!");
             s.wipe();
             other.wipe();
         }},
        {"move-assigned over",
         [] {
             Secret s("hunter2");
             s = Secret("1234567");
         }},
        {"moved then both dropped",
         [] {
             Secret s("hunter2");
             Secret t(std::move(s));
             EXPECT_TRUE(s.empty());
             EXPECT_EQ(t.view(), "hunter2");
         }},
        {"copied then both dropped",
         [] {
             Secret s("hunter2");
             Secret t(s);
         }},
    };
    // In the order of the cases. A move hands its buffer over, so the moved case counts 1, while a
    // copy owns a second buffer and counts 2; the move assignment counts the old buffer and the
    // new one. The texts all have 7 bytes, to fit the one size checked below.
    const std::size_t buffers[] = {1, 1, 2, 2, 1, 2};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        released.clear();
        cases[i].drop();
        expect_wiped(buffers[i], 7);
    }
}

TEST_F(SecretTest, EmptySecretsOwnNoBuffer) {
    Secret s("");
    Secret t = s;
    EXPECT_TRUE(t.empty());
    EXPECT_EQ(s, t);
    s.wipe();
    t.wipe();
    EXPECT_TRUE(released.empty());
}

TEST_F(SecretTest, HoldsAnyBytes) {
    // The length 5 is given because the text has a zero byte at index 1, where a C string would
    // stop and leave just "a".
    const std::string bytes("a\0b\n\xff", 5);
    Secret s(bytes);
    EXPECT_EQ(s.view(), bytes);
    EXPECT_EQ(s, Secret(bytes));
    EXPECT_NE(s, Secret("a"));
}

}  // namespace secret_test
