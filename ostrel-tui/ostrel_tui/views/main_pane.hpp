// The main pane of a frame: the current tab between the side panes. By the tab's kind and what the shell
// keeps for it, it shows the file recovery view, the tab's editor (with the app's style marks and the
// completion menu), a reading page (with the find line, the hits and the selected item marked, and a
// scrollbar), a base view, the new-tab page, or a box saying the terminal cannot show the tab.
//
// The shell fills a `MainIn` for each frame; the pane reads it and changes nothing but the editor it is
// given (its highlights and the view record its drawing keeps).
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
#include "ostrel_tui/views/frame.hpp"
#include "ostrel_tui/views/model.hpp"
#include "ostrel_tui/views/page.hpp"
#include "termkit/rect.hpp"

namespace ostrel_tui::editor {
class Ed;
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
    bool focused = true;           // the main pane has the focus
    bool overlay_open = false;     // a picker, prompt or the key help is over the screen
    bool changed_pending = false;  // the question about a file changed on disk waits
    bool readable = false;         // the setting `readable`
    const Tab* tab = nullptr;      // the current tab; none shows nothing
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

namespace ostrel_tui::draw {

// Draws the main pane into `area`.
void main(Frame& frame, const views::MainIn& in, termkit::Rect area);

// The pane's area less one column on each side when it is wider than 4.
termkit::Rect padded(termkit::Rect area);
// The padded area, narrowed to a centred column of 80 for a reading kind when `readable` is on and
// there is room for more.
termkit::Rect text_column(termkit::Rect area, const views::MainIn& in);

// The editor of the tab with the app's theme and marks, and the completion menu over it.
void editor_pane(Frame& frame, const views::MainIn& in, editor::Ed& ed, termkit::Rect area);

// The completion menu's box for the cursor's cell in the pane and its entries' widths.
termkit::Rect offer_box(termkit::Rect area, termkit::Position cursor, const views::OfferShown& offer);

}  // namespace ostrel_tui::draw
