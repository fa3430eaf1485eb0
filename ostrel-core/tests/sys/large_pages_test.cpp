/*
 * Checks how allocator settings for large pages are joined to what GLIBC_TUNABLES may already
 * hold, and that the user's own settings win. A table covers the pure part, from a current value
 * and a core count to the expected string or none. The second test makes the real restart call,
 * with the variable set so that the call has to return.
 */
#include "ostrel_core/sys/large_pages.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace large_pages_test {

using ostrel_core::sys::tunables_with_large_pages;

// These two go in together or not at all: a user's value for either, even 0, makes the expected
// result none.
constexpr const char* kAdded = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=16777216";

TEST(LargePages, TunablesAddTheSettingsUnlessTheUserChose) {
    struct Case {
        const char* name;
        std::optional<std::string> current;
        unsigned cores;
        std::optional<std::string> expected;
    };
    // Kept apart from kAdded because a user's own threshold drops only this part.
    const std::string threshold = ":glibc.malloc.mmap_threshold=33554432";
    // The heap count is half the cores but at least 2: 8 cores give 4, while 3 give 2.
    const std::string added = std::string(kAdded) + threshold + ":glibc.malloc.arena_max=4";
    const std::string arenas = "glibc.malloc.arena_max=2";
    const std::string other = "glibc.malloc.tcache_count=0";
    const std::string own_threshold = "glibc.malloc.mmap_threshold=65536";
    const Case cases[] = {
        {"unset", std::nullopt, 8, added},
        {"empty", std::string(), 8, added},
        {"other settings kept", other, 8, other + ":" + added},
        {"trailing separator", other + ":", 8, other + ":" + added},
        {"threshold chosen by the user", own_threshold, 8,
         own_threshold + ":" + kAdded + ":glibc.malloc.arena_max=4"},
        {"heap count chosen by the user", arenas, 8, arenas + ":" + kAdded + threshold},
        {"heap count and threshold chosen among others", own_threshold + ":" + arenas, 16,
         own_threshold + ":" + arenas + ":" + kAdded},
        {"one core", std::nullopt, 1, std::string(kAdded) + threshold + ":glibc.malloc.arena_max=2"},
        {"three cores", std::nullopt, 3, std::string(kAdded) + threshold + ":glibc.malloc.arena_max=2"},
        {"sixteen cores", std::nullopt, 16, std::string(kAdded) + threshold + ":glibc.malloc.arena_max=8"},
        {"huge pages refused by the user", "glibc.malloc.hugetlb=0", 8, std::nullopt},
        {"huge pages chosen by the user", other + ":glibc.malloc.hugetlb=2", 8, std::nullopt},
        {"growth chosen by the user", "glibc.malloc.top_pad=0", 8, std::nullopt},
        {"too long to extend", std::string(4080, 'x'), 8, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tunables_with_large_pages(c.current, c.cores), c.expected);
    }
}

TEST(LargePages, NoRestartLeavesTheEnvironmentAsItWas) {
    const char* had = std::getenv("GLIBC_TUNABLES");
    // Copied at once, since setenv may invalidate the pointer from getenv.
    const std::optional<std::string> saved = had ? std::optional<std::string>(had) : std::nullopt;
    ASSERT_EQ(setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", 1), 0);
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // The user's own choice stands: the call returns at once instead of starting the test program again.
    ostrel_core::sys::restart_with_large_pages(argv);
    EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.hugetlb=0");
    ostrel_core::sys::restart_with_large_pages(nullptr);
    EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.hugetlb=0");
    // The variable belongs to the whole process, so later tests must find it as it was, set or
    // unset.
    if (saved) {
        setenv("GLIBC_TUNABLES", saved->c_str(), 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
}

}  // namespace large_pages_test
