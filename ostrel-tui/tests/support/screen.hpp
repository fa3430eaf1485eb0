// Test helpers for drawn views: a buffer row as runs of one style in a compact notation
// ("[text|bold+dim]"), the same for a styled line, and the language switched to German for one scope.
#pragma once

#include <cstdint>
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "termkit/buffer.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::testing {

inline std::string color_text(const termkit::Color& c) {
    using K = termkit::Color::Kind;
    if (c.kind == K::Named) return "c" + std::to_string(c.r);
    if (c.kind == K::Indexed) return "#" + std::to_string(c.r);
    if (c.kind == K::Rgb)
        return "rgb" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    return "default";
}

inline std::string mods_text(termkit::Modifier m) {
    static const char* const names[] = {"bold",       "dim",      "italic", "underlined", "slowblink",
                                        "rapidblink", "reversed", "hidden", "crossedout"};
    std::string out;
    for (int i = 0; i < 9; ++i) {
        if (m.bits & (1 << i)) out += std::string(out.empty() ? "" : "+") + names[i];
    }
    return out;
}

inline std::string style_text(const termkit::Style& s) {
    std::string out = mods_text(s.add);
    if (s.fg) out += " fg=" + color_text(*s.fg);
    if (s.bg) out += " bg=" + color_text(*s.bg);
    if (s.underline_color) out += " ul=" + color_text(*s.underline_color);
    return out;
}

// Row y of the buffer between columns [x0, x1) as runs of equal style; a wide cluster's right half is left
// out.
inline std::string runs(const termkit::Buffer& buf, std::uint16_t y, std::uint16_t x0, std::uint16_t x1) {
    std::string out, text, style;
    bool open = false;
    for (std::uint16_t x = x0; x < x1; ++x) {
        const termkit::Cell& c = buf.at(x, y);
        if (c.is_continuation()) continue;
        // A cell's colours are never absent: the terminal's default colour stands for none here.
        termkit::Style st = c.style();
        for (auto* color : {&st.fg, &st.bg, &st.underline_color}) {
            if (*color == termkit::Color::reset()) color->reset();
        }
        const std::string s = style_text(st);
        if (open && s != style) {
            out += "[" + text + "|" + style + "]";
            text.clear();
        }
        style = s;
        open = true;
        text += c.symbol;
    }
    if (open) out += "[" + text + "|" + style + "]";
    return out;
}

// A styled line as its spans: "[text|style]" each.
inline std::string spans(const termkit::Line& line) {
    std::string out;
    for (const termkit::Span& s : line.spans)
        out += "[" + s.text + "|" + style_text(line.style.patch(s.style)) + "]";
    return out;
}

// German for the life of the object, English again afterwards.
struct German {
    German() { ostrel_core::i18n::set_lang(1); }
    ~German() { ostrel_core::i18n::set_lang(0); }
    German(const German&) = delete;
    German& operator=(const German&) = delete;
};

}  // namespace ostrel_tui::testing
