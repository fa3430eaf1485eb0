// A view of a base made into a table for the terminal: the core runs the view (`table::table`), and the
// table's body lines and its columns' natural widths are worked out once, here, so that laying it out for
// a width (frame.hpp) touches only what is shown. A `Made` is shared once made; nothing changes it.
//
//     const base::Made made = base::make(text, std::size_t{0}, *vault.base_index(), std::nullopt, false);
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/table.hpp"
#include "ostrel_core/clock/clock.hpp"
#include "termkit/style.hpp"

namespace ostrel_tui::base {

// One line of a table's body.
struct BodyLine {
    enum class Kind : std::uint8_t { Heading, Row, Summary, NoResults };
    Kind kind = Kind::NoResults;
    std::size_t group = 0;   // the group of a heading, a row or a summary line
    std::size_t row = 0;     // a result row's index in its group
    std::size_t result = 0;  // a result row's number among all result rows
    friend bool operator==(const BodyLine&, const BodyLine&) = default;
};

struct Layout {
    std::vector<std::size_t> widths;     // the natural width of each column
    std::vector<BodyLine> lines;         // the body lines in order
    std::vector<std::size_t> row_lines;  // for each result row, in order, its body line
};

struct Made {
    ostrel_core::bases::table::Table table;
    Layout layout;
    // What making the table read of the clock, and when it may be made again.
    ostrel_core::clock::Seen seen;
};

// The view to make: by its index, or by its name (the first view of that name; view 0 when none has it).
using Which = std::variant<std::size_t, std::string_view>;

// Runs the view of the `.base` text over the vault's rows, inside the clock cache. `this_row` is the row
// of the note that embeds the base; `embed` keeps true/false properties from becoming checkboxes.
Made make(std::string_view text, Which view, const ostrel_core::bases::expr::Index& index,
          std::optional<std::size_t> this_row, bool embed);

// The body lines and the natural column widths of a table: each column as wide as its heading (at least
// 1), its cells (a checkbox 3) and its summaries.
Layout layout(const ostrel_core::bases::table::Table& t);

// The text and the style of a cell: plain values plain, the row's name bold, links cyan and underlined
// (dim when they resolve to no file), web addresses blue and underlined, checkboxes "[x]" or "[ ]" in cyan,
// lists their items joined with ", ". Colours only when `colours`; the text has passed `shown`.
std::pair<std::string, termkit::Style> cell(const ostrel_core::bases::table::Cell& c, bool colours);

}  // namespace ostrel_tui::base
