// The summary under a column of a view: fourteen built-in names over the column's values in one group
// ("Sum", "Average", "Min", "Max", "Median", "Stddev", "Range", "Earliest", "Latest", "Checked",
// "Unchecked", "Empty", "Filled", "Unique"), or a summary formula of the base over the local `values`.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases {

// What a summary shows when there is nothing to show: U+2014.
inline constexpr std::string_view kNoSummary = "\u2014";

// The summary text of `values` under the summary name `name` (matched exactly). A built-in name works on
// the values' numbers (numbers and number texts, finite), dates or filled values; when the numbers or
// dates it needs are missing it goes on like any other name: the base's summary formula of that name,
// evaluated with `values` as a list and no current row, shown by `display`; else "—". A formula that does
// not parse or fails shows its error text. Never fails.
std::string summary(std::string_view name, std::span<const expr::Value> values, const Base& base,
                    const expr::Index& index);

}  // namespace ostrel_core::bases
