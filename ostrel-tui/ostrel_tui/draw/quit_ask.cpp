/*
 * Turns the model's quit state into rows of text and draws them as a question with key choices.
 * quit_layout works out the rows from the model and the screen size without touching a frame, and
 * quit_ask draws what it gets back. Room is given out by rank: the keys first, then the sentence
 * of losses, then a title when there is no box, then the messages, and blank rows last. quit_loss
 * words the losses in a long or a short form, the short one being taken when the long one needs
 * too many rows. The box width is worked out in both quit_layout and quit_ask, so the two must
 * change together.
 */
#include "ostrel_tui/draw/quit_ask.hpp"

#include <algorithm>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/draw/fit.hpp"
#include "ostrel_tui/draw/frame_parts.hpp"
#include "ostrel_tui/look/look.hpp"
#include "termkit/block.hpp"

namespace ostrel_tui::draw {

namespace quit_steps {

namespace i18n = ostrel_core::i18n;
using termkit::Rect;
using termkit::Style;
using Keys = std::vector<std::pair<std::string, std::string>>;

// Subtraction that stops at 0, so that a screen too small for what is taken from it does not wrap
// round to a huge room.
std::size_t less(std::size_t a, std::size_t b) {
    return a > b ? a - b : 0;
}

// The lines of every text wrapped at `width`, in order.
std::vector<std::string> wrapped(const std::vector<std::string>& texts, std::size_t width) {
    std::vector<std::string> out;
    for (const std::string& text : texts) {
        for (std::string& line : wrap_words(text, width)) out.push_back(std::move(line));
    }
    return out;
}

// The pairs packed into rows: one row with gaps of 4 or 2 when it fits, else rows with gaps of 2, each
// pair starting a new row where it would not fit. Widths are those of the labels before cutting.
std::vector<QuitRow> key_rows(const Keys& keys, const Keys& cut_keys, std::size_t t) {
    std::size_t total = 0;
    // A pair takes its key, one blank and its label. With the English labels that is 13 for y, 11
    // for q and 8 for Esc, 32 together, so a single row needs 40 columns with gaps of 4 and 36
    // with gaps of 2.
    for (const auto& [key, label] : keys) total += columns(key) + columns(label) + 1;
    const std::size_t gaps = keys.empty() ? 0 : keys.size() - 1;
    if (total + 4 * gaps <= t) return {QuitRow{QuitRow::Kind::Keys, {}, cut_keys, 4}};
    if (total + 2 * gaps <= t) return {QuitRow{QuitRow::Kind::Keys, {}, cut_keys, 2}};
    std::vector<QuitRow> rows;
    std::size_t running = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::size_t w = columns(keys[i].first) + columns(keys[i].second);
        // The 3 is the blank inside the pair and the gap of 2 before it. At 35 columns y and q
        // bring running to 26, and 26 + 7 + 3 = 36 is too wide, so Esc starts a second row. A pair
        // wider than t gets a row to itself.
        if (rows.empty() || (!rows.back().keys.empty() && running + w + 3 > t)) {
            rows.push_back(QuitRow{QuitRow::Kind::Keys, {}, {}, 2});
            running = 0;
        }
        running += w + 1 + (rows.back().keys.empty() ? 0 : 2);
        // The full label was measured but the cut one is stored, so cut_keys must hold the same
        // pairs in the same order as keys.
        rows.back().keys.push_back(cut_keys[i]);
    }
    return rows;
}

termkit::Line keys_line(const QuitRow& row, bool colours) {
    termkit::Line line;
    const Style key = look::fg(termkit::Color::cyan, colours).added(termkit::Modifier::Bold);
    for (const auto& [k, label] : row.keys) {
        // The gap goes before each pair but the first, so a row neither starts nor ends with it.
        if (!line.spans.empty()) line.spans.emplace_back(std::string(row.gap, ' '));
        line.spans.emplace_back(k, key);
        line.spans.emplace_back(" " + label);
    }
    return line;
}

// Cyan while the settings are still being written, which is a wait and not a failure; every other
// state takes the error style.
Style title_style(const views::Model& model) {
    if (model.quit == views::QuitState::SettingsBusy) return look::fg(termkit::Color::cyan, model.colours);
    return look::error(model.colours);
}

// The sentence of losses when some notes' changes are kept only away from them: what is lost (files,
// settings, the agent's session), then each note left unsaved with where its text is; the short form puts
// the agent first, as the other short forms do, and names the notes without their copies.
std::string with_away(const views::Losses& losses, const std::string& lost_names, const std::string& agent,
                      bool long_form) {
    // When neither files nor settings are lost no first sentence is added, and the text starts
    // with the notes or the agent.
    std::vector<std::string> parts;
    if (!losses.paths.empty() && losses.settings) {
        parts.push_back(i18n::fill(long_form
                                       ? i18n::tr("Quitting now loses the changes to {}, and those to "
                                                  "the settings and the open tabs.")
                                       : i18n::tr("Lost on quitting: the settings, the open tabs, and {}."),
                                   {lost_names}));
    } else if (!losses.paths.empty()) {
        parts.push_back(i18n::fill(
            long_form ? i18n::tr("Quitting now loses the changes to {}.") : i18n::tr("Lost on quitting: {}."),
            {lost_names}));
    } else if (losses.settings) {
        // The long sentence quit_loss has for this case also says that the notes are saved. That
        // cannot be said here, where the notes in away are left unsaved.
        parts.emplace_back(long_form ? i18n::tr("Quitting now loses the changes to the settings and the open "
                                                "tabs.")
                                     : i18n::tr("Lost on quitting: the settings and the open tabs."));
    }
    if (long_form) {
        for (const auto& [note, copy] : losses.away) {
            parts.push_back(i18n::fill(i18n::tr("Quitting now leaves “{}” unsaved: its changes are kept only "
                                                "in “{}”."),
                                       {i18n::visible(note), i18n::visible(copy)}));
        }
        if (losses.agent) parts.push_back(agent);
    } else {
        std::string names;
        for (const auto& [note, copy] : losses.away) {
            if (!names.empty()) names += ", ";
            names += i18n::fill(i18n::tr("“{}”"), {i18n::visible(note)});
        }
        // One note stands by its name alone; two notes a and b become 2 files (“a”, “b”).
        if (losses.away.size() > 1)
            names = i18n::fill(i18n::tr("{} files ({})"), {std::to_string(losses.away.size()), names});
        parts.push_back(i18n::fill(i18n::tr("Unsaved on quitting, kept only in a copy: {}."), {names}));
        // At the front the agent's sentence outlasts the others when quit_rows drops lines from
        // the end.
        if (losses.agent) parts.insert(parts.begin(), agent);
    }
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : " ") + part;
    return out;
}

}  // namespace quit_steps

// Chooses by rank: typed messages displace every other loss, notes in away hand the wording to
// with_away, and a loss of the agent's session alone has its own sentence. What remains is worded
// from the files and settings, with the agent's sentence joined on.
std::string quit_loss(const views::Losses& losses, LossForm form) {
    using namespace quit_steps;
    const bool long_form = form == LossForm::Long;
    // Both forms get the same words, so asking for the short one gains no room here and
    // quit_layout can then only cut the lines.
    if (losses.typed)
        return std::string(i18n::tr("Quitting now loses the messages typed for the agent and not sent."));
    std::string names;
    for (const std::string& path : losses.paths) {
        if (!names.empty()) names += ", ";
        names += i18n::fill(i18n::tr("“{}”"), {i18n::visible(path)});
    }
    // From two files on the count comes before the names, so it is still read when the end of a
    // long list is cut off.
    const std::string n = losses.paths.size() > 1 ? i18n::fill(i18n::tr("{} files ({})"),
                                                               {std::to_string(losses.paths.size()), names})
                                                  : names;
    const std::string agent = std::string(
        long_form ? i18n::tr("Quitting now loses what was said to the agent since its session was "
                             "last kept.")
                  : i18n::tr("Lost on quitting: what was last said to the agent."));
    if (!losses.away.empty()) return with_away(losses, n, agent, long_form);
    // Without paths the branches below speak of the settings, so a loss of the agent's session
    // alone has to return before them.
    if (losses.paths.empty() && losses.agent && !losses.settings) return agent;
    std::string main;
    if (!losses.paths.empty() && losses.settings) {
        main =
            i18n::fill(long_form ? i18n::tr("Quitting now loses the changes to {}, and those to the settings "
                                            "and the open tabs.")
                                 : i18n::tr("Lost on quitting: the settings, the open tabs, and {}."),
                       {n});
    } else if (!losses.paths.empty()) {
        main = i18n::fill(
            long_form ? i18n::tr("Quitting now loses the changes to {}.") : i18n::tr("Lost on quitting: {}."),
            {n});
    } else {
        main = std::string(long_form ? i18n::tr("Quitting now loses the changes to the settings and the open "
                                                "tabs; the notes are saved.")
                                     : i18n::tr("Lost on quitting: the settings and the open tabs."));
    }
    if (!losses.agent) return main;
    return long_form ? main + " " + agent : agent + " " + main;
}

// With n or fewer lines nothing changes, and n = 0 leaves no line. Lines a, b, c with n = 2 give a
// and b…; the mark is added before the cut so that the line still keeps to width.
std::vector<std::string> quit_rows(std::vector<std::string> lines, std::size_t n, std::size_t width) {
    if (lines.size() <= n) return lines;
    lines.resize(n);
    if (n > 0) lines.back() = cut(lines.back() + "…", width);
    return lines;
}

// A label gets the width less its key and one blank, so at 10 columns the label of Esc has 6.
// Where the key leaves no space the label is cut to 0 columns, but the pair stays, which keeps the
// result in step with keys.
std::vector<std::pair<std::string, std::string>> quit_keys(
    const std::vector<std::pair<std::string, std::string>>& keys, std::size_t width) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [key, label] : keys)
        out.emplace_back(key, cut(label, quit_steps::less(width, columns(key) + 1)));
    return out;
}

QuitLayout quit_layout(const views::Model& model, std::uint16_t width, std::uint16_t height) {
    using namespace quit_steps;
    QuitLayout out;
    out.boxed = height >= 14 && width >= 56;
    if (out.boxed) {
        // Four columns stay free beside the box and four more go to its borders and padding: a
        // screen of 80 gives a box of 68 and text of 64, one of 56 gives 52 and 48. The
        // subtraction cannot wrap, as a box needs at least 56 columns.
        const std::size_t b = std::min<std::size_t>(width - 4u, 68);
        out.room = height - 2u;
        out.width = std::max<std::size_t>(1, less(b, 4));
    } else {
        out.room = height;
        out.width = std::max<std::size_t>(1, width);
    }
    const std::size_t t = out.width;
    const bool busy = model.quit == views::QuitState::SettingsBusy;
    const std::string title(busy ? i18n::tr("Saving the settings")
                                 : i18n::tr("Not quit: not all could be saved"));
    std::vector<std::string> messages;
    for (const std::string& m : model.quit_messages) messages.push_back(i18n::visible(m));
    if (busy) {
        messages.emplace_back(
            i18n::tr("Another program is writing the settings just now. Quondel quits as "
                     "soon as they are saved."));
    }
    Keys keys = {{"y", std::string(i18n::tr("Quit anyway"))}};
    // While the settings are being written there is no second try to offer, so q is left out and
    // only y and Esc remain.
    if (!busy) keys.emplace_back("q", std::string(i18n::tr("Try again")));
    keys.emplace_back("Esc", std::string(i18n::tr("Stay")));
    const std::vector<QuitRow> keyed = key_rows(keys, quit_keys(keys, t), t);

    // The keys take their rows before anything else, so the user can still answer on a small
    // screen; a is what they leave.
    const std::size_t a = less(out.room, keyed.size());
    std::vector<std::string> losses = wrap_words(quit_loss(model.losses, LossForm::Long), t);
    // The short form is wrapped afresh and then cut to a rows. With a = 0 no loss line is left,
    // and the question cannot count as seen.
    if (losses.size() > a) losses = quit_rows(wrap_words(quit_loss(model.losses, LossForm::Short), t), a, t);
    // The box carries the title in its border, so a title row is needed only without one. After
    // the cut above losses has at most a lines, so a difference means that a row is free.
    const std::size_t titled = !out.boxed && a != losses.size() ? 1 : 0;
    const std::size_t left = less(less(a, titled), losses.size());
    // The messages are the first to be cut, since they get only what the keys, the losses and the
    // title leave over.
    const std::vector<std::string> lines = quit_rows(wrapped(messages, t), left, t);

    if (titled) out.rows.push_back(QuitRow{QuitRow::Kind::Title, cut(title, t), {}, 0});
    for (const std::string& line : lines) out.rows.push_back(QuitRow{QuitRow::Kind::Text, line, {}, 0});
    // This blank row asks for two spare rows because the one before the keys comes first: with
    // left = 5, three message lines give both blanks and four give only the later one.
    if ((titled || !lines.empty()) && left >= lines.size() + 2) out.rows.push_back(QuitRow{});
    for (const std::string& line : losses) out.rows.push_back(QuitRow{QuitRow::Kind::Dim, line, {}, 0});
    if (left > lines.size()) out.rows.push_back(QuitRow{});
    out.rows.insert(out.rows.end(), keyed.begin(), keyed.end());
    // Rows can exceed the room only when the keys alone need more than there is, and an answer
    // given then must not count as informed.
    out.seen = out.rows.size() <= out.room && !losses.empty();
    return out;
}

// Draws the laid out rows and passes on the layout's verdict, which the caller needs to know
// whether the losses were on show.
bool quit_ask(Frame& frame, const views::Model& model, termkit::Rect screen) {
    using namespace quit_steps;
    const QuitLayout laid = quit_layout(model, screen.width, screen.height);
    const Style title = title_style(model);
    Rect area = screen;
    if (laid.boxed) {
        // Must stay the same sum as in quit_layout, which wrapped the text for a box of this
        // width.
        const std::uint16_t b = std::min<std::uint16_t>(screen.width - 4u, 68);
        const std::uint16_t h = Rect::clamp16(laid.rows.size() + 2);
        // Centred across, with a third of the free height above: 8 rows on a screen of 80 by 24
        // make a box 10 high at column 6 and row 4, counted from the screen's corner.
        const Rect box =
            rect_of(screen.x + (screen.width - b) / 2u, screen.y + Rect::sub16(screen.height, h) / 3u, b, h)
                .intersection(screen);
        frame.buf.reset(box);
        termkit::Block block;
        block.border_style = title;
        const bool busy = model.quit == views::QuitState::SettingsBusy;
        const std::string text(busy ? i18n::tr("Saving the settings")
                                    : i18n::tr("Not quit: not all could be saved"));
        block.title = termkit::Line(termkit::Span(" " + text + " ", look::bold()));
        block.render(box, frame.buf);
        // One border and one blank column on each side and one border row above and below, which
        // gives back the text width that quit_layout used.
        area = rect_of(box.x + 2u, box.y + 1u, Rect::sub16(box.width, 4), Rect::sub16(box.height, 2));
    } else {
        frame.buf.reset(screen);
    }
    // The bound on area.height keeps rows that did not fit from being drawn over the border or
    // past the screen.
    for (std::size_t i = 0; i < laid.rows.size() && i < area.height; ++i) {
        const QuitRow& row = laid.rows[i];
        const auto y = static_cast<std::uint16_t>(area.y + i);
        switch (row.kind) {
            case QuitRow::Kind::Title:
                frame.buf.put(area.x, y, row.text, title.added(termkit::Modifier::Bold), area.width);
                break;
            case QuitRow::Kind::Text:
                frame.buf.put(area.x, y, row.text, look::plain(), area.width);
                break;
            case QuitRow::Kind::Dim:
                frame.buf.put(area.x, y, row.text, look::dim(), area.width);
                break;
            case QuitRow::Kind::Keys:
                frame.buf.put_line(area.x, y, keys_line(row, model.colours), area.width);
                break;
        }
    }
    return laid.seen;
}

}  // namespace ostrel_tui::draw
