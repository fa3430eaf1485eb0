// The laid-out lines of a PDF export: one source line of a note with its font, size, indentation and the
// space above it, before it is wrapped to the text width. `layout` makes them, `wrap` cuts them, `pdf_of`
// places them on pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ostrel_core::export_ {

// The font of a line: one of the three standard Type 1 fonts, none embedded.
enum class Face : std::uint8_t { Regular = 0, Bold = 1, Mono = 2 };

// The name a content stream calls the face by ("F1") and the font it names ("Helvetica").
std::string_view resource_name(Face face);
std::string_view base_font(Face face);

// One source line, its inline Markdown already flattened. Sizes and distances in points; all layout
// arithmetic is single precision so that every placement is reproducible to the byte.
struct Line {
    std::string text;
    float size = 11;
    float indent = 0;
    Face face = Face::Regular;
    float gap = 0;

    friend bool operator==(const Line&, const Line&) = default;
};

// Page geometry: A4 portrait with 56-point margins.
inline constexpr float kPageWidth = 595;
inline constexpr float kPageHeight = 842;
inline constexpr float kMargin = 56;
inline constexpr float kTextWidth = kPageWidth - 2 * kMargin;
inline constexpr float kTop = kPageHeight - kMargin;

}  // namespace ostrel_core::export_
