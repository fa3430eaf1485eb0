/*
 * Block-level Markdown readers are checked here on small tables of lines: display math, embeds
 * standing on a line of their own, and table rows. The first two give an optional result, so the
 * tables keep "no match" apart from a match whose contents are empty.
 */
#include "ostrel_core/md/blocks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel_core::md {
namespace {

using Lines = std::vector<std::string_view>;

TEST(DisplayMath, OneLineAndManyLines) {
    // The number is the index of the last line taken. Lines are joined with a space, so "$$", "a",
    // "b$$" gives " a b", starting with the empty rest of the opening line. Without a closing "$$"
    // the math runs to the last line.
    struct Case {
        Lines lines;
        std::optional<std::pair<std::string, std::size_t>> math;
    } cases[] = {
        {{"$$x$$"}, {{"x", 0}}},
        {{"  $$ x + y $$  "}, {{" x + y ", 0}}},
        {{"$$$$"}, {{"", 0}}},
        {{"$$", "a", "b$$", "after"}, {{" a b", 2}}},
        {{"$$ x", "  y  ", "$$ "}, {{" x   y   ", 2}}},
        {{"$$", "a $$ b $$  "}, {{" a $$ b ", 1}}},
        {{"$$", "a", "b"}, {{" a b", 2}}},
        {{"$$"}, {{"", 0}}},
        {{"$ x $"}, std::nullopt},
        {{"a $$x$$"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        EXPECT_EQ(display_math(c.lines, 0), c.math);
    }
    // With no lines, index 0 is already out of range and must give no value.
    EXPECT_FALSE(display_math(Lines{}, 0));
}

TEST(EmbedLine, WikiAndImageForms) {
    // The part after the pipe must be a number as a whole: " 12.5 " counts, "300px" does not. In a
    // path "%20" is decoded but "%2F" stays.
    struct Case {
        std::string_view line;
        std::optional<std::pair<std::string, std::optional<float>>> result;
    } cases[] = {
        {"![[photo.png|300]]", {{"photo.png", 300.0f}}},
        {"  ![[photo.png| 12.5 ]]  ", {{"photo.png", 12.5f}}},
        {"![[photo.png|wide]]", {{"photo.png", std::nullopt}}},
        {"![[photo.png|300px]]", {{"photo.png", std::nullopt}}},
        {"![[Plan#Goals]]", {{"Plan#Goals", std::nullopt}}},
        {"![[]]", {{"", std::nullopt}}},
        {"![[x]] y", std::nullopt},
        {"![alt](my%20pic%2Fx.png)", {{"my pic%2Fx.png", std::nullopt}}},
        {"![a](b) (c)", {{"b) (c", std::nullopt}}},
        {"![alt]", std::nullopt},
        {"[[x]]", std::nullopt},
        {"![[x]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(embed(c.line), c.result);
    }
}

TEST(TableRows, SeparatorRowsAndEmptyCells) {
    // A row goes when its cells hold just dashes and colons; the "x" saves "| - | x |".
    const Lines lines{"| a | b |", "|---|:---:|", "| a | |", "| - | x |", "-|:"};
    const std::vector<std::vector<std::string>> rows{{"a", "b"}, {"a", ""}, {"-", "x"}};
    EXPECT_EQ(table_rows(lines), rows);
}

}  // namespace
}  // namespace ostrel_core::md
