/*
 * Paints the status row and supplies the default colours of the editor. `render` fills the row,
 * derives the places of the mode box and the search text from the alignment, then writes both over
 * the fill. The mode and search texts must be set before it is called, as the defaults leave them
 * empty.
 */
#include <algorithm>

#include "termkit/unicode.hpp"
#include "tevrol/view/theme.hpp"

namespace tevrol::view {

namespace status_line {

namespace {

constexpr termkit::Color status_bg = termkit::Color::rgb(16, 17, 22);
constexpr termkit::Color white = termkit::Color::rgb(255, 255, 255);
constexpr std::uint16_t mode_box = 10;

}  // namespace

EditorStatusLine EditorStatusLine::default_line() {
    EditorStatusLine s;
    s.style_line = termkit::Style{}.with_fg(white).with_bg(status_bg);
    // Built from `style_line`, so that must be set first.
    s.style_mode = s.style_line.added(termkit::Modifier::Bold);
    s.style_search = s.style_line;
    return s;
}

void EditorStatusLine::render(termkit::Rect area, termkit::Buffer& buf) const {
    if (area.is_empty()) return;
    area.height = 1;
    buf.fill(area, style_line);
    // In an area narrower than the box, the box takes it all and the search text gets width 0.
    const std::uint16_t box = std::min(mode_box, area.width);
    const std::uint16_t rest = static_cast<std::uint16_t>(area.width - box);
    std::uint16_t box_x = area.x, search_x = area.x, search_w = rest;
    switch (alignment) {
        case Alignment::Left:
            search_x = static_cast<std::uint16_t>(area.x + box);
            break;
        case Alignment::Right:
            box_x = static_cast<std::uint16_t>(area.x + rest);
            break;
        // The box stands in the middle and the search text follows it: at width 81, `rest` is 71,
        // the box starts at offset 35 and the search at 45 with the remaining 36 columns.
        case Alignment::Center: {
            const std::uint16_t left = rest / 2;
            box_x = static_cast<std::uint16_t>(area.x + left);
            search_x = static_cast<std::uint16_t>(box_x + box);
            search_w = static_cast<std::uint16_t>(rest - left);
            break;
        }
    }
    // Measured in columns, not bytes. A name of width 6 is indented by 2; one as wide as the box
    // or wider gets 0, since the unsigned subtraction would wrap.
    const std::size_t name_w = termkit::text_width(mode);
    const std::uint16_t pad = name_w < box ? static_cast<std::uint16_t>((box - name_w) / 2) : 0;
    const termkit::Style mode_style = style_line.patch(style_mode.value_or(style_line));
    // Styles the whole box, including the cells the name leaves free.
    buf.set_style(termkit::Rect{box_x, area.y, box, 1}, mode_style);
    buf.put(static_cast<std::uint16_t>(box_x + pad), area.y, mode, mode_style,
            static_cast<std::uint16_t>(box - pad));
    // An empty pattern still shows its "/"; only an unset one shows nothing.
    if (search)
        buf.put(search_x, area.y, "/" + *search, style_line.patch(style_search.value_or(style_line)),
                search_w);
}

}  // namespace status_line

namespace theme {

EditorTheme EditorTheme::default_theme() {
    using termkit::Color;
    using termkit::Style;
    // `block` stays unset, so there is no border by default.
    EditorTheme t;
    t.status_line = status_line::EditorStatusLine::default_line();
    t.base = Style{}.with_fg(Color::rgb(255, 255, 255)).with_bg(Color::rgb(0, 0, 0));
    t.cursor_style = Style{}.with_fg(Color::rgb(0, 0, 0)).with_bg(Color::rgb(255, 255, 255));
    t.selection_style = Style{}.with_fg(Color::rgb(0, 0, 0)).with_bg(Color::rgb(250, 204, 21));
    t.line_numbers_style = Style{}.with_fg(Color::rgb(100, 100, 100)).with_bg(Color::rgb(0, 0, 0));
    return t;
}

}  // namespace theme

}  // namespace tevrol::view
