// The rows of the right sidebar's four list views (backlinks, outgoing links, tags, outline) about the
// note of the current tab, each selectable row with the destination taking it leads to. Built anew at
// every use; only the backlinks come from the App's cache (`App::right_cache`, app/backlinks.hpp).
// `app::right_count` counts the destinations without making the rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/app/backlinks.hpp"
#include "ostrel_tui/views/model.hpp"

namespace ostrel_tui::app {
class App;
}

namespace ostrel_tui::right {

using ostrel_core::paths::Path;

// Where a row of the right sidebar leads.
namespace go {
struct Open {  // open the file
    Path path;
    friend bool operator==(const Open&, const Open&) = default;
};
struct Line {  // show a source line of the current tab's page
    std::uint64_t line = 0;
    friend bool operator==(const Line&, const Line&) = default;
};
struct Link {  // follow a link text
    std::string text;
    friend bool operator==(const Link&, const Link&) = default;
};
struct Tag {  // search the vault for a tag
    std::string tag;
    friend bool operator==(const Tag&, const Tag&) = default;
};
}  // namespace go
using Go = std::variant<go::Open, go::Line, go::Link, go::Tag>;

// The rows as drawn and, for each row with a target in order, its destination.
struct Rows {
    std::vector<views::SideRow> rows;
    std::vector<Go> gos;
};

// The rows of the current view; none for the git and history views.
Rows rows(const app::App& app);

}  // namespace ostrel_tui::right
