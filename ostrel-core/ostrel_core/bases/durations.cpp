/*
 * Reads a text such as "1 day 2 hours" into one count per unit and lets `expr::make_span` build
 * the span from them. Each pass of the loop in `parse_duration` takes one sign, number and unit
 * and adds to the same counts, so a unit named twice adds up. `add_fraction` moves a fraction into
 * smaller units. The first part that cannot be read, or a count that overflows, ends the reading
 * with none.
 */
#include "ostrel_core/bases/durations.hpp"

#include <array>

#include "ostrel_core/bases/expr/span.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases {

namespace {

using expr::Counts;
using expr::Unit;

// A fraction of 18 digits times the 604,800 seconds of a week is about 6 * 10^23, too large for 64
// bits.
__extension__ typedef unsigned __int128 Wide;

struct UnitText {
    std::string_view text;
    Unit unit;
};

// Words are compared exactly, which keeps "M" for months apart from "m" for minutes.
constexpr std::array<UnitText, 21> kUnitTexts = {{
    {"y", Unit::Year},         {"year", Unit::Year},      {"years", Unit::Year}, {"M", Unit::Month},
    {"month", Unit::Month},    {"months", Unit::Month},   {"w", Unit::Week},     {"week", Unit::Week},
    {"weeks", Unit::Week},     {"d", Unit::Day},          {"day", Unit::Day},    {"days", Unit::Day},
    {"h", Unit::Hour},         {"hour", Unit::Hour},      {"hours", Unit::Hour}, {"m", Unit::Minute},
    {"minute", Unit::Minute},  {"minutes", Unit::Minute}, {"s", Unit::Second},   {"second", Unit::Second},
    {"seconds", Unit::Second},
}};

// Seconds per unit, from weeks down.
constexpr std::array<std::int64_t, 7> kSeconds = {0, 0, 604'800, 86'400, 3'600, 60, 1};

// The counts and `kSeconds` are both indexed by the value of the unit, so `kSeconds` must keep the
// order of `Unit`.
std::size_t at(Unit u) {
    return static_cast<std::size_t>(u);
}

bool durations_is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Moves `i` past white space.
void skip_space(std::string_view s, std::size_t& i) {
    while (i < s.size()) {
        const text::Decoded d = text::decode_at(s, i);
        if (!text::is_white_space(d.cp)) return;
        i += d.len;
    }
}

// On overflow `to` already holds the wrapped sum, so a caller must drop the counts when this gives
// false.
bool add_checked(std::int64_t& to, std::int64_t n) {
    return !__builtin_add_overflow(to, n, &to);
}

// Adds the fraction `digits` (no trailing zeros, at most 18) of one `unit` to `c`, carried down as whole
// smaller units; false when it does not come out whole.
bool add_fraction(Counts& c, Unit unit, std::string_view digits, std::int64_t sign) {
    Wide f = 0;
    Wide scale = 1;
    for (char d : digits) {
        f = f * 10 + static_cast<unsigned>(d - '0');
        scale *= 10;
    }
    switch (unit) {
        case Unit::Year: {
            // Half a year is 5 * 12 / 10 = 6 months. For 0.1 the product 12 leaves a remainder of
            // 2, so it is refused.
            if (f * 12 % scale != 0) return false;
            return add_checked(c[at(Unit::Month)], sign * static_cast<std::int64_t>(f * 12 / scale));
        }
        case Unit::Month:
            // A month has no fixed length in days, so no fraction of it can be carried down.
            return false;
        case Unit::Second:
            return false;
        default: {
            // For 1.5 days this is 5 * 86,400, and division by the scale of 10 leaves 43,200
            // seconds.
            const Wide product = f * static_cast<Wide>(kSeconds[at(unit)]);
            if (product % scale != 0) return false;
            // Below the unit's length in seconds, so it fits.
            auto seconds = static_cast<std::int64_t>(product / scale);
            // Starts at the next smaller unit and hands the remainder on: 43,200 seconds become 12
            // hours, 0 minutes and 0 seconds.
            for (std::size_t u = at(unit) + 1; u <= at(Unit::Second); ++u) {
                const std::int64_t n = seconds / kSeconds[u];
                seconds -= n * kSeconds[u];
                if (!add_checked(c[u], sign * n)) return false;
            }
            return true;
        }
    }
}

}  // namespace

std::optional<expr::Duration> parse_duration(std::string_view input) {
    const std::string_view s = text::trim(input);
    if (s.empty()) return std::nullopt;
    Counts c{};
    int first_sign = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // The sign.
        int sign = 0;
        if (s[i] == '+' || s[i] == '-') {
            sign = s[i] == '-' ? -1 : 1;
            ++i;
            skip_space(s, i);
        }
        // The first part settles the sign of the whole text, plus when it has none: "-1h 30m" is
        // minus 90 minutes, while "1h -30m" is refused.
        if (first_sign == 0) {
            first_sign = sign == 0 ? 1 : sign;
        } else if (sign == 0) {
            sign = first_sign;
        } else if (sign != first_sign) {
            return std::nullopt;
        }
        sign = first_sign;
        // The number.
        const std::size_t start = i;
        while (i < s.size() && (durations_is_digit(s[i]) || s[i] == '.')) ++i;
        const std::string_view number = s.substr(start, i - start);
        const std::size_t dot = number.find('.');
        const std::string_view whole = number.substr(0, dot);
        std::string_view fraction =
            dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
        if (fraction.find('.') != std::string_view::npos) return std::nullopt;
        // One side of the dot may be missing, so ".5h" and "1.h" are read, but a lone dot or a
        // missing number is not.
        if (whole.empty() && fraction.empty()) return std::nullopt;
        while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
        // Trailing zeros are gone by now, so "1.0s" has no fraction left to refuse. The limit of
        // 18 digits keeps the products in `add_fraction` within range.
        if (fraction.size() > 18) return std::nullopt;
        std::int64_t n = 0;
        for (char d : whole) {
            // `n` is built without the sign and never becomes negative, so multiplying it by the
            // sign later cannot overflow.
            if (__builtin_mul_overflow(n, 10, &n) || !add_checked(n, d - '0')) return std::nullopt;
        }
        // The unit: the longest run of letters.
        skip_space(s, i);
        const std::size_t unit_start = i;
        while (i < s.size()) {
            const text::Decoded d = text::decode_at(s, i);
            if (!text::is_alphabetic(d.cp)) break;
            i += d.len;
        }
        // The word ends at the first character that is no letter, so "1d2h" splits into two parts,
        // while "1dh" gives the unknown unit "dh".
        const std::string_view word = s.substr(unit_start, i - unit_start);
        const UnitText* unit = nullptr;
        for (const UnitText& u : kUnitTexts) {
            if (u.text == word) unit = &u;
        }
        if (unit == nullptr) return std::nullopt;
        if (!add_checked(c[at(unit->unit)], sign * n)) return std::nullopt;
        if (!fraction.empty() && !add_fraction(c, unit->unit, fraction, sign)) return std::nullopt;
        // Separators.
        while (i < s.size()) {
            const text::Decoded d = text::decode_at(s, i);
            // Separators may be repeated, missing or at the end: "1d,,2h", "1d2h" and "1d," are
            // all read.
            if (d.cp != ',' && !text::is_white_space(d.cp)) break;
            i += d.len;
        }
    }
    auto span = expr::make_span(c);
    if (!span) return std::nullopt;
    return *span;
}

}  // namespace ostrel_core::bases
