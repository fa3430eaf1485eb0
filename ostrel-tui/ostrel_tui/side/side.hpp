// The rows of the side lists and what taking one does: a side row with its destination (`SideRow`, `Go`), a
// row of the file tree (`Row`), the mover of a list's selection, the taking of a destination, the showing of
// the left sidebar, what of the sidebars is on screen, and the entry selected in the left sidebar. Rows are
// never stored: each use builds them anew from the App and its core (side/tree.hpp, side/search.hpp,
// side/marks.hpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/workspace/tab.hpp"
#include "ostrel_tui/pick/act.hpp"
#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::side {

using app::App;
using ostrel_core::paths::Path;
using views::Focus;
using views::LeftView;
using views::RightView;

// Where a side row leads.
struct Go {
    struct Open {  // open the file
        Path path;
        friend bool operator==(const Open&, const Open&) = default;
    };
    struct OpenAt {  // open the note at a line (from 0)
        Path path;
        std::uint64_t line = 0;
        friend bool operator==(const OpenAt&, const OpenAt&) = default;
    };
    struct Line {  // show a line of the current tab's page
        std::uint64_t line = 0;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Link {  // follow a link text
        std::string text;
        friend bool operator==(const Link&, const Link&) = default;
    };
    struct Tag {  // search the vault for a tag
        std::string text;
        friend bool operator==(const Tag&, const Tag&) = default;
    };
    struct Show {  // show a tab
        ostrel_core::workspace::Tab tab;
        friend bool operator==(const Show& a, const Show& b) { return a.tab == b.tab; }
    };
    struct Changes {  // show the uncommitted changes of a file
        Path path;
        friend bool operator==(const Changes&, const Changes&) = default;
    };
    struct More {  // read more of the file history
        friend bool operator==(const More&, const More&) = default;
    };
    std::variant<Open, OpenAt, Line, Link, Tag, Show, Changes, More> value;

    // The file the destination opens: the path of `Open` and `OpenAt`, none for the others.
    const Path* file() const;
    friend bool operator==(const Go&, const Go&) = default;
};

// The looks of side rows the shell makes (the drawing's numbering; 0 to 4 are git change kinds).
namespace style {
inline constexpr std::uint8_t heading = 5;
inline constexpr std::uint8_t message = 6;  // wrapped to the width
inline constexpr std::uint8_t file = 7;
inline constexpr std::uint8_t secondary = 8;
inline constexpr std::uint8_t context = 9;
inline constexpr std::uint8_t found = 10;  // a line found by the search, the query marked
inline constexpr std::uint8_t missing = 11;
}  // namespace style

// One row of the search results, the bookmarks or the right sidebar. Rows without a destination are
// headings, hints and messages: the selection never lands on them.
struct SideRow {
    std::string text;
    std::string detail;  // drawn right-aligned; empty for none
    std::optional<Go> go;
    std::uint8_t style = style::file;
    friend bool operator==(const SideRow&, const SideRow&) = default;
};

// One row of the file tree.
struct Row {
    enum Kind : std::uint8_t { Closed = 0, Opened = 1, File = 2 };
    Path path;
    std::string name;  // a folder's last component, a file's name without its extension
    std::string ext;   // as the vault's tree gives it: the upper-cased extension of a file that is no note
    std::size_t depth = 0;
    Kind kind = File;
    friend bool operator==(const Row&, const Row&) = default;
};

// A message or hint row: no destination, look 6.
SideRow side(std::string text, std::optional<Go> go = std::nullopt);

// Moves `sel` over `len` selectable rows for a movement act (Up, Down, half pages, pages, First, Last),
// stopping at 0 and the last index; false (and `sel` unchanged) for any other act.
bool list_move(std::size_t& sel, std::size_t len, const pick::Act& act, std::size_t page);

// The number of rows that have a destination.
std::size_t selectable(std::span<const SideRow> rows);
// The destination of the n-th row (from 0) among those that have one.
std::optional<Go> go_of(std::span<const SideRow> rows, std::size_t n);

// The rows as the drawing takes them.
std::vector<views::SideRow> drawn(std::span<const SideRow> rows);

// Carries out a destination; `new_tab` applies to those that open a tab.
void side_go(App& app, const Go& go, bool new_tab);

// The page of the left sidebar's movements: the left area's height less 1 (less 2 for the search results,
// whose query line takes a row), at least 1; 10 without a left area.
std::size_t left_page(const App& app, bool search);

// The act that shows a view of the left sidebar: the files and bookmarks toggle their view, the search
// always opens ready for typing.
void show_left(App& app, views::LeftView wanted);

// What is on screen now; taken before an event, so that its handler can tell what came into view.
struct SidesShown {
    bool right = false;   // the right sidebar has an area
    bool search = false;  // the left sidebar shows the search and has an area
    bool main = false;    // the main pane is drawn
};
SidesShown sides_shown(const App& app);

// The path of the entry selected in the left sidebar while it is shown and has the focus; else none.
std::optional<Path> selected(const App& app);

// The left sidebar's handler of an act while it has the focus, by its view.
void left_act(App& app, const pick::Act& act);

}  // namespace ostrel_tui::side
