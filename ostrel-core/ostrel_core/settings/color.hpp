// The accent colour of the settings: read from "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" texts, written as
// "#rrggbbaa" in small letters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel_core::settings {

// A colour of four bytes.
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    friend bool operator==(const Color&, const Color&) = default;
};

// The colour of a "#" and 3, 4, 6 or 8 hexadecimal digits (either case); a single digit d stands for 17 × d
// and a missing alpha for 255. None for any other text.
std::optional<Color> hex_color(std::string_view text);

// "#" and eight small hexadecimal digits: red, green, blue, alpha.
std::string color_text(Color color);

}  // namespace ostrel_core::settings
