#include "ostrel_core/sys/large_pages.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace large_pages_test {

using ostrel_core::sys::tunables_with_large_pages;

constexpr const char* kAdded = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=16777216";

TEST(LargePages, TunablesAddTheSettingsUnlessTheUserChose) {
    struct Case {
        const char* name;
        std::optional<std::string> current;
        std::optional<std::string> expected;
    };
    const std::string other = "glibc.malloc.arena_max=2";
    const Case cases[] = {
        {"unset", std::nullopt, std::string(kAdded)},
        {"empty", std::string(), std::string(kAdded)},
        {"other settings kept", other, other + ":" + kAdded},
        {"trailing separator", other + ":", other + ":" + kAdded},
        {"huge pages refused by the user", "glibc.malloc.hugetlb=0", std::nullopt},
        {"huge pages chosen by the user", other + ":glibc.malloc.hugetlb=2", std::nullopt},
        {"growth chosen by the user", "glibc.malloc.top_pad=0", std::nullopt},
        {"too long to extend", std::string(4080, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tunables_with_large_pages(c.current), c.expected);
    }
}

TEST(LargePages, NoRestartLeavesTheEnvironmentAsItWas) {
    const char* had = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> saved = had ? std::optional<std::string>(had) : std::nullopt;
    ASSERT_EQ(setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", 1), 0);
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // The user's own choice stands: the call returns at once instead of starting the test program again.
    ostrel_core::sys::restart_with_large_pages(argv);
    EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.hugetlb=0");
    ostrel_core::sys::restart_with_large_pages(nullptr);
    EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.hugetlb=0");
    if (saved) {
        setenv("GLIBC_TUNABLES", saved->c_str(), 1);
    } else {
        unsetenv("GLIBC_TUNABLES");
    }
}

}  // namespace large_pages_test
