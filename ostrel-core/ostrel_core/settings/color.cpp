/*
 * Turns colour texts into four bytes and back. Reading first makes each character a digit value,
 * then lets the digit count choose how digits pair up; writing gives the eight-digit form, which
 * reads back to the same colour.
 */
#include "ostrel_core/settings/color.hpp"

#include <array>

namespace ostrel_core::settings {

namespace {

int digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Color> hex_color(std::string_view text) {
    if (!text.starts_with('#')) return std::nullopt;
    text.remove_prefix(1);
    std::array<int, 8> d{};
    // Checked before the loop, so `d[i]` stays within its eight places; lengths 0, 1, 2, 5 and 7
    // fail in the switch.
    if (text.size() > d.size()) return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        d[i] = digit(text[i]);
        if (d[i] < 0) return std::nullopt;
    }
    // 17 × d repeats the digit: "a" gives 170, the same as "aa".
    auto one = [&](std::size_t i) { return static_cast<std::uint8_t>(17 * d[i]); };
    // Digits "80" give 16 × 8 + 0 = 128.
    auto two = [&](std::size_t i) { return static_cast<std::uint8_t>(16 * d[i] + d[i + 1]); };
    switch (text.size()) {
        case 3:
            return Color{one(0), one(1), one(2), 255};
        case 4:
            return Color{one(0), one(1), one(2), one(3)};
        case 6:
            return Color{two(0), two(2), two(4), 255};
        case 8:
            return Color{two(0), two(2), two(4), two(6)};
        default:
            return std::nullopt;
    }
}

std::string color_text(Color color) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out = "#";
    for (std::uint8_t byte : {color.red, color.green, color.blue, color.alpha}) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xf];
    }
    return out;
}

}  // namespace ostrel_core::settings
