// The two strips of labels on screen: the tab bar, with where each tab stands, how far the bar scrolls
// and which tab a click hits; and the views line at the top of a side pane. Columns on the tab bar are
// counted along the whole, unscrolled strip of tabs, one separator column between two tabs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_tui/views/model.hpp"
#include "termkit/rect.hpp"
#include "termkit/text.hpp"

namespace ostrel_tui::draw {

// Where one tab stands on the strip: [start, end).
struct TabCol {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const TabCol&, const TabCol&) = default;
};

// The text of tab `index` on the bar: a blank, its title (control characters and direction marks made
// visible), its marker (" ●" for a file with an edit not saved yet, " …" for the output of a script that
// still runs) and a blank. An index that names no tab is a program error.
std::string tab_text(const views::Model& model, std::size_t index);

// The columns of every tab, in tab order.
std::vector<TabCol> tab_cols(const views::Model& model);

// How far a bar of `bar_width` columns scrolls: just far enough that the current tab ends at the bar's
// right edge, 0 when it fits or there is no current tab.
std::size_t tab_offset(const views::Model& model, std::span<const TabCol> cols, std::uint16_t bar_width);

// The tab under screen column `column` of the tab bar `bar`; none on a separator, beyond the last tab or
// outside the bar.
std::optional<std::size_t> tab_at(const views::Model& model, termkit::Rect bar, std::uint16_t column);

// The English label of a tab's kind (the caller translates it).
std::string_view kind_of(const views::Tab& tab);

// One view offered in a side pane's views line.
struct ViewItem {
    std::string_view label;   // English, translated when drawn
    std::string_view symbol;  // one column, shown when the labels do not fit
    bool active = false;      // the view shown now
};

// The views line of a side pane `width` columns wide: every translated label, the active one bold
// (reversed too when the pane has the focus) and the others dim, with "·" between them; when that does
// not fit, the active view's symbol and label and only the symbols of the others.
termkit::Line views_line(std::span<const ViewItem> items, bool focused, std::uint16_t width);

}  // namespace ostrel_tui::draw
