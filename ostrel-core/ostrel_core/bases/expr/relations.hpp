// Equality and ordering of formula values as the operators "==", "!=", "<", ">", "<=" and ">=" see them.
// Equality is by the pair of kinds (null equals an empty text, list or object; a number equals a text that
// reads as it; links and files equal when they name the same row); a duration never equals anything, not
// even an identical duration. Ordering is partial: null, lists, links, files and objects are incomparable.
#pragma once

#include <compare>
#include <optional>

#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases::expr {

// The "==" rule; symmetric. Links resolve through `index`.
bool equal(const Index& index, const Value& a, const Value& b);

// The ordering of "<", ">", "<=" and ">="; none when the two are incomparable.
std::optional<std::strong_ordering> compare(const Value& a, const Value& b);

}  // namespace ostrel_core::bases::expr
