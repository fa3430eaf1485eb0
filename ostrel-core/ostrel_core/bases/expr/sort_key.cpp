#include "ostrel_core/bases/expr/sort_key.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/span.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::bases::expr {

namespace {

std::strong_ordering order(double a, double b) {
    // Neither is NaN: number keys never hold one and duration lengths are sums of finite products.
    return a < b   ? std::strong_ordering::less
           : b < a ? std::strong_ordering::greater
                   : std::strong_ordering::equal;
}

bool sort_key_is_digit(char c) {
    return c >= '0' && c <= '9';
}

double duration_seconds(const Duration& span) {
    static constexpr double kWeights[kUnits] = {31'536'000, 2'592'000, 604'800, 86'400, 3'600,
                                                60,         1,         1e-3,    1e-6,   1e-9};
    const Counts c = counts(span);
    double sum = 0;
    for (std::size_t u = 0; u < kUnits; ++u) sum += static_cast<double>(c[u]) * kWeights[u];
    return sum;
}

// A leading number of `t`: a sign, digits, and "." with more digits; its length, or 0.
std::size_t leading_number(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t digits = i;
    while (i < t.size() && sort_key_is_digit(t[i])) ++i;
    if (i == digits) return 0;
    if (i + 1 < t.size() && t[i] == '.' && sort_key_is_digit(t[i + 1])) {
        i += 2;
        while (i < t.size() && sort_key_is_digit(t[i])) ++i;
    }
    return i;
}

SortKey by_text(std::string_view shown) {
    const std::string_view t = text::trim(shown);
    if (std::optional<double> n = read_number(t); n && std::isfinite(*n)) return {NumberKey{*n + 0.0, {}}};
    if (auto date = parse_date(t)) return {DateKey{date->first}};
    if (std::size_t len = leading_number(t); len > 0) {
        // from_chars takes no "+".
        std::string_view digits = t.substr(0, len);
        if (digits.front() == '+') digits.remove_prefix(1);
        double n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (ec == std::errc() && std::isfinite(n)) return {NumberKey{n + 0.0, text::lower(t.substr(len))}};
    }
    return {TextKey{text::lower(t)}};
}

// Eight bytes of `t` from `from` on, big-endian, zeros past its end: unsigned order is byte order.
std::uint64_t bytes_at(const std::string& t, std::size_t from) {
    std::uint64_t v = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        v = v << 8 | (i < t.size() ? static_cast<unsigned char>(t[i]) : 0u);
    return v;
}

// A double's bits mapped so that unsigned order is numeric order (neither NaN nor -0 occurs).
std::uint64_t ordered_bits(double d) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

}  // namespace

SortPrefix prefix(const SortKey& key) {
    SortPrefix p{static_cast<std::uint8_t>(key.key.index()), 0, 0};
    switch (key.key.index()) {
        case 0: {
            const NumberKey& n = std::get<NumberKey>(key.key);
            p.head = ordered_bits(n.number);
            p.tail = bytes_at(n.rest, 0);
            break;
        }
        case 1: {
            // 15 bits of year (shifted to be positive), then month, day, hour, minute and second in 26 bits
            // and the top 23 bits of the nanoseconds.
            const DateTime& t = std::get<DateKey>(key.key).at;
            std::uint64_t v = static_cast<std::uint64_t>(std::clamp(t.year + 16384, 0, 32767));
            v = v << 4 | (t.month & 15u);
            v = v << 5 | (t.day & 31u);
            v = v << 5 | (t.hour & 31u);
            v = v << 6 | (t.minute & 63u);
            v = v << 6 | (t.second & 63u);
            p.head = v << 23 | (std::min<std::uint32_t>(t.nanos, (1u << 30) - 1) >> 7);
            // Past the years the head holds, the head says nothing more and the tail must not either.
            if (t.year >= -16384 && t.year < 16384) p.tail = t.nanos;
            break;
        }
        case 2:
            p.head = ordered_bits(std::get<DurationKey>(key.key).seconds);
            break;
        case 3: {
            const std::string& t = std::get<TextKey>(key.key).text;
            p.head = bytes_at(t, 0);
            p.tail = bytes_at(t, 8);
            break;
        }
        default:
            break;
    }
    return p;
}

std::strong_ordering operator<=>(const SortKey& a, const SortKey& b) {
    if (a.key.index() != b.key.index()) return a.key.index() <=> b.key.index();
    switch (a.key.index()) {
        case 0: {
            const auto& x = std::get<NumberKey>(a.key);
            const auto& y = std::get<NumberKey>(b.key);
            if (auto c = order(x.number, y.number); c != 0) return c;
            return x.rest.compare(y.rest) <=> 0;
        }
        case 1:
            return std::get<DateKey>(a.key).at <=> std::get<DateKey>(b.key).at;
        case 2:
            return order(std::get<DurationKey>(a.key).seconds, std::get<DurationKey>(b.key).seconds);
        case 3:
            return std::get<TextKey>(a.key).text.compare(std::get<TextKey>(b.key).text) <=> 0;
        default:
            return std::strong_ordering::equal;
    }
}

SortKey sort_key(const Index& index, const Value& value) {
    switch (value.kind()) {
        case Kind::Null:
            return {EmptyKey{}};
        case Kind::String:
            if (value.get<std::string>()->empty()) return {EmptyKey{}};
            return by_text(*value.get<std::string>());
        case Kind::List:
            if (value.get<Value::List>()->empty()) return {EmptyKey{}};
            break;
        case Kind::Object:
            if (value.get<Value::Object>()->empty()) return {EmptyKey{}};
            break;
        case Kind::Number: {
            const double n = *value.get<double>();
            // -0 + 0 is +0.
            if (!std::isnan(n)) return {NumberKey{n + 0.0, {}}};
            break;
        }
        case Kind::Date:
            return {DateKey{value.get<Date>()->at}};
        case Kind::Duration:
            return {DurationKey{duration_seconds(*value.get<Duration>())}};
        default:
            break;
    }
    return by_text(display(index, value));
}

}  // namespace ostrel_core::bases::expr
