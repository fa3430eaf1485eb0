/*
 * Tests the limits kept for each thread: their defaults, their keys, and how `whole` sets the
 * three page caps to zero for one call and then puts back what was there. The tests start from the
 * values 1 to 7, so a lost or swapped field shows up as a wrong number.
 */
#include "ostrel_core/content/limits.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

namespace limits_test {

using namespace ostrel_core::content;

// Puts the thread's limits back after a test that changes them.
class LimitsTest : public ::testing::Test {
  protected:
    void TearDown() override { set_limits(Limits{}); }
};

Limits user_caps() {
    return Limits{1, 2, 3, 4, 5, 6, 7};
}

TEST_F(LimitsTest, DefaultsAndKeys) {
    const Limits d = limits();
    EXPECT_EQ(d, (Limits{4, 32, 50000, 32, 2000, 48, 2000}));
    const char* keys[] = {"view_text_mb", "view_file_mb", "view_rows",  "agent_file_mb",
                          "agent_rows",   "agent_kb",     "agent_lines"};
    // Field i holds i + 1, which ties the order of kAllLimits to the order of the struct. Writing
    // 100 through each reference and comparing the whole struct then shows that no field was
    // missed or reached twice.
    Limits l = user_caps();
    for (std::size_t i = 0; i < kAllLimits.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(key(kAllLimits[i]), keys[i]);
        EXPECT_EQ(field(l, kAllLimits[i]), i + 1);
        field(l, kAllLimits[i]) = 100;
    }
    EXPECT_EQ(l, (Limits{100, 100, 100, 100, 100, 100, 100}));
}

TEST_F(LimitsTest, WholeLiftsThePageCapsOnly) {
    set_limits(user_caps());
    const Limits inside = whole([] { return limits(); });
    EXPECT_EQ(inside, (Limits{0, 0, 0, 4, 5, 6, 7}));
    EXPECT_EQ(limits(), user_caps());
}

TEST_F(LimitsTest, WholeRestoresOnEveryPath) {
    set_limits(user_caps());
    // An early return from the reading operation.
    auto read = [](bool early) -> std::optional<int> {
        if (early) return std::nullopt;
        // Zero inside `whole`, where the page caps are lifted; the user's value of 3 would mean
        // that the lifting failed.
        return static_cast<int>(limits().view_rows);
    };
    EXPECT_EQ(whole([&] { return read(true); }), std::nullopt);
    EXPECT_EQ(limits(), user_caps());
    EXPECT_EQ(whole([&] { return read(false); }), 0);
    // A reading operation that throws.
    EXPECT_THROW(whole([]() -> int { throw std::runtime_error("read failed"); }), std::runtime_error);
    EXPECT_EQ(limits(), user_caps());
    // Nested: the inner call restores the outer zeros, the outer call the user's caps.
    whole([] {
        whole([] { return 0; });
        EXPECT_EQ(limits(), (Limits{0, 0, 0, 4, 5, 6, 7}));
        return 0;
    });
    EXPECT_EQ(limits(), user_caps());
}

TEST_F(LimitsTest, ANewThreadSeesTheDefaults) {
    set_limits(user_caps());
    Limits seen;
    // The join comes before `seen` is read, so the two threads do not touch it at the same time.
    std::thread([&] { seen = limits(); }).join();
    EXPECT_EQ(seen, Limits{});
    EXPECT_EQ(limits(), user_caps());
}

}  // namespace limits_test
