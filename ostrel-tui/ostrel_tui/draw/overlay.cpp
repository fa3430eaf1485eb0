// The overlays drawn over the panes: the key help, the pickers, the prompts and the questions.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/draw/dialog.hpp"
#include "ostrel_tui/draw/field.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/draw/frame_parts.hpp"
#include "ostrel_tui/draw/help.hpp"
#include "ostrel_tui/draw/question.hpp"
#include "ostrel_tui/look/look.hpp"
#include "termkit/block.hpp"
#include "termkit/paragraph.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::draw {

namespace {

using ostrel_core::i18n::tr;
using ostrel_core::i18n::visible;
using termkit::Color;
using termkit::Rect;
using termkit::Span;
using termkit::Style;

// Holds views, not copies: the picker may point them at its own title and placeholder, which must
// outlive their use.
struct PickTexts {
    std::string_view title;
    std::string_view placeholder;
};

// The kind's numeric value is the index into the table, so its rows must keep the order of the
// enum. A value past the end gets the first row's texts.
PickTexts pick_texts(views::PKind kind) {
    static constexpr PickTexts texts[] = {
        {"Command palette", "Select a command…"},
        {"Quick switcher", "Find or create a note…"},
        {"Insert template", "Select a template…"},
        {"Merge into…", "Merge the current file into…"},
        {"Move file to…", "Move the file to a folder…"},
        {"Switch vault", "Switch vault…"},
        {"Workspaces: Save layout…", "Name of the layout to save…"},
        {"Workspaces: Load layout…", "Load a saved layout…"},
        {"Settings", "Find a setting…"},
        {"Language", "Language of the app…"},
        {"Manage vaults", "Create, open or remove a vault…"},
        {"Vault preferences…", "Folders and git sign-in of this vault…"},
        {"Property type", "Choose a type…"},
        {"Restore to", "Choose a file…"},
        {"Answer the script", "Choose an answer…"},
        {"Answer the agent", "Choose an answer…"},
        {"Answer the agent", "Choose an answer…"},
        {"Sessions", "Go on with a session…"},
        {"List models", "Choose a model…"},
        {"Import from opencode", "Choose a model…"},
    };
    const auto i = static_cast<std::size_t>(kind);
    return i < std::size(texts) ? texts[i] : texts[0];
}

// "Enter take · Ctrl-t new tab · Esc close" and the like: keys and their translated words.
std::string keys_hint(std::initializer_list<std::pair<std::string_view, std::string_view>> keys) {
    std::string out;
    for (const auto& [key, word] : keys) {
        if (!out.empty()) out += " · ";
        out += std::string(key) + " " + std::string(tr(word));
    }
    return out;
}

// The selected row's text and hint as far as its line cuts them, whole: none when the line shows both whole.
std::optional<termkit::Paragraph> picked_whole(const views::PickRow& row, std::size_t w) {
    const std::string hint = visible(row.hint);
    const std::string text = visible(row.text);
    // This is the arithmetic the picker uses for its rows and must stay in step with it. The hint
    // gets at most half the line, and the text gets the rest less a gap of two columns: with 72
    // columns and a hint of 10, the text has 60.
    const std::size_t hw = columns(cut(hint, w / 2));
    const bool hint_cut = columns(hint) > w / 2;
    const bool text_cut = columns(text) > (w > hw + 2 ? w - hw - 2 : 0);
    if (!hint_cut && !text_cut) return std::nullopt;
    termkit::Paragraph para;
    std::vector<termkit::Line> lines;
    if (text_cut) lines.emplace_back(Span(text));
    if (hint_cut) lines.emplace_back(Span(hint));
    para.text = termkit::Text(std::move(lines));
    para.wrap = termkit::Wrap{.trim = true};
    return para;
}

// The box of a picker or prompt whose content area is `area`.
Rect box_of(Rect area) {
    // Steps out by two columns at each side and one row above and below: content at column 6 and
    // 72 wide gives a box at column 4 and 76 wide.
    return rect_of(area.x - 2u, area.y - 1u, area.width + 4u, area.height + 2u);
}

// Sizes the box from the rows, the screen and the selected row's full text before the dialog is
// drawn, then fills the content from the top: query, rule, list, and below a second rule the full
// text. The dialog may come out smaller than asked, so the later steps test the height they really
// got.
void picker(Frame& frame, const views::Model& model, const views::PickerShown& p, const Room& room) {
    const bool colours = model.colours;
    const Rect screen = room.screen;
    const std::size_t n = p.rows.size();
    const std::size_t height = model.height > 0 ? model.height : screen.height;
    // The rows that the list and the full text share: 16 on a screen of 24, and at least 1 on a
    // tiny one.
    const std::size_t m = std::max<std::size_t>(1, height > 8 ? height - 8 : 0);
    // A selected row whose line cuts its text or hint is shown whole below the list, under a rule, in at
    // most half the rows the list may take.
    const std::size_t inner = Rect::sub16(std::min<std::uint16_t>(76, Rect::sub16(screen.width, 4)), 4);
    std::optional<termkit::Paragraph> whole;
    std::size_t whole_rows = 0;
    // Three rows are the least that hold one choice, the rule and one row of full text. Without a
    // highlighted row (`none`) there is nothing to show whole.
    if (n > 0 && inner > 0 && m >= 3 && !p.none) {
        whole = picked_whole(p.rows[std::min(p.selected, n - 1)], inner);
        if (whole) whole_rows = std::min(whole->line_count(Rect::clamp16(inner)), m / 2);
    }
    // One row more than the text, for its rule. With `m` 16 and a text of 10 rows, the text is
    // held to 8, `below` is 9 and the list gets at most 7.
    const std::size_t below = whole_rows > 0 ? whole_rows + 1 : 0;
    const std::size_t list_rows = std::max<std::size_t>(1, std::min(n, m - below));
    // Beside the list the box needs its top and bottom rows, the query and the rule. Without rows
    // the fifth is for the "No matches." line.
    const std::size_t box_h = n > 0 ? list_rows + 4 + below : 5;
    PickTexts texts = pick_texts(p.kind);
    if (!p.title.empty()) texts.title = p.title;
    if (!p.placeholder.empty()) texts.placeholder = p.placeholder;
    const Rect area =
        dialog(frame.buf, room.fit(Rect::clamp16(box_h + 2)), 76, Rect::clamp16(box_h), texts.title,
               keys_hint({{"Enter", "take"}, {"Ctrl-t", "new tab"}, {"Esc", "close"}}), look::dim());
    // The sums below, such as `area.right() - 1`, need at least one cell.
    if (area.is_empty()) return;
    const Span prefix("› ", look::fg(Color::cyan, colours));
    const bool keys = model.overlay_keys();
    if (!p.query.text.empty()) {
        field(frame, colours, area.row(0), prefix, p.query, keys);
    } else {
        const auto end = frame.buf.put(area.x, area.y, prefix.text, prefix.style, area.width);
        frame.buf.put(end.x, area.y, tr(texts.placeholder), look::dim(), Rect::sub16(area.right(), end.x));
        if (keys) {
            // With an empty query the cursor stands just after the two columns of the prefix, on
            // the placeholder's first character, and is held inside the content's last column.
            frame.cursor = termkit::Position{
                std::min<std::uint16_t>(Rect::clamp16(area.x + 2u), area.right() - 1), area.y};
        }
    }
    // The query line is typed on; the choices belong with it.
    if (keys) frame.typing = Typing::line(area.y).with(box_of(area));
    if (area.height < 2) return;
    std::string rule;
    for (std::uint16_t i = 0; i < area.width; ++i) rule += "─";
    frame.buf.put(area.x, static_cast<std::uint16_t>(area.y + 1), rule, look::dim(), area.width);
    if (area.height < 3) return;
    // In a dialog lower than asked, the full text is given up as a whole unless at least one list
    // row stays beside it. The test for 3 rows above keeps the subtraction from wrapping.
    const std::size_t under = below < area.height - 2u ? below : 0;
    const Rect list = rect_of(area.x, area.y + 2u, area.width, area.height - 2u - under);
    if (under > 0 && whole) {
        const std::uint16_t at = Rect::clamp16(list.y + list.height);
        frame.buf.put(area.x, at, rule, look::dim(), area.width);
        whole->render(rect_of(area.x, at + 1u, area.width, under - 1u), frame.buf);
    }
    if (n == 0) {
        frame.buf.put(list.x, list.y, tr("No matches."), look::dim(), list.width);
        return;
    }
    const std::size_t w = list.width;
    const std::size_t s = std::min(p.selected, n - 1);
    // Scrolls just far enough to put the selected row last: with row 12 selected and 7 rows in
    // view, the list starts at row 6. A selection that fits from the top leaves it at 0.
    const std::size_t first = s + 1 > list.height ? s + 1 - list.height : 0;
    for (std::size_t i = first; i < n && i - first < list.height; ++i) {
        const std::string hint = cut(visible(p.rows[i].hint), w / 2);
        const std::size_t hw = columns(hint);
        const std::string text = cut(visible(p.rows[i].text), w > hw + 2 ? w - hw - 2 : 0);
        termkit::Line line;
        line.spans.emplace_back(text);
        const std::size_t tw = columns(text);
        // The padding pushes the hint to the right edge: 72 columns with a text of 20 and a hint
        // of 10 take 42 spaces.
        if (tw + hw < w) line.spans.emplace_back(std::string(w - hw - tw, ' '));
        line.spans.emplace_back(hint, look::dim());
        if (i == s && !p.none) line.style = Style{}.added(termkit::Modifier::Reversed);
        frame.buf.render_line(list.row(static_cast<std::uint16_t>(i - first)), line);
    }
}

// The text below the field is built first, because its wrapped height decides the size of the
// dialog. A problem takes the place of the hint and shares its space.
void prompt(Frame& frame, const views::Model& model, const views::PromptShown& p, const Room& room) {
    const bool colours = model.colours;
    const Rect screen = room.screen;
    termkit::Paragraph para;
    if (p.problem) {
        para.text = termkit::Text({termkit::Line(Span(visible(*p.problem), look::error(colours)))});
    } else {
        para.text = termkit::Text({termkit::Line(Span(std::string(tr(p.hint)), look::dim()))});
    }
    para.wrap = termkit::Wrap{.trim = true};
    // The dialog grows to hold the whole hint below the field, as far as the screen lets it.
    const std::uint16_t inner = Rect::sub16(std::min<std::uint16_t>(64, Rect::sub16(screen.width, 4)), 4);
    const std::size_t rows = std::max<std::size_t>(2, para.line_count(std::max<std::uint16_t>(inner, 1)));
    // Three rows go to the frame and the field, so a text of 2 rows asks for a box of 5. When the
    // overlay stands aside, the foot tells how to turn to it instead of naming the keys.
    const Rect area =
        dialog(frame.buf, room.fit(Rect::clamp16(rows + 5)), 64, Rect::clamp16(rows + 3), visible(p.title),
               model.overlay_aside() ? aside_words() : keys_hint({{"Enter", "done"}, {"Esc", "cancel"}}),
               look::dim());
    if (area.is_empty()) return;
    const bool keys = model.overlay_keys();
    const Span prefix("› ", look::fg(Color::cyan, colours));
    if (p.secret) {
        // The field gets a copy whose text has one bullet for each decoded character, so a
        // two-byte letter gives one bullet. The copy's other members are those of the original.
        views::FieldView masked = p.field;
        masked.text.clear();
        for (std::size_t pos = 0; pos < p.field.text.size();) {
            termkit::decode_utf8(p.field.text, pos);
            masked.text += "•";
        }
        field(frame, colours, area.row(0), prefix, masked, keys);
    } else {
        field(frame, colours, area.row(0), prefix, p.field, keys);
    }
    if (keys) frame.typing = Typing::line(area.y).with(box_of(area));
    // The text is drawn from the row under the field down to the end of the content.
    para.render(rect_of(area.x, area.y + 1u, area.width, area.height - 1u), frame.buf);
}

}  // namespace

// Draws the kind of overlay the model holds, and nothing when it is none of these four. Help alone
// reports back, since its scroll limit is known once it has been laid out.
void overlay(Frame& frame, const views::Model& model, const Room& room, views::Drawn& drawn) {
    if (const auto* h = std::get_if<views::KeyHelp>(&model.overlay)) {
        const HelpShown shown = help(frame, model.colours, *h, room.screen);
        drawn.help = true;
        drawn.help_max_scroll = shown.max_scroll;
    } else if (const auto* p = std::get_if<views::PickerShown>(&model.overlay)) {
        picker(frame, model, *p, room);
    } else if (const auto* q = std::get_if<views::PromptShown>(&model.overlay)) {
        prompt(frame, model, *q, room);
    } else if (const auto* asked = std::get_if<views::QuestionShown>(&model.overlay)) {
        question(frame, model.colours, *asked, room, model.overlay_aside() ? aside_words() : std::string());
    }
}

}  // namespace ostrel_tui::draw
