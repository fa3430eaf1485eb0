/*
 * Table tests of a turn's token arithmetic: the context count of a round, the estimate for a text
 * without a count, and the check for a nearly full context. A missing count stays missing and is
 * not taken as zero, and sums stop at the largest 64-bit value instead of wrapping.
 */
#include "ostrel_agent/turn/usage.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace usage_test {

using namespace ostrel_agent::turn;
using Count = std::optional<std::uint64_t>;
constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

TEST(TurnUsage, TheContextCountOfARound) {
    struct Case {
        Count input, output, own, context;
    };
    // Input alone is enough for a count, output alone is not.
    const Case cases[] = {
        {100, 20, 500, 500},            // the response's own figure first
        {100, 20, std::nullopt, 120},   // else input + output
        {kTop, 5, std::nullopt, kTop},  // saturating
        {100, std::nullopt, std::nullopt, 100},
        {std::nullopt, 20, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, 7, 7},
    };
    for (const Case& c : cases) {
        const Usage u = usage_of(c.input, c.output, c.own);
        EXPECT_EQ(u, (Usage{c.input, c.output, c.context}));
    }
}

TEST(TurnUsage, EstimateIsAThirdOfTheCharactersRoundedUp) {
    struct Case {
        std::string text;
        std::uint64_t tokens;
    };
    // Rounding up: 800 / 3 is 266.67, so 267. The two emoji take eight bytes but are two
    // characters, so one token.
    const Case cases[] = {
        {"", 0},
        {"a", 1},
        {"abc", 1},
        {"abcd", 2},
        {std::string(800, 'x'), 267},
        {"äöü", 1},  // characters, not bytes
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1},
        {"\xff\xfe\xfd\xfc", 2},  // each ill-formed byte a character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(estimate(c.text), c.tokens);
    }
}

TEST(TurnUsage, NearlyFullAtNinetyPercent) {
    struct Case {
        Count count;
        std::uint64_t added;
        std::uint64_t context;
        bool full;
    };
    // Reaching the line counts as full: 28,000 + 800 is 28,800, nine tenths of 32,000. A context
    // of 0 is full at 0.
    const Case cases[] = {
        {28000, 267, 32000, false},  // 28,267 is below 28,800: the next round runs
        {28800, 0, 32000, true},
        {28000, 800, 32000, true},
        {std::nullopt, 1000000, 32000, false},  // no count: never
        {kTop, kTop, 32000, true},              // no wrap to a small number
        {0, 0, 0, true},
    };
    for (const Case& c : cases) EXPECT_EQ(nearly_full(c.count, c.added, c.context), c.full);
}

}  // namespace usage_test
