#include "ostrel_content/sheets/cell.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ostrel_content::sheets {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;

struct Civil {
    std::int64_t y;
    unsigned m;
    unsigned d;
};

// The civil date of a day count from 1970-01-01 (proleptic Gregorian calendar).
Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return Civil{static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Day 0 of each date system as a day count from 1970-01-01: 1899-12-31 (so serial 1 is 1900-01-01) and
// 1904-01-01.
constexpr std::int64_t kEpoch1900 = -25568;
constexpr std::int64_t kEpoch1904 = -24107;
// 9999-12-31 as a day count from 1970-01-01.
constexpr std::int64_t kLastDay = 2932896;

// "00" to "99", for writing two digits at a time.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `v` (below 100) as two digits at `at`; gives the end.
char* put2(std::uint64_t v, char* at) {
    std::memcpy(at, kPairs + 2 * v, 2);
    return at + 2;
}

// `v` in decimal, at least `width` digits (zeros in front), at `at`; gives the end.
char* put_digits(std::uint64_t v, int width, char* at) {
    char buf[20];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i) *at++ = '0';
    while (n > 0) *at++ = buf[--n];
    return at;
}

char* put_time(std::int64_t ms, char* at) {
    const auto s = static_cast<std::uint64_t>(ms / 1000);
    at = s / 3600 < 100 ? put2(s / 3600, at) : put_digits(s / 3600, 2, at);
    *at++ = ':';
    at = put2(s / 60 % 60, at);
    *at++ = ':';
    return put2(s % 60, at);
}

// Significant digits placed by the power of ten of the first: trailing zeros of the fraction dropped, zeros
// after the digits of a large number ("-1.2345e+02" is "-123.45").
std::string placed(bool minus, const char* digits, std::size_t n, int exp) {
    while (n > 1 && digits[n - 1] == '0') --n;
    std::string out;
    out.reserve(n + static_cast<std::size_t>(std::abs(exp)) + 3);
    if (minus) out += '-';
    if (exp < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exp - 1), '0');
        out.append(digits, n);
        return out;
    }
    const auto whole = static_cast<std::size_t>(exp) + 1;
    if (n <= whole) {
        out.append(digits, n);
        out.append(whole - n, '0');
        return out;
    }
    out.append(digits, whole);
    out += '.';
    out.append(digits + whole, n - whole);
    return out;
}

// The first 15 of `n` (> 15) significant digits of a decimal that reads as a double, rounded as the double's
// exact value rounds to 15 digits: such a decimal lies within half the double's unit of last place of it,
// less than 0.12 of a unit of the 15th digit, so digits past the 15th of less than .38 or more than .62 of
// that unit round the same way. False, leaving the digits, when they lie nearer half a unit; `exp` (the power
// of ten of the first digit) grows when 9.99…9 becomes 10.
bool round_to_15(char* digits, std::size_t n, int& exp) {
    const int past = (digits[15] - '0') * 10 + (n > 16 ? digits[16] - '0' : 0);
    if (past >= 38 && past <= 62) return false;
    if (past > 62) {
        std::size_t k = 15;
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0) {
            digits[0] = '1';
            ++exp;
        } else {
            ++digits[k - 1];
        }
    }
    return true;
}

// The sign, significant digits and power of ten of to_chars' scientific form ("-1.2345e+02").
struct Scientific {
    bool minus = false;
    char digits[24];
    std::size_t n = 0;
    int exp = 0;
};

Scientific scientific_parts(std::string_view sci) {
    Scientific out;
    const std::size_t e = sci.find('e');
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), out.exp);
    out.minus = sci.front() == '-';
    for (std::size_t i = out.minus ? 1 : 0; i < e && out.n < sizeof out.digits; ++i) {
        if (sci[i] != '.') out.digits[out.n++] = sci[i];
    }
    return out;
}

// to_chars' scientific form placed plainly. Only for exponents from -260 to 308.
std::string fixed_of_scientific(std::string_view sci) {
    const Scientific p = scientific_parts(sci);
    return placed(p.minus, p.digits, p.n, p.exp);
}

// Powers of ten a double holds exactly.
constexpr double kExactTens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^-1 to 10^-8, as near as doubles come.
constexpr double kTenths[] = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8};

// The text of a value that is no whole number, from 1e-8 up to 1e15, when a decimal of at most 15
// significant digits reads back as it, as most numbers typed or computed to a few places do: that decimal
// is then the nearest of 15 digits to the value, which is its rounding, and the shortest that reads back
// once its trailing zeros are dropped (distinct decimals of 15 digits are distinct doubles). Found with a
// multiplication and a division, without the search for the shortest digits: written at `text` (room for 48
// bytes), and its end given. Null for other values.
char* short_decimal_text(double value, char* text) {
    const double size = std::fabs(value);
    if (!(size >= 1e-8 && size < 1e15)) return nullptr;
    // The power of ten that gives 15 digits before the point. Near a power of ten the guess may be off by
    // one: the digits then come out one too many or too few, and the value goes the long way.
    int place = 0;  // 10^place <= size, from -8 to 14
    if (size >= 1) {
        while (place < 14 && size >= kExactTens[place + 1]) ++place;
    } else {
        place = -1;
        while (place > -8 && size < kTenths[-place - 1]) --place;
    }
    const int shift = 14 - place;  // 0 to 22
    const double tens = kExactTens[shift];
    // The product is within 0.07 of the 15-digit decimal's digits when one reads back as the value.
    const auto digits = static_cast<std::uint64_t>(size * tens + 0.5);
    if (digits < 100'000'000'000'000 || digits >= 1'000'000'000'000'000) return nullptr;
    // Both operands are exact, so the quotient is the double nearest the decimal: the one it reads back as.
    if (static_cast<double>(digits) / tens != size) return nullptr;
    char* at = text;
    if (value < 0) *at++ = '-';
    if (shift >= 15) {
        *at++ = '0';
        *at++ = '.';
        at = std::fill_n(at, shift - 15, '0');
    }
    // The 15 digits, two at a time, then copied 16 bytes at a time (a fixed size is a move or two, not a
    // call); the point goes in after the first 15 - shift of them.
    char digit_text[32] = {};
    std::uint64_t rest = digits;
    for (int k = 13; k >= 1; k -= 2) {
        put2(rest % 100, digit_text + k);
        rest /= 100;
    }
    digit_text[0] = static_cast<char>('0' + rest);
    std::memcpy(at, digit_text, 16);
    if (shift < 15) {
        // Not a whole number: some digit after the point is not zero, so the point stays.
        const auto whole = static_cast<std::size_t>(15 - shift);
        at[whole] = '.';
        std::memcpy(at + whole + 1, digit_text + whole, 16);
        at += 16;
    } else {
        at += 15;
    }
    while (at[-1] == '0') --at;
    return at;
}

}  // namespace

std::string number_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    // Fixed notation of the shortest digits that read back: at most 309 integer digits and a few hundred
    // fraction digits for the smallest subnormals.
    char buf[1100];
    // Whole numbers and values of at most 15 significant digits are their own 15-digit rounding: 15-digit
    // decimals lie further apart than doubles, so none other reads back as the same value.
    const double size = std::fabs(value);
    if (size < 1e15 && value == std::trunc(value)) {
        const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value));
        if (value == 0 && std::signbit(value)) return "-0";
        return std::string(buf, res.ptr);
    }
    if (char* end = short_decimal_text(value, buf)) return std::string(buf, end);
    const auto sci = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    int digits = 0;
    for (const char* p = buf; p != sci.ptr && *p != 'e'; ++p) digits += (*p >= '0' && *p <= '9') ? 1 : 0;
    if (size > 1e-250) {
        // From here up the digits written are the shortest that read back, and so are the 15 digits of the
        // rounding with their trailing zeros dropped (distinct decimals of 15 digits are distinct doubles):
        // the plain form is those digits placed by the exponent, with no second conversion. A large number
        // gets zeros after them, not the digits of its exact binary value (1e23 is 1 and 23 zeros).
        if (digits <= 15) return fixed_of_scientific(std::string_view(buf, sci.ptr));
        // The shortest digits read back as the value: mostly they round as its exact value does.
        Scientific p = scientific_parts(std::string_view(buf, sci.ptr));
        if (round_to_15(p.digits, p.n, p.exp)) return placed(p.minus, p.digits, 15, p.exp);
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
        return fixed_of_scientific(std::string_view(buf, r.ptr));
    }
    double rounded = value;
    if (digits > 15) {
        // Exactly what "%.14e" writes, without printf's cost.
        char e[40];
        const auto r = std::to_chars(e, e + sizeof e, value, std::chars_format::scientific, 14);
        std::from_chars(e, r.ptr, rounded);
    }
    const auto res = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

std::optional<std::string> rounded_number_text(std::string_view text) {
    const bool minus = text.starts_with('-');
    std::size_t i = minus ? 1 : 0;
    const std::size_t int_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const std::size_t int_digits = i - int_start;
    if (int_digits == 0 || int_digits > 40 || (int_digits > 1 && text[int_start] == '0')) return std::nullopt;
    std::string_view fraction;
    if (i < text.size()) {
        if (text[i] != '.' || i + 1 == text.size() || text.back() == '0' || text.size() - i > 41)
            return std::nullopt;
        fraction = text.substr(i + 1);
        for (const char c : fraction) {
            if (c < '0' || c > '9') return std::nullopt;
        }
    }
    // The significant digits, and the power of ten of the first.
    char digits[82];
    std::size_t n = 0;
    int exp = 0;
    if (text[int_start] != '0') {
        for (std::size_t k = int_start; k < int_start + int_digits; ++k) digits[n++] = text[k];
        exp = static_cast<int>(int_digits) - 1;
        for (const char c : fraction) digits[n++] = c;
    } else {
        std::size_t zeros = 0;
        while (zeros < fraction.size() && fraction[zeros] == '0') ++zeros;
        if (zeros == fraction.size()) return std::nullopt;
        exp = -static_cast<int>(zeros) - 1;
        for (std::size_t k = zeros; k < fraction.size(); ++k) digits[n++] = fraction[k];
    }
    if (n <= 15 || !round_to_15(digits, n, exp)) return std::nullopt;
    return placed(minus, digits, 15, exp);
}

bool is_number_text(std::string_view text) {
    std::size_t i = text.starts_with('-') ? 1 : 0;
    const std::size_t int_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    const std::size_t int_digits = i - int_start;
    if (int_digits == 0 || (int_digits > 1 && text[int_start] == '0')) return false;
    // Significant digits: the integer part's unless it is "0", then the fraction's from its first non-zero.
    std::size_t significant = text[int_start] == '0' ? 0 : int_digits;
    if (i < text.size()) {
        if (text[i] != '.' || i + 1 == text.size() || text.back() == '0') return false;
        for (++i; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            if (significant > 0 || text[i] != '0') ++significant;
        }
    }
    return significant <= 15;
}

std::string date_text(const DateTime& value) {
    const double serial = value.serial;
    if (!std::isfinite(serial)) return number_text(serial);
    if (value.duration) {
        // Seconds rounded half away from zero; hours are not wrapped at 24.
        if (std::fabs(serial) * 86400.0 > 9.2e18) return number_text(serial);
        const long long secs = std::llround(serial * 86400.0);
        const unsigned long long a = secs < 0 ? 0ULL - static_cast<unsigned long long>(secs) : secs;
        char buf[48];
        std::snprintf(buf, sizeof buf, "%s%llu:%02llu:%02llu", secs < 0 ? "-" : "", a / 3600, a / 60 % 60,
                      a % 60);
        return buf;
    }
    if (serial < 0 || serial > 3.0e6) return number_text(serial);
    // The 1900 system counts a 29 February 1900 that never was: serial 60 has no date, later ones are a day
    // on.
    if (!value.base1904 && serial >= 60 && serial < 61) return number_text(serial);
    // Not below 0 here: the whole days are the serial cut at its point.
    std::int64_t days = static_cast<std::int64_t>(serial);
    std::int64_t ms = std::llround((serial - static_cast<double>(days)) * static_cast<double>(kDayMs));
    if (ms >= kDayMs) {
        ++days;
        ms -= kDayMs;
    }
    char buf[24];  // "YYYY-MM-DD HH:MM:SS"
    if (serial < 1) return std::string(buf, put_time(ms, buf));
    if (!value.base1904 && days >= 61) --days;
    const std::int64_t day = days + (value.base1904 ? kEpoch1904 : kEpoch1900);
    if (day > kLastDay) return number_text(serial);
    const Civil c = civil_from_days(day);
    const auto year = static_cast<std::uint64_t>(c.y);
    char* at = year < 10000 ? put2(year % 100, put2(year / 100, buf)) : put_digits(year, 4, buf);
    *at++ = '-';
    at = put2(c.m, at);
    *at++ = '-';
    at = put2(c.d, at);
    if (ms / 1000 != 0) {
        *at++ = ' ';
        at = put_time(ms, at);
    }
    return std::string(buf, at);
}

std::string cell(const Cell& value) {
    struct Text {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(double v) const { return number_text(v); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(bool v) const { return v ? "TRUE" : "FALSE"; }
        std::string operator()(const DateTime& v) const { return date_text(v); }
        std::string operator()(const IsoText& v) const { return v.text; }
        std::string operator()(const ErrorCode& v) const { return v.code; }
    };
    return std::visit(Text{}, value);
}

std::string error_code_text(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return "#NULL!";
        case 0x07:
            return "#DIV/0!";
        case 0x0F:
            return "#VALUE!";
        case 0x17:
            return "#REF!";
        case 0x1D:
            return "#NAME?";
        case 0x24:
            return "#NUM!";
        case 0x2A:
            return "#N/A";
        case 0x2B:
            return "#GETTING_DATA";
        default:
            return {};
    }
}

}  // namespace ostrel_content::sheets
