#include "ostrel_core/bases/expr/number_methods.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

#include "ostrel_core/bases/expr/fault.hpp"

namespace ostrel_core::bases::expr {

double power_of_ten(std::int32_t n) {
    // Up to 10^22 every power is exact, so is every product of them below: the table gives what the
    // loop would.
    static constexpr double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (n >= 0 && n < static_cast<std::int32_t>(std::size(kExact))) return kExact[n];
    if (n < 0 && n > -static_cast<std::int32_t>(std::size(kExact))) return 1.0 / kExact[-n];
    // Square and multiply over the magnitude, then the reciprocal: the base stops growing once it is
    // infinite, so even two billion takes 31 steps.
    std::uint32_t e = n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    double base = 10.0;
    double p = 1.0;
    while (e != 0) {
        if (e & 1u) p *= base;
        e >>= 1;
        if (std::isinf(p)) break;
        base *= base;
    }
    return n < 0 ? 1.0 / p : p;
}

double round_to(double x, std::optional<double> digits) {
    double p = 1.0;
    if (digits) {
        constexpr double lo = std::numeric_limits<std::int32_t>::min();
        constexpr double hi = std::numeric_limits<std::int32_t>::max();
        const double n = std::isnan(*digits) ? 0.0 : std::trunc(std::clamp(*digits, lo, hi));
        p = power_of_ten(static_cast<std::int32_t>(n));
    }
    const double r = std::round(x * p) / p;
    if (std::isfinite(r) || !std::isfinite(x)) return r;
    return p > 1.0 ? x : 0.0;
}

std::string to_fixed(double x, int decimals) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    // The largest double has 309 whole digits; with a sign, a point and 100 decimals it fits.
    char buf[420];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return "NaN";
    return std::string(buf, end);
}

errors::Result<Value> number_method(double x, MethodName name, const Args& args) {
    if (name.id == Method::Abs) return errors::Result<Value>(std::in_place, std::fabs(x));
    if (name.id == Method::Ceil) return errors::Result<Value>(std::in_place, std::ceil(x));
    if (name.id == Method::Floor) return errors::Result<Value>(std::in_place, std::floor(x));
    if (name.id == Method::Round) return errors::Result<Value>(std::in_place, round_to(x, arg_num(args, 0)));
    if (name.id == Method::ToFixed) {
        const double n = std::trunc(arg_num(args, 0).value_or(0.0));
        if (!(n >= 0 && n <= kMaxFixedDecimals))
            return fault("toFixed() takes 0 to " + std::to_string(kMaxFixedDecimals) + " decimal places");
        return errors::Result<Value>(std::in_place, to_fixed(x, static_cast<int>(n)));
    }
    return fault("numbers have no " + std::string(name.text) + "()");
}

}  // namespace ostrel_core::bases::expr
