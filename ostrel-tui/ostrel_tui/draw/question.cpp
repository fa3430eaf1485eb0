/*
 * Draws the boxes that ask the user to decide something or tell them something. Most questions go
 * through one table that turns a kind into title, body and answers, after which the body is
 * wrapped and the answer keys are put on the last row. The delete question wraps its keys with the
 * text, and the notice of an outside change places its own box. The height is estimated from text
 * widths before drawing, so the widths used here must agree with the box that is drawn.
 */
#include "ostrel_tui/draw/question.hpp"

#include <algorithm>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/snapshots/labels.hpp"
#include "ostrel_tui/draw/dialog.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/draw/frame_parts.hpp"
#include "ostrel_tui/look/look.hpp"
#include "termkit/block.hpp"
#include "termkit/paragraph.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::draw {

namespace question_steps {

namespace i18n = ostrel_core::i18n;
using termkit::Line;
using termkit::Rect;
using termkit::Span;

// An agent's offer is cut after this many characters.
constexpr std::size_t offer_chars = 600;

// Rows a line of `width` columns takes at `q` columns, at least 1.
std::size_t rows_of(std::size_t width, std::size_t q) {
    // Rounds up: 130 columns at 60 give (130 + 59) / 60 = 3. `q` must not be 0, which
    // `question_width` ensures.
    return std::max<std::size_t>(1, (width + q - 1) / q);
}

// Takes the lines over and wraps them without trimming, so spaces at the start of a line stay.
void paragraph(Frame& frame, std::vector<Line> lines, Rect area) {
    termkit::Paragraph para;
    para.text = termkit::Text(std::move(lines));
    para.wrap = termkit::Wrap{.trim = false};
    para.render(area, frame.buf);
}

// The first `n` characters of a text, with "…" when there were more.
std::string first_chars(std::string_view text, std::size_t n) {
    // Decoding moves `pos` by whole characters, so the cut can't fall inside one. A text of
    // exactly `n` characters is returned without the "…".
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i) termkit::decode_utf8(text, pos);
    if (pos >= text.size()) return std::string(text);
    return std::string(text.substr(0, pos)) + "…";
}

// The parts of a question. The body is owned, but the title may be a view of the question's own,
// so this must not outlive the question it came from.
struct Asked {
    std::string_view title;
    std::string body;
    std::string_view yes;  // empty: no yes choice
    std::string_view no;
    std::string_view third;  // empty: none
};

// The body comes back translated, while the answers stay in English because `choices` translates
// them. An empty answer takes its key off the line.
Asked asked(const views::QuestionShown& q) {
    using K = views::QKind;
    const std::string path = i18n::visible(q.path);
    switch (q.kind) {
        case K::RemoveProp:
            return {"Remove property",
                    i18n::fill(i18n::tr("Remove the property “{}” of “{}”?"), {i18n::visible(q.name), path}),
                    "Remove",
                    "Cancel",
                    {}};
        case K::Restore:
            return {"File recovery",
                    i18n::fill(i18n::tr("Put the snapshot of {} in place of “{}”? What the note holds now "
                                        "is replaced."),
                               {ostrel_core::snapshots::fmt_ts(q.time), path}),
                    "Restore",
                    "Cancel",
                    {}};
        case K::AbortMerge:
            return {"Abort the merge?",
                    std::string(i18n::tr("The files the merge changed go back to the last commit. What you "
                                         "edited in them since, to settle conflicts, is lost.")),
                    "Abort merge",
                    // Both choices end something: the no-choice says what goes on.
                    "Keep merging",
                    {}};
        // An agent that is not ready adds the reason under the offer, or a general one if none is
        // given, and loses the yes answer, so Close alone is left.
        case K::AgentChat: {
            std::string body = first_chars(q.text, offer_chars);
            if (!q.agent_ready) {
                body += "\n\n";
                body += q.agent_why.empty()
                            ? std::string(i18n::tr(
                                  "The agent is not set up: its endpoint is set in the settings (AI agent)."))
                            : q.agent_why;
            }
            return {q.title, std::move(body), q.agent_ready ? "Start chat" : "", "Close", {}};
        }
        case K::Conflicts:
            return {"Merge conflicts", q.text, q.agent_helps ? "Let the agent help" : "",
                    "Settle them myself", "Abort merge"};
        case K::PlainHttp:
            return {
                "API key over plain http",
                i18n::fill(i18n::tr("Send your API key unencrypted (plain http) to “{}”? Anyone on the way "
                                    "can read it."),
                           {i18n::visible(q.text)}),
                "Send it unencrypted",
                "Do not send it",
                {}};
        case K::Told:
            return {q.title, q.text, "", "Close", {}};
        // `question` draws this kind through `delete_file` before it would ask for these parts.
        case K::Delete:
            break;
    }
    return {};
}

// Delete file: the question, an empty line and the keys, wrapped together.
void delete_file(Frame& frame, bool colours, const views::QuestionShown& q, const Room& room) {
    const std::size_t w = question_width(room.screen.width);
    std::vector<Line> lines = {
        Line(i18n::fill(i18n::tr("Move “{}” to the vault's trash?"), {i18n::visible(q.path)})),
        Line(),
        choices(colours, {{"y", "Delete"}, {"n", "Cancel"}}),
    };
    std::size_t r = 0;
    for (const Line& line : lines) r += rows_of(line.width(), w);
    // Two rows are for the frame. Three lines of one row each give 5; once a line wraps, a spare
    // row is added, because `rows_of` counts columns and breaking at words can take more.
    const std::size_t h = r + 2 + (r > 3 ? 1 : 0);
    const Rect area = dialog(frame.buf, room.fit(Rect::clamp16(h + 2)), 64, Rect::clamp16(h), "Delete file",
                             "", look::error(colours));
    paragraph(frame, std::move(lines), area);
}

}  // namespace question_steps

// The text width inside the box: a screen of 80 gives a box of 64 and 60 columns of text, and a
// screen of 40 gives 32. It is at least 1 because it is used as a divisor.
std::size_t question_width(std::uint16_t width) {
    const std::size_t box = std::min<std::size_t>(termkit::Rect::sub16(width, 4), 64);
    return std::max<std::size_t>(1, box > 4 ? box - 4 : 0);
}

// Builds the key line from the answers that have a label, with the gap placed between two shown
// answers, so a left-out first one leaves no space at the start.
termkit::Line choices(bool colours, const std::vector<std::pair<std::string_view, std::string_view>>& keys) {
    termkit::Line line;
    const termkit::Style key = look::fg(termkit::Color::cyan, colours).added(termkit::Modifier::Bold);
    for (const auto& [letter, label] : keys) {
        if (label.empty()) continue;
        if (!line.spans.empty()) line.spans.emplace_back("    ");
        line.spans.emplace_back(std::string(letter), key);
        line.spans.emplace_back(" " + std::string(ostrel_core::i18n::tr(label)));
    }
    return line;
}

std::string aside_words() {
    return std::string(ostrel_core::i18n::tr("Keys go on into your text; Esc or a click turns to this."));
}

// Measures the body, asks for a dialog of that height, then draws the body and the keys apart.
// `hint` is passed on for the dialog's foot.
void question(Frame& frame, bool colours, const views::QuestionShown& q, const Room& room,
              std::string_view hint) {
    using namespace question_steps;
    if (q.kind == views::QKind::Delete) {
        delete_file(frame, colours, q, room);
        return;
    }
    const Rect screen = room.screen;
    const Asked a = asked(q);
    const std::size_t w = question_width(screen.width);
    const std::size_t body_rows = std::max<std::size_t>(1, screen.height > 8 ? screen.height - 8u : 0);
    std::vector<Line> lines;
    std::size_t r = 0;
    for (std::string& text : text_of(a.body, w, body_rows)) {
        // A third of the width is added as slack for breaks at words. At 60 columns a text of 40
        // counts as 1 row, but one of 41 already counts as 2. The width is taken before the text
        // is moved away.
        r += std::max<std::size_t>(1, (columns(text) + w / 3 + w - 1) / w);
        lines.emplace_back(std::move(text));
    }
    // Four rows are for the frame, the gap above the keys and the keys. A body of more than 3 rows
    // gets one to spare.
    const std::size_t h = r + 4 + (r > 3 ? 1 : 0);
    const Rect area = dialog(frame.buf, room.fit(Rect::clamp16(h + 2)), 64, Rect::clamp16(h), a.title, hint,
                             look::error(colours));
    if (area.is_empty()) return;
    // The body stops two rows short of the end, so a long one is cut rather than drawn over the
    // keys.
    paragraph(frame, std::move(lines), rect_of(area.x, area.y, area.width, Rect::sub16(area.height, 2)));
    const Line keys = choices(colours, {{"y", a.yes}, {"n", a.no}, {"a", a.third}});
    frame.buf.put_line(area.x, static_cast<std::uint16_t>(area.bottom() - 1), keys, area.width);
}

// Draws its own box instead of using the dialog, so that it can stand where there is room and be
// cut to it. The steps below count on the key line being the last of `lines`.
void changed_on_disk(Frame& frame, bool colours, std::string_view path, bool aside, const Room& room) {
    using namespace question_steps;
    const Rect whole = room.screen;
    const std::size_t b = std::min<std::size_t>(Rect::sub16(whole.width, 4), 64);
    const std::size_t w = question_width(whole.width);
    std::vector<Line> lines = {
        Line(i18n::fill(i18n::tr("“{}” was changed by another program while it was being edited here."),
                        {i18n::visible(path)})),
        Line(),
        Line(Span(std::string(i18n::tr("Reload takes the version on disk and drops the changes made here. "
                                       "Overwrite keeps the version shown here and drops the outside "
                                       "changes.")),
                  look::dim())),
        Line(),
        choices(colours, {{"r", "Reload"}, {"o", "Overwrite"}}),
    };
    // While the user types on, the keys go into the text: the question says how to turn to it.
    if (aside) {
        // Both inserts go before the key line, giving the words, an empty line and the keys.
        // `lines.end()` is asked again because the first insert invalidates iterators.
        lines.emplace(lines.end() - 1, Span(aside_words(), look::error(colours)));
        lines.emplace(lines.end() - 1);
    }
    std::size_t r = 0;
    for (const Line& line : lines) r += rows_of(line.width(), w);
    // Standing aside, it goes where the text being typed stays in sight.
    const Rect place = room.fit(Rect::clamp16(std::min<std::size_t>(r + 3, whole.height)));
    const std::size_t h = std::min<std::size_t>(r + 3, place.height);
    // Centred across, with a third of the free rows above it: 12 rows in a place of 24 leave 4
    // above.
    const Rect box = rect_of(place.x + (place.width - b) / 2, place.y + (place.height - h) / 3, b, h);
    // Clears what the panes drew here, before the frame and text go on top.
    frame.buf.reset(box);
    termkit::Block block;
    block.border_style = look::error(colours);
    block.title = Line(Span(" " + std::string(i18n::tr("File changed on disk")) + " ", look::bold()));
    block.render(box, frame.buf);
    const Rect inner = block.inner(box);
    // Cut to the room beside the text being typed, the box keeps its key line at its foot.
    if (h < r + 3 && inner.height > 0) {
        // The keys are moved out before the line is popped, and then get the last row to
        // themselves while the rest of the text is cut to the rows above.
        const Line keys = std::move(lines.back());
        lines.pop_back();
        paragraph(frame, std::move(lines), rect_of(inner.x, inner.y, inner.width, inner.height - 1u));
        frame.buf.put_line(inner.x, static_cast<std::uint16_t>(inner.bottom() - 1), keys, inner.width);
        return;
    }
    paragraph(frame, std::move(lines), inner);
}

}  // namespace ostrel_tui::draw
