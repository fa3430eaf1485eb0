// A view's result shaped for display: the column headings with the sort arrow, one part per group, rows of
// cells, each cell with its text, how it is shown and the file it opens. The terminal draws base tabs and
// bases embedded in reading pages from a `Table`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/expr/value.hpp"
#include "ostrel_core/bases/run.hpp"
#include "ostrel_core/bases/view.hpp"
#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::bases::table {

// How a cell is shown.
struct Look {
    struct Plain {
        friend bool operator==(Plain, Plain) = default;
    };
    // The row's own name cell; it opens the row's file.
    struct Name {
        friend bool operator==(Name, Name) = default;
    };
    // A link or file value; it opens the cell's target when it has one.
    struct Link {
        friend bool operator==(Link, Link) = default;
    };
    // A web address.
    struct Url {
        friend bool operator==(Url, Url) = default;
    };
    // A true/false property of a note, shown as a checkbox in this state.
    struct Check {
        bool on = false;
        friend bool operator==(Check, Check) = default;
    };
    // A list value: the text of each item.
    struct List {
        std::vector<std::string> items;
        friend bool operator==(const List&, const List&) = default;
    };

    std::variant<Plain, Name, Link, Url, Check, List> as;

    friend bool operator==(const Look&, const Look&) = default;
};

struct Cell {
    std::string text;
    // The key of the file the cell opens.
    std::optional<paths::Path> target;
    Look look;

    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Row {
    std::vector<Cell> cells;  // one per column
    paths::Path key;          // the file the row stands for
};

// One group of the result.
struct Part {
    // None for the one group of an ungrouped view; else the group's label, "None" when it is empty.
    std::optional<std::string> title;
    std::vector<Row> rows;
    std::vector<std::optional<std::string>> summaries;  // one per column
};

struct Table {
    std::vector<std::string> views;  // the name of every view, in order
    std::string view_type;           // the type of the view shown
    std::vector<std::string> heads;  // one per column
    std::vector<Part> parts;         // one per group
    std::vector<std::string> errors;
    std::size_t view = 0;  // the number of the view shown
    std::size_t total = 0;
};

// Runs view `view` (the last view when the number is past the end) with an empty query and shapes its
// result. `plain` keeps true/false note properties from becoming checkboxes (bases embedded in pages).
Table table(const Base& base, std::size_t view, const expr::Index& index, std::optional<std::size_t> this_row,
            bool plain);

// A column's heading: `Base::label`, and "  ↑" or "  ↓" when the view's first sort entry sorts by exactly
// this column.
std::string head(const Base& base, const View& view, std::string_view column);

// The cell of a value: a link shows its text and opens the row it resolves to, a file its row's basename;
// a text beginning with "http://" or "https://" is a web address; a list shows its items' cells joined
// with ", "; anything else is plain text by `fmt_value`.
Cell cell_of(const expr::Value& value, const expr::Index& index);

// The text of a value in tables: "Yes"/"No" for booleans, «Mar 5, 2024» for dates (and « 14:07» after it
// when the date has a time of day); `display` for everything else.
std::string fmt_value(const expr::Value& value, const expr::Index& index);

}  // namespace ostrel_core::bases::table
