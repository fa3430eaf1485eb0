// Colours, modifiers and styles. A style says only what it changes: each colour is optional (absent is
// not the terminal's default colour, which is `Color::reset()`), and modifiers come as a set to add and a
// set to remove. Styles are patched onto each other and onto cells.
#pragma once

#include <cstdint>
#include <optional>

namespace termkit {

// A terminal colour: the default colour, one of the sixteen named ones, a 256-colour index or RGB.
struct Color {
    enum class Kind : std::uint8_t { Reset, Named, Indexed, Rgb };
    Kind kind = Kind::Reset;
    std::uint8_t r = 0;  // the named colour or the index, for Named and Indexed
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    static constexpr Color reset() { return {}; }
    static constexpr Color indexed(std::uint8_t i) { return {Kind::Indexed, i, 0, 0}; }
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {Kind::Rgb, r, g, b};
    }
    static constexpr Color named(std::uint8_t n) {
        return {Kind::Named, static_cast<std::uint8_t>(n & 15), 0, 0};
    }

    static const Color black, red, green, yellow, blue, magenta, cyan, gray;
    static const Color dark_gray, light_red, light_green, light_yellow, light_blue, light_magenta, light_cyan,
        white;

    friend constexpr bool operator==(const Color&, const Color&) = default;
};

// The sixteen named colours in the terminal's own order (0–7, then the bright 8–15).
inline constexpr Color Color::black = named(0), Color::red = named(1), Color::green = named(2),
                       Color::yellow = named(3), Color::blue = named(4), Color::magenta = named(5),
                       Color::cyan = named(6), Color::gray = named(7), Color::dark_gray = named(8),
                       Color::light_red = named(9), Color::light_green = named(10),
                       Color::light_yellow = named(11), Color::light_blue = named(12),
                       Color::light_magenta = named(13), Color::light_cyan = named(14),
                       Color::white = named(15);

// A set of text modifiers.
struct Modifier {
    enum : std::uint16_t {
        Bold = 1 << 0,
        Dim = 1 << 1,
        Italic = 1 << 2,
        Underlined = 1 << 3,
        SlowBlink = 1 << 4,
        RapidBlink = 1 << 5,
        Reversed = 1 << 6,
        Hidden = 1 << 7,
        CrossedOut = 1 << 8,
    };
    std::uint16_t bits = 0;

    constexpr Modifier() = default;
    constexpr Modifier(std::uint16_t b) : bits(b) {}  // NOLINT: flags read naturally as Modifier::Bold
    constexpr bool has(std::uint16_t flag) const { return (bits & flag) == flag; }
    constexpr bool empty() const { return bits == 0; }
    friend constexpr Modifier operator|(Modifier a, Modifier b) { return Modifier(a.bits | b.bits); }
    friend constexpr Modifier operator&(Modifier a, Modifier b) { return Modifier(a.bits & b.bits); }
    constexpr Modifier operator~() const { return Modifier(static_cast<std::uint16_t>(~bits & 0x1FF)); }
    friend constexpr bool operator==(Modifier, Modifier) = default;
};

// What a drawing changes on the cells it touches.
struct Style {
    std::optional<Color> fg;
    std::optional<Color> bg;
    std::optional<Color> underline_color;
    Modifier add;
    Modifier sub;

    constexpr Style with_fg(Color c) const {
        Style s = *this;
        s.fg = c;
        return s;
    }
    constexpr Style with_bg(Color c) const {
        Style s = *this;
        s.bg = c;
        return s;
    }
    constexpr Style with_underline_color(Color c) const {
        Style s = *this;
        s.underline_color = c;
        return s;
    }
    constexpr Style added(Modifier m) const {
        Style s = *this;
        s.add = (s.add | m);
        s.sub = s.sub & ~m;
        return s;
    }
    constexpr Style removed(Modifier m) const {
        Style s = *this;
        s.sub = (s.sub | m);
        s.add = s.add & ~m;
        return s;
    }

    // This style with `other` on top: the colours `other` sets replace ours, its added modifiers are
    // added and its removed ones removed.
    constexpr Style patch(const Style& other) const {
        Style s = *this;
        if (other.fg) s.fg = other.fg;
        if (other.bg) s.bg = other.bg;
        if (other.underline_color) s.underline_color = other.underline_color;
        s.add = (s.add & ~other.sub) | other.add;
        s.sub = (s.sub & ~other.add) | other.sub;
        return s;
    }

    friend constexpr bool operator==(const Style&, const Style&) = default;
};

}  // namespace termkit
