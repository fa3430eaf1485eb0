// The row builder of reading pages: every page maker collects its rows, links and searchable texts
// through one `Builder`. Markdown goes in block by block (`blocks`, blocks.cpp) and line by line
// (`inline_text`, inline.cpp); other makers add wrapped pieces, plain rows and placeholders directly.
//
//     Builder b(80, true);
//     b.emit(pieces, {}, {});
//     b.blocks(text, lines, 0, lines, false);
//     Page page = std::move(b).take();
//
// A builder lives for one page build. Nothing it does fails: every input gives rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/page.hpp"
#include "termkit/style.hpp"
#include "termkit/text.hpp"

namespace ostrel_core::vault {
class Vault;
}
namespace ostrel_core::bases::expr {
class Index;
}
namespace ostrel_core::canvas {
struct Doc;
}
namespace ostrel_core::md {
class FootnoteNums;
}

namespace ostrel_tui::read {

// The text of a file as the application holds it open (unsaved edits included), else as the vault reads
// it; none when there is no such text. Page makers read other files' texts through it.
using OpenText = std::function<std::optional<std::string>(const ostrel_core::paths::Path& path)>;

// One highlighted run of a line of code: characters [start, end) of the line as the caller passed it
// (before tabs are expanded), drawn in `style`.
struct CodeMark {
    std::size_t start = 0;
    std::size_t end = 0;
    termkit::Style style;
    friend bool operator==(const CodeMark&, const CodeMark&) = default;
};

// Whether a wiki link's note part names a note of the vault (the vault's resolver, or a test's).
using Resolves = std::function<bool(std::string_view note)>;

class Builder {
  public:
    // `width` is the page's width in display columns (at least 1 is used); `colours` whether the theme
    // uses colours.
    Builder(std::size_t width, bool colours);

    // Runs put in front of every row (an embed's bar while its content is drawn).
    std::vector<termkit::Span> prefix;
    // The vault path of the note drawn inside an embed, or none for the page's own text.
    std::optional<std::string> current_note;
    // How wiki links resolve; when unset every link counts as resolved.
    Resolves resolves;
    // The 0-based source lines the user folded in this note.
    std::vector<std::size_t> folded;
    // The open vault, read only; without one embeds show as not found and bases have no rows.
    const ostrel_core::vault::Vault* vault = nullptr;
    // The vault path of the page's note or file.
    std::optional<ostrel_core::paths::Path> file;
    // How embedded canvases and bases are read.
    OpenText open_text;
    // The vault's rows for base formulas, fetched by the first base drawn and kept for the page.
    std::shared_ptr<const ostrel_core::bases::expr::Index> base_index;

    // Wraps the pieces to the width, the prefix before both leads, and appends the rows; the links the
    // pieces name get their rows and spots from where their text lands.
    void emit(std::span<const Piece> pieces, std::span<const termkit::Span> first,
              std::span<const termkit::Span> continuation);
    // One row: the prefix and the runs, neither wrapped nor searchable.
    void row(std::vector<termkit::Span> runs);
    // `row`, and its text (prefix included) becomes searchable when not empty.
    void raw(std::vector<termkit::Span> runs);
    // A row holding only the prefix; marks the output as ending in a blank row.
    void blank_row();
    // "▢ {kind}: {name}" in yellow and dim, wrapped behind two spaces.
    void placeholder(std::string_view kind, std::string_view name);
    // A new link with no spots yet on the next row; its index.
    std::size_t link(Target target);
    // A link shown at bytes [column, column + length) of the next row (after the prefix).
    void shown_here(Target target, std::size_t column, std::size_t length);

    // Draws the blocks of `lines` (source lines from `first_line` on); `all` are all lines of the note
    // (folds, footnote numbers, inline notes). `nested` is set inside an embed: no folds, no `line_rows`,
    // no task links.
    void blocks(std::string_view text, std::span<const std::string_view> lines, std::size_t first_line,
                std::span<const std::string_view> all, bool nested);
    // The styled pieces of one line of Markdown on top of `base`; wiki and Markdown links become links
    // of the page.
    std::vector<Piece> inline_text(std::string_view text, termkit::Style base,
                                   std::span<const std::string_view> all);
    // A base table inside the note: the view named `view` (the first without one) of the base's text
    // over the vault's rows, every column narrowed to the room after the prefix; each result row becomes a
    // link to its note and a searchable row.
    void base(std::string_view text, std::optional<std::string_view> view);
    // The outline of a canvas: its cards in reading order under their groups, then its arrows.
    void canvas(const ostrel_core::canvas::Doc& doc);

    // One line of code cut hard into rows of `width` columns (the room left after the prefix and the
    // gutter) behind a dim "│ ": tabs as four spaces, control characters as spaces. A character takes the
    // style of the first mark that holds it, else the code style; the line can be found across its rows.
    void code_line(std::string_view line, std::size_t width, std::span<const CodeMark> marks = {});
    // The lines of a text (a final line break starts no line) framed and highlighted for the language
    // code, at most `limit` of them (positive); a line is cut after `kLineChars` characters; a dim note
    // counts the lines left out, followed by `more` (what shows the rest) when that is given. With
    // `read_part` the text is only the start of the file, and the note counts the lines read. Gives the
    // number of lines of the text, shown or not.
    std::size_t file_lines(std::uint8_t lang, std::string_view text, std::size_t limit,
                           std::string_view more = {}, bool read_part = false);
    // Table cells (rows of at least `columns` cells of pieces) laid out in columns narrowed to the page
    // width where they can be, joined by a dim " │ "; with `header` a dim rule under the first row. The
    // cells' links and texts move to where they are drawn. With 0 columns nothing is drawn.
    void table_of(const std::vector<std::vector<std::vector<Piece>>>& cells, std::size_t columns,
                  bool header);
    // A table of cell texts from a file (the first row its header) as `table_of` draws it: at most
    // `limit` rows under the header and as many of the `columns` columns as 9 page columns each allow;
    // each cell's first line, cut after 200 characters. Dim notes say what is left out; the one about rows
    // is followed by `more` (what shows the rest) when that is given. With `read_part` the rows are only
    // those of the start of the file, and the note counts the rows read. `beyond`: rows the reader left out
    // after those given, counted in the same note.
    void file_table(std::span<const std::vector<std::string>> rows, std::size_t columns, std::size_t limit,
                    std::string_view more = {}, bool read_part = false, std::uint64_t beyond = 0);

    // Display columns and bytes of the prefix.
    std::size_t prefix_width() const;
    std::size_t prefix_bytes() const;
    std::size_t width() const { return width_; }
    bool colours() const { return colours_; }
    bool blank() const { return blank_; }
    // Marks the output as not ending in a blank row (after an embed that drew its own last row).
    void not_blank() { blank_ = false; }
    // Drops the last row, which nothing may point at (a blank row an embedded text left at its end).
    void drop_blank_row();
    const Page& page() const { return page_; }

    // The finished page.
    Page take() &&;

  private:
    // `inline_text` into `out` from its start, reusing the pieces already there (their texts keep their
    // room); the number of pieces made. Pieces past it are left as they were.
    std::size_t inline_into(std::vector<Piece>& out, std::string_view text, termkit::Style base,
                            std::span<const std::string_view> all);
    // `inline_text` made in the builder's own pieces, with `last` (when given) after them; valid until the
    // next call.
    std::span<const Piece> inline_kept(std::string_view text, termkit::Style base,
                                       std::span<const std::string_view> all, const Piece* last = nullptr);
    static void set_piece(std::vector<Piece>& out, std::size_t at, std::string_view text,
                          termkit::Style style, std::optional<std::size_t> link);
    std::vector<termkit::Span> led(std::span<const termkit::Span> lead) const;
    // The footnote numbers of `all` when they are the lines the running `blocks` call draws, worked out
    // once per such call; none for any other lines.
    const ostrel_core::md::FootnoteNums* footnotes(std::span<const std::string_view> all);

    // The lines of the running `blocks` call and their footnote numbers, once asked for.
    struct Notes {
        std::span<const std::string_view> all;
        std::shared_ptr<const ostrel_core::md::FootnoteNums> nums;
        bool drawing = false;
    };
    Notes notes_;
    // The pieces of the last line drawn through `inline_kept`.
    std::vector<Piece> kept_pieces_;

    Page page_;
    std::size_t width_;
    bool colours_;
    bool blank_ = true;
};

}  // namespace ostrel_tui::read
