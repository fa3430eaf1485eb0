/*
 * Builds a page in one pass: title, hint, top frame, the code lines with their marks, bottom
 * frame. While the lines are drawn it notes the page row each one starts on, and hands that list
 * to the page once the builder has given it up.
 */
#include "ostrel_tui/read/script_page.hpp"

#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/glyphs.hpp"
#include "ostrel_tui/read/listing.hpp"
#include "ostrel_tui/read/read_parts.hpp"

namespace ostrel_tui::read {

namespace script_page_cpp {

std::string rule(std::size_t n) {
    std::string out;
    // The rule character takes three bytes in UTF-8 but one column.
    out.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) out += "─";
    return out;
}

}  // namespace script_page_cpp

Page script_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path,
                 std::string_view text, bool running, std::size_t width, const theme::Theme& theme,
                 const OpenText& open_text, std::span<const ScriptMark> marks) {
    using ostrel_core::i18n::tr;
    using script_page_cpp::rule;
    Builder b = page_builder(core, &path, width, theme, open_text);
    file_title(b, path);
    text_row(b, running ? tr("Running… — s stops it; i, e edit") : tr("Script — r runs it; i, e edit"),
             look::dim());
    separator(b);

    // Drops one final line feed, so that it does not add an empty last row.
    if (text.ends_with('\n')) text.remove_suffix(1);
    const std::vector<std::string_view> lines = ostrel_core::text::split_lines(text);
    const std::size_t room = b.prefix_width() + 2;
    // At least 1, even when the prefix leaves no room.
    const std::size_t code_width = b.width() > room ? b.width() - room : 1;
    const std::string head = "╭─ python ";
    const std::size_t head_cols = cols(head);
    // Both frame rows are code_width + 2 columns wide: for 78 the 10-column head gets 70 rule
    // characters, and the bottom corner gets 79.
    b.raw({termkit::Span(head + rule(code_width + 2 > head_cols ? code_width + 2 - head_cols : 0),
                         look::dim())});

    std::vector<LineRow> line_rows;
    line_rows.reserve(lines.size());
    std::size_t next = 0;  // the first mark not yet taken
    std::vector<CodeMark> line_marks;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Must come before `code_line`: the row count at this moment is the index of the line's
        // first row.
        line_rows.push_back({i, b.page().rows.size()});
        line_marks.clear();
        while (next < marks.size() && marks[next].line < i) ++next;
        // `next` stays put here; the loop above passes these marks on the following line. This
        // single forward walk is why the marks must be sorted by line.
        for (std::size_t m = next; m < marks.size() && marks[m].line == i; ++m) {
            line_marks.push_back({marks[m].start, marks[m].end, kind_style(marks[m].kind, theme.colours)});
        }
        b.code_line(lines[i], code_width, line_marks);
    }
    b.raw({termkit::Span("╰" + rule(code_width + 1), look::dim())});
    Page page = std::move(b).take();
    page.line_rows = std::move(line_rows);
    return page;
}

}  // namespace ostrel_tui::read
