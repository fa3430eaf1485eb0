/*
 * Builds the key help as styled text and shows it in a scrolling box. The model supplies the
 * groups and their key rows; titles and notes are looked up here by group and translated as the
 * lines are made. Short rows are paired into two halves by measured width, so the text depends on
 * the box width. The text is then wrapped, its wrapped rows are counted, and the scroll offset is
 * limited to that count before drawing.
 */
#include "ostrel_tui/draw/help.hpp"

#include <algorithm>
#include <string>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/look/look.hpp"
#include "termkit/block.hpp"
#include "termkit/paragraph.hpp"

namespace ostrel_tui::draw {

namespace {

using ostrel_core::i18n::tr;
using termkit::Color;
using termkit::Modifier;
using termkit::Span;
using termkit::Style;
using views::Ctx;

// Caps the column that keys are padded to, so one very long key entry does not push every
// description in its group to the right. Longer keys are still shown whole.
constexpr std::size_t widest_keys = 30;

// Shared by the search line, the picker and the search in a note, so a change here shows in all
// three. The prompt has its own text because it also takes Ctrl-k.
constexpr std::string_view typing_note =
    "All other keys type (no letter is a command here): Backspace or Ctrl-h, Delete, Ctrl-d, ← →, Home, End, "
    "Ctrl-a, Ctrl-e, Ctrl-u, Ctrl-w as in a shell.";

// Neighbouring literals are joined with nothing between them, so each piece that breaks between
// words must end with its own space.
constexpr std::string_view normal_note =
    "All other keys are vim's. Motions: h j k l, gj gk (screen rows: lines wrap at words), w W b B e E ge "
    "gE, 0 "
    "^ $ g0 g$ |, gg G, f F t T ; ,, % { }, H M L. Operators d c y > < g~ gu gU with a motion or a text "
    "object "
    "(iw aw iW aW ip ap i( a( i[ i{ i< i\" i' i`, ib iB). Counts before both (3dw, d3w, 5j, 10G, 3p). Also "
    "dd cc "
    "yy >> << (> and < indent as Tab does a list item), x X s S C D Y r ~ J gJ p P, . (the last change "
    "again, "
    "with its insert), u Ctrl-r, i a A I o O, v V gv, / n N, Ctrl-d Ctrl-u Ctrl-f Ctrl-b zz zt zb. gt gT: "
    "the "
    "next, the previous tab.";

// Both views point at string literals, which live as long as the program, so the struct can be
// returned by value without owning any text.
struct GroupTexts {
    std::string_view title;
    std::string_view note;  // empty for none
};

// The texts come back in English; translation happens where the lines are built. The switch has no
// default, so a compiler that checks enum switches can point out a new group without a case.
GroupTexts group_texts(Ctx ctx) {
    switch (ctx) {
        case Ctx::Everywhere:
            return {"Everywhere", {}};
        case Ctx::Movement:
            return {
                "Movement (everywhere)",
                "In every list and view that is not typed into: the file tree, the search results, the "
                "bookmarks, the right sidebar, the note, a base, the file recovery, this help. h and l are "
                "left and right as each place has them (below). Where a line is typed into, no letter "
                "moves: Ctrl-j Ctrl-k (or Ctrl-n Ctrl-p, ↓ ↑) and Ctrl-f Ctrl-b do."};
        case Ctx::FileTree:
            return {"File tree", {}};
        case Ctx::Note:
            return {"Note", {}};
        case Ctx::RightSidebar:
            return {"Right sidebar",
                    "Its views: Backlinks (and unlinked mentions), Outgoing links, Tags, Outline, Git (the "
                    "changed files), History (the commits of the file shown)."};
        case Ctx::EditorNormal:
            return {"Editor, normal mode", normal_note};
        case Ctx::EditorInsert:
            return {
                "Editor, insert mode",
                "All other keys type, Backspace and the arrows as usual; Ctrl-z suspends from normal mode "
                "only (Esc first). Yanks go to the system clipboard "
                "(OSC 52); the terminal pastes. One insert is one undo step and one change for ., with what "
                "Enter, Tab and the completion did in it."};
        case Ctx::EditorVisual:
            return {"Editor, visual mode",
                    "All other keys are vim's: the motions, a text object to select (iw ap i( …), o to the "
                    "other end, v V, then d x c s y > < ~ u U J r p (X D C S Y: whole lines)."};
        case Ctx::EditorSearch:
            return {"Editor, search", {}};
        case Ctx::Completion:
            return {"Completion ([[ or /)", {}};
        case Ctx::AfterCtrlW:
            return {"After Ctrl-w", "Any other key: nothing."};
        case Ctx::AfterG:
            return {"After g", "Any other key: nothing."};
        case Ctx::AfterZ:
            return {"After z (note)", "Any other key: nothing."};
        case Ctx::Help:
            return {"Help", {}};
        case Ctx::FileChanged:
            return {"File changed on disk", {}};
        case Ctx::QuitHeld:
            return {
                "Quit held back (something could not be saved)",
                "Over everything else, the file changed on disk and the editor too, while it is asked. Any "
                "other key, a click or a paste: stays, and does what it does there. A key held down quits "
                "nothing: only y gives up what could not be saved."};
        case Ctx::SearchResults:
            return {"Search results", {}};
        case Ctx::SearchLine:
            return {"Search line", typing_note};
        case Ctx::Bookmarks:
            return {"Bookmarks", {}};
        case Ctx::Picker:
            return {"Picker (command palette, quick switcher…)", typing_note};
        case Ctx::Prompt:
            return {
                "Prompt (a name, a folder)",
                "All other keys type: Backspace or Ctrl-h, Delete, Ctrl-d, ← →, Home, End, Ctrl-a, Ctrl-e, "
                "Ctrl-u, Ctrl-w, Ctrl-k as in a shell."};
        case Ctx::Question:
            return {"Question (delete)", {}};
        case Ctx::Base:
            return {"Base", "Read-only. The rows move as everywhere, h and l are the columns."};
        case Ctx::FileRecovery:
            return {"File recovery",
                    "j k gg G choose a file or a snapshot; Ctrl-d Ctrl-u Ctrl-f Ctrl-b scroll the snapshot "
                    "shown, Ctrl-e Ctrl-y by a line."};
        case Ctx::FindInNote:
            return {"Find in note (/)", typing_note};
    }
    // Reached only by a value that matches no case; it gets a plain title so that the function
    // returns something on every path.
    return {"Everywhere", {}};
}

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    // Counted in columns, not bytes: an arrow takes several bytes in UTF-8 but far fewer columns.
    // Text already wider than the target is returned whole.
    const std::size_t w = columns(text);
    if (w < width) out.append(width - w, ' ');
    return out;
}

}  // namespace

termkit::Text help_lines(const views::KeyHelp& help, bool colours, std::uint16_t box_width) {
    // Half the box less four columns: a box of 76 gives 36. Boxes of 4 columns or fewer give 0,
    // which keeps the subtraction from wrapping and turns pairing off, since no row fits a half of
    // 0.
    const std::size_t half = box_width > 4 ? (box_width - 4u) / 2 : 0;
    const Style keys_style = look::fg(Color::cyan, colours);
    termkit::Text text;
    for (std::size_t g = 0; g < help.groups.size(); ++g) {
        const views::HelpGroup& group = help.groups[g];
        // A blank line goes between groups, not above the first one.
        if (g > 0) text.lines.emplace_back();
        const GroupTexts texts = group_texts(group.ctx);
        text.lines.emplace_back(
            Span(std::string(tr(texts.title)), look::bold().patch(look::fg(Color::magenta, colours))));
        if (!texts.note.empty())
            text.lines.emplace_back(Span("  " + std::string(tr(texts.note)), look::dim()));

        // The key column is set per group by its widest keys, so descriptions line up inside a
        // group but may start elsewhere in the next.
        std::size_t key_col = 0;
        for (const views::HelpRow& row : group.rows) key_col = std::max(key_col, columns(row.keys));
        key_col = std::min(key_col, widest_keys);
        auto fits_half = [&](const views::HelpRow& row) {
            // The 6 stands for the indent of 2, the gap of 2 before the description and at least 2
            // blanks before the second half. With a half of 36 and a key column of 8, descriptions
            // of up to 22 columns fit.
            return std::max(columns(row.keys), key_col) + columns(tr(row.what)) + 6 <= half;
        };
        for (std::size_t i = 0; i < group.rows.size(); ++i) {
            const views::HelpRow& row = group.rows[i];
            termkit::Line line;
            line.spans.emplace_back("  ");
            line.spans.emplace_back(padded(row.keys, key_col), keys_style);
            const std::string what = "  " + std::string(tr(row.what));
            line.spans.emplace_back(what);
            // Both rows must fit, as a long second one would run out of the box. A row that finds
            // no partner stands alone, and the next row gets its own chance to start a pair.
            if (i + 1 < group.rows.size() && fits_half(row) && fits_half(group.rows[i + 1])) {
                const views::HelpRow& next = group.rows[i + 1];
                const std::size_t used = line.width();
                // Fills up to the half, so second entries start in the same column on every paired
                // line: a first entry of 30 columns gets 6 blanks when the half is 36.
                if (used < half) line.spans.emplace_back(std::string(half - used, ' '));
                line.spans.emplace_back(padded(next.keys, key_col), keys_style);
                line.spans.emplace_back("  " + std::string(tr(next.what)));
                // The partner is already on this line; without this step it would be listed a
                // second time.
                ++i;
            }
            text.lines.push_back(std::move(line));
        }
    }
    return text;
}

HelpShown help(Frame& frame, bool colours, const views::KeyHelp& help, termkit::Rect screen) {
    using termkit::Rect;
    // On a screen 100 columns wide the box takes 76 and starts 12 columns in; at 60 columns it
    // takes 56 and starts 2 in. It begins one row below the top and is two rows shorter than the
    // screen.
    const std::uint16_t bw = std::min<std::uint16_t>(Rect::sub16(screen.width, 4), 76);
    const Rect box{Rect::clamp16(screen.x + (std::uint32_t{screen.width} - bw) / 2u),
                   Rect::clamp16(screen.y + 1u), bw, Rect::sub16(screen.height, 2)};
    // The panes are already in the buffer beneath, so the box is blanked first; otherwise their
    // cells would show wherever the help writes nothing.
    frame.buf.reset(box);
    termkit::Block block;
    block.title = termkit::Line(Span(" " + std::string(tr("Keys — Esc, q or ? closes")) + " "));
    block.render(box, frame.buf);

    termkit::Paragraph para;
    para.text = help_lines(help, colours, bw);
    // Indents and key padding are made of spaces, so trimming is turned off to keep the columns
    // aligned.
    para.wrap = termkit::Wrap{.trim = false};
    // Counted in rows as drawn: a long note wraps to several.
    const Rect inner = block.inner(box);
    const std::size_t rows = para.line_count(inner.width);
    // The furthest offset that still fills the box: 50 rows in an inner height of 20 give 30. Text
    // that fits gives 0.
    const std::size_t max_scroll = rows > inner.height ? rows - inner.height : 0;
    // The offset asked for may lie past the end, for instance after the box grew, so it is limited
    // before drawing. The cap at 0xFFFF keeps the narrowing to 16 bits from wrapping around to a
    // small offset.
    para.scroll = static_cast<std::uint16_t>(std::min({help.scroll, max_scroll, std::size_t{0xFFFF}}));
    para.render(inner, frame.buf);
    // The limit goes back to the caller because the model is const here: an offset beyond it is
    // corrected for this drawing but stays as it was in the model.
    return {max_scroll};
}

}  // namespace ostrel_tui::draw
