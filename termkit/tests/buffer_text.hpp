// Test helpers: a buffer's rows as text and its style runs in a compact notation, so that expectations
// read like the screen.
#pragma once

#include <string>

#include "termkit/buffer.hpp"

namespace termkit::testing {

// Gives the colour names used in expected runs. An indexed colour prints as "#200" and not as a
// name, so index 1 and the named red stay distinct in a failure message.
inline std::string color_name(const Color& c) {
    static const char* const names[] = {"black",     "red",          "green",      "yellow",
                                        "blue",      "magenta",      "cyan",       "gray",
                                        "darkgray",  "lightred",     "lightgreen", "lightyellow",
                                        "lightblue", "lightmagenta", "lightcyan",  "white"};
    switch (c.kind) {
        case Color::Kind::Reset:
            return "default";
        case Color::Kind::Named:
            // For a named colour r holds the position in the table, so the order above matters;
            // the mask keeps the lookup within its 16 entries.
            return names[c.r & 15];
        case Color::Kind::Indexed:
            return "#" + std::to_string(c.r);
        case Color::Kind::Rgb:
            return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
    }
    return "?";
}

// Names follow the order of the bits, not the order in which modifiers were added: bits 0 and 3
// give "bold+underlined".
inline std::string mods_text(Modifier m) {
    static const char* const names[] = {"bold",       "dim",      "italic", "underlined", "slowblink",
                                        "rapidblink", "reversed", "hidden", "crossedout"};
    std::string out;
    for (int i = 0; i < 9; ++i) {
        if (m.bits & (1 << i)) out += std::string(out.empty() ? "" : "+") + names[i];
    }
    return out;
}

// Each part brings its own leading space, and a colour equal to Color{} adds nothing, so a plain
// cell gives an empty text.
inline std::string cell_style(const Cell& c) {
    std::string out;
    if (c.fg != Color{}) out += " fg=" + color_name(c.fg);
    if (c.bg != Color{}) out += " bg=" + color_name(c.bg);
    if (c.underline_color != Color{}) out += " ul=" + color_name(c.underline_color);
    if (!c.mods.empty()) out += " " + mods_text(c.mods);
    return out;
}

// Row y as runs of equal style: "[text|fg=red bold][more|]"; a wide cluster's right half is left out.
inline std::string runs(const Buffer& buf, std::uint16_t y) {
    std::string out;
    std::string text;
    std::string style;
    // An empty style is a valid one, so this flag, and not the style, tells whether a run has
    // begun.
    bool open = false;
    for (std::uint16_t x = buf.area().x; x < buf.area().right(); ++x) {
        const Cell& c = buf.at(x, y);
        if (c.is_continuation()) continue;
        std::string s = cell_style(c);
        if (!s.empty()) s.erase(0, 1);
        if (open && s != style) {
            out += "[" + text + "|" + style + "]";
            text.clear();
        }
        style = s;
        open = true;
        text += c.symbol;
    }
    // The loop closes a run only when the style changes, so the last one is closed here; a row
    // without columns gives an empty text.
    if (open) out += "[" + text + "|" + style + "]";
    return out;
}

}  // namespace termkit::testing
