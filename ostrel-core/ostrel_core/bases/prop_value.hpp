// Front-matter texts as formula values, for the vault's rows.
#pragma once

#include <string_view>

#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases {

// The formula value of one front-matter scalar or list item. A "[[target|shown]]" text is a link (quoted
// or not); another quoted text is a string; an unquoted one is null ("", "~", "null"), a boolean ("true",
// "false"), a number, a date, or else a string. The text keeps its blanks where it stays a string.
expr::Value prop_value(std::string_view text, bool quoted);

}  // namespace ostrel_core::bases
