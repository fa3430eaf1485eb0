// What the shell gives the main pane for one frame: the current tab's kind and what the shell keeps for it
// (the recovery view, the editor, the reading page with its find line and hits, the base view), and the
// script marks and completion menu the editor shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/content/facts.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/views/model.hpp"
#include "termkit/rect.hpp"

namespace ostrel_tui::editor {
class Ed;
}

namespace ostrel_tui::draw {
struct Frame;
}

namespace ostrel_tui::views {

// The style class of a stretch of a script's source, as the script highlighter names it.
enum class ScriptClass : std::uint8_t { Keyword, String, Number, Decorator, Comment, Definition };

// One stretch of a script's source: characters [start, end) of a row; without a class it is not marked.
struct ScriptMark {
    std::size_t row = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    std::optional<ScriptClass> cls;
};

// The completion menu offered at the editor's cursor: its entries' names, the query typed so far and
// the selected entry.
struct OfferShown {
    std::vector<std::string> names;
    std::string query;
    std::size_t selected = 0;
};

// The find line of the tab: the query being typed, the hits on the page and the current one.
struct FindShown {
    FieldView field;
    std::shared_ptr<const std::vector<read::Hit>> hits;  // none: no hits
    std::size_t current = 0;
    // Set when `hits` are only those that may show (on a long page): the number of all hits, and the index
    // among them of the first of `hits` (`current` counts among all).
    std::optional<std::size_t> count = std::nullopt;
    std::size_t first = 0;
};

struct MainIn {
    bool colours = true;
    bool focused = true;       // the main pane has the focus
    bool boxed = false;        // a box over the screen takes the keys (`Model::boxed`)
    bool readable = false;     // the setting `readable`
    const Tab* tab = nullptr;  // the current tab; none shows nothing
    bool vault_open = false;
    std::vector<std::string> known_vaults;

    // The file recovery view is open: the pane draws its title row, then the view below it.
    bool recovery_open = false;
    std::function<void(draw::Frame&, termkit::Rect)> recovery;

    // The tab's editor, for a note or script tab in an editing mode whose file is readable.
    editor::Ed* editor = nullptr;
    // Set for a note of the vault: the editor marks its Markdown from the editor's own rows; else the
    // marks of an open script for rows [first, end).
    bool vault_note = false;
    std::function<std::vector<ScriptMark>(std::size_t first, std::size_t end)> script_marks;
    std::optional<OfferShown> offer;

    // The reading page of the tab with the top row and the selected item of its view.
    std::shared_ptr<const read::Page> page;
    // The rows [first, end) of a page that shows a file's changes, drawn from the diff at this moment;
    // such a page keeps only placeholders for them.
    std::function<std::vector<termkit::Line>(std::size_t first, std::size_t end)> diff_rows;
    std::size_t top = 0;
    std::optional<std::size_t> selected;
    std::optional<FindShown> find;
    // The tab's note or script could not be read whole.
    bool unreadable = false;
    // An other file the terminal shows (a text language, or shown converted).
    bool file_shown = false;
    // The file's size and time, for the box of a file the terminal cannot show.
    std::optional<ostrel_core::content::Facts> facts;
    // Lays the base view out and draws it into the pane; until the shell has one, a base tab gets the
    // cannot-show box.
    std::function<void(draw::Frame&, termkit::Rect)> base;
};

}  // namespace ostrel_tui::views
