// Front-matter texts as formula values, for the vault's rows.
#pragma once

#include <span>
#include <string_view>

#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/props/prop.hpp"

namespace ostrel_core::bases {

// The formula value of one front-matter scalar or list item. A "[[target|shown]]" text is a link (quoted
// or not); another quoted text is a string; an unquoted one is null ("", "~", "null"), a boolean ("true",
// "false"), a number, a date, or else a string. The text keeps its blanks where it stays a string.
expr::Value prop_value(std::string_view text, bool quoted);

// The entries of a front matter that have a key, as formula values in front-matter order: a scalar by
// `prop_value`, a list as a list of them, a nested value as the text of its lines after the first, each
// trimmed, joined by blanks.
expr::Value::Object prop_values(std::span<const props::Prop> props);

}  // namespace ostrel_core::bases
