/*
 * Checks how text typed by a user becomes a property value. The shape of the result follows the
 * value already there: a scalar stays a scalar and a list stays a list. With no current value the
 * key decides, and tags and aliases become lists. Each case is one call, compared with the whole
 * expected value including its quoted flags.
 */
#include "ostrel_core/bases/typed.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/prop_values.hpp"

namespace typed_test {

using ostrel_core::bases::typed;
using namespace ostrel_core::props;
using namespace test_props;

TEST(BasesTyped, ShapedAfterTheCurrentValue) {
    struct Case {
        const char* name;
        std::string key;
        // Nothing here means the property does not exist yet, which differs from an existing empty
        // list.
        std::optional<Val> current;
        std::optional<std::string> text;
        std::optional<Val> expected;
    };
    // Quoting protects an item: '' is kept as an empty string, while the gap in "a,,b" is dropped.
    // Key names are matched by case, so Tags is an ordinary key.
    const Case cases[] = {
        {"no text", "a", S("x"), std::nullopt, std::nullopt},
        {"scalar keeps its quoted flag", "a", S("1", true), "2", S("2", true)},
        {"unquoted scalar", "a", S("1"), "two", S("two")},
        {"nested becomes an unquoted scalar", "a", Val{Nested{{"a:", "  b: 1"}}}, "x", S("x")},
        {"new plain key", "status", std::nullopt, "a, b", S("a, b")},
        {"new tags read as a flow sequence", "tags", std::nullopt, "a, \"b, c\"",
         L({{"a", false}, {"b, c", true}})},
        {"new aliases split at commas", "aliases", std::nullopt, " x ,y]", L({{"x", false}, {"y]", false}})},
        {"Tags is not tags", "Tags", std::nullopt, "a, b", S("a, b")},
        {"list stays a list", "k", L({{"a", false}}), "b", L({{"b", false}})},
        {"empty text gives an empty list", "k", L({{"a", false}}), "", L({})},
        {"tags over a scalar stay a scalar", "tags", S("a"), "b, c", S("b, c")},
        {"tags lose their leading hashes and empty items", "tags", std::nullopt, "#a, ##b, , c",
         L({{"a", false}, {"b", false}, {"c", false}})},
        {"a quoted empty item stays", "aliases", std::nullopt, "'', b,", L({{"", true}, {"b", false}})},
        {"unquoted empty pieces go", "k", L({}), "a,,b", L({{"a", false}, {"b", false}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The current value is passed as a pointer, null when there is none.
        auto got = typed(c.key, c.current ? &*c.current : nullptr,
                         c.text ? std::optional<std::string_view>(*c.text) : std::nullopt);
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace typed_test
