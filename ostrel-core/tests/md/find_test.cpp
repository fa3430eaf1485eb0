#include "ostrel_core/md/find.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostrel_core::md {
namespace {

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

TEST(FindRanges, LowerCasesBothSidesAndMapsHitsBack) {
    struct Case {
        std::string_view text;
        std::string_view query;
        Ranges hits;
    } cases[] = {
        {"Straße STRASSE", "STRASSE", {{8, 15}}},
        {"Straße STRASSE", "ß", {{4, 6}}},
        {"Straße STRASSE", "SS", {{12, 14}}},
        {"aAaA", "aa", {{0, 2}, {2, 4}}},
        {"aaa", "aa", {{0, 2}}},
        {"ÄPFEL äpfel", "äp", {{0, 3}, {7, 10}}},
        // Character by character: a capital sigma lower-cases to "σ" even at the end of a word.
        {"ΟΔΟΣ οδος", "οσ", {{4, 8}}},
        {"ΟΔΟΣ οδοσ", "ΟΣ", {{4, 8}, {13, 17}}},
        // "İ" lower-cases to "i" and a combining dot: a hit on the "i" covers the whole character.
        {"xİy", "i", {{1, 3}}},
        {"abc", "", {}},
        {"", "a", {}},
        {"a\xFF"
         "b",
         "\xFF",
         {{1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + std::string(c.query));
        Ranges got;
        for (const auto& [start, end] : find_ranges(c.text, c.query))
            got.emplace_back(start.value(), end.value());
        EXPECT_EQ(got, c.hits);
    }
}

}  // namespace
}  // namespace ostrel_core::md
