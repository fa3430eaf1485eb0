// The methods of numbers: abs, ceil, floor, round and toFixed.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/bases/expr/call_args.hpp"
#include "ostrel_core/bases/expr/method_name.hpp"
#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/errors/error.hpp"

namespace ostrel_core::bases::expr {

// The method `name` of the number `x` over its evaluated arguments; "numbers have no {name}()" for any
// other name, "toFixed() takes 0 to 100 decimal places" for a count of decimals it cannot write.
errors::Result<Value> number_method(double x, MethodName name, const Args& args);

// `x` rounded to `digits` decimals (cut toward zero and held to a 32-bit integer; NaN is 0; none is 0),
// halves away from zero; a negative count rounds to tens, hundreds, ... When scaling overflows or vanishes,
// `x` itself for positive counts and 0 for negative ones.
double round_to(double x, std::optional<double> digits);

// 10 to the power `n` in double precision: exact up to 10^22, then the nearest that repeated squaring
// reaches, +inf and 0 at the far ends; a handful of steps at most.
double power_of_ten(std::int32_t n);

// The most decimals `to_fixed` writes.
inline constexpr int kMaxFixedDecimals = 100;

// `x` in fixed-point notation with exactly `decimals` digits after the point (0 to 100), rounded to the
// nearest (exact ties to even), never an exponent; "-" before every negative number, -0 included; "NaN",
// "inf", "-inf".
std::string to_fixed(double x, int decimals);

}  // namespace ostrel_core::bases::expr
