// The text shown for a formula value (`display`) and the fixed text forms of numbers, dates and durations
// it uses; summaries and the table output use the same forms.
#pragma once

#include <cstddef>
#include <string>

#include "ostrel_core/bases/expr/value.hpp"

namespace ostrel_core::bases::expr {

class Index;

// The text of a value: null empty; "true"/"false"; numbers by `fmt_num`; a string itself; dates by
// `fmt_date`; durations by `fmt_dur`; a list its elements' texts joined with ", " (no brackets, nested lists
// flattened); a link its display text, else the basename of the row its target resolves to in `index`, else
// the target; a file the basename of its row; an object "name: value" pairs joined with ", ".
std::string display(const Index& index, const Value& value);
// `display` appended to `out`.
void display_into(std::string& out, const Index& index, const Value& value);
// `display_into` that stops soon after `out` grows past `cap` bytes; false when it did (`out` then holds
// more than `cap` bytes, a part of the text).
bool display_within(std::string& out, const Index& index, const Value& value, std::size_t cap);

// A whole number below 10^15 in magnitude without a fraction ("3", "-12", "0" for -0); else fixed-point with
// six decimals rounded to the nearest (exact ties to even) with trailing zeros and then a trailing "." cut
// ("2.5", "0.333333", "-0"); "NaN", "inf", "-inf". The same in every locale.
std::string fmt_num(double number);
void fmt_num_into(std::string& out, double number);

// "YYYY-MM-DD HH:MM" with a time of day, else "YYYY-MM-DD"; the year with at least four digits.
std::string fmt_date(const DateTime& at, bool has_time);

// The signed counts of years down to seconds that are not zero, as "1 year 2 months -3 days" ("s" unless the
// count is 1 or -1); "0 seconds" when none. Smaller units are left out.
std::string fmt_dur(const Duration& span);

}  // namespace ostrel_core::bases::expr
