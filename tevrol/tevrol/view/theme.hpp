// The look of an editor view: its styles, an optional border and the optional status line.
#pragma once

#include <optional>
#include <string>

#include "termkit/block.hpp"
#include "termkit/buffer.hpp"
#include "termkit/style.hpp"

namespace tevrol::view::status_line {

enum class Alignment : std::uint8_t { Left, Center, Right };

// The one-row line below the text: the mode's name in a box of 10 columns, and while searching "/"
// with the pattern.
struct EditorStatusLine {
    std::string mode;
    std::optional<std::string> search;
    termkit::Style style_line;
    std::optional<termkit::Style> style_mode;
    std::optional<termkit::Style> style_search;
    Alignment alignment = Alignment::Left;

    static EditorStatusLine default_line();
    void render(termkit::Rect area, termkit::Buffer& buf) const;
};

}  // namespace tevrol::view::status_line

namespace tevrol::view::theme {

struct EditorTheme {
    std::optional<termkit::Block> block;
    std::optional<status_line::EditorStatusLine> status_line;
    termkit::Style base;
    termkit::Style cursor_style;
    termkit::Style selection_style;
    termkit::Style line_numbers_style;

    // White on black text, a white cursor cell, black on yellow selections, gray line numbers and the
    // status line.
    static EditorTheme default_theme();
    EditorTheme hide_status_line() const {
        EditorTheme t = *this;
        t.status_line.reset();
        return t;
    }
};

}  // namespace tevrol::view::theme

namespace tevrol::view {
using status_line::EditorStatusLine;
using theme::EditorTheme;
}  // namespace tevrol::view
