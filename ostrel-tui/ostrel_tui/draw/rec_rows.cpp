/*
 * Turns the result of reading a snapshot, and optionally the text it is compared with, into styled
 * rows of a given width. recovery_rows puts the heading for an unclear origin first, then either
 * the read error, the snapshot alone or the comparison made by compared. They all end in add_rows,
 * which breaks the text and appends to out.lines and out.own together, so the two lists stay in
 * step. The own argument is passed as true for the snapshot's lines and for messages standing in
 * for them, and as false for headings and lines found only in the present text.
 */
#include "ostrel_tui/draw/rec_rows.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/eol.hpp"
#include "ostrel_core/snapshots/diff.hpp"
#include "ostrel_core/snapshots/labels.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/base/cut.hpp"
#include "ostrel_tui/look/look.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::draw {

namespace rows_cpp {

namespace i18n = ostrel_core::i18n;
using termkit::Modifier;
using termkit::Style;

// "− ": a minus sign and a blank.
constexpr std::string_view minus = "\u2212 ";

// Whether the text holds a character that shows: not white space, not a control, not of width 0.
bool has_visible(std::string_view text) {
    // The loop has no step of its own because decode_utf8 moves pos past the character it reads.
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = termkit::decode_utf8(text, pos);
        if (!termkit::is_control(c) && !ostrel_core::text::is_white_space(c) && termkit::char_width(c) > 0)
            return true;
    }
    return false;
}

// Four blanks for each tab wherever it stands, with no tab stops: a, tab, b becomes a, four
// blanks, b. It runs before base::shown so that a tab is not treated there like other control
// characters.
std::string tabs_as_blanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\t') {
            out += "    ";
        } else {
            out += c;
        }
    }
    return out;
}

// The lines of a text split at line feeds; a final line feed gives a last empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The pieces are views into text, which must outlive them. An empty text gives one empty line,
    // and a text of a and a line feed gives a and an empty line.
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(text.substr(start));
    return out;
}

// Both sides of a comparison pass through here, so line_diff gets them with the same treatment of
// line ends. When unify returns nothing the text is copied as it is.
std::string lf(std::string_view text) {
    std::optional<std::string> made = ostrel_core::md::unify(text, false);
    return made ? std::move(*made) : std::string(text);
}

Style dim() {
    return Style{}.added(Modifier::Dim);
}

Style removed() {
    return Style{}.added(Modifier::Dim | Modifier::CrossedOut);
}

// The notice for a snapshot with nothing to see, where its lines begin.
void notice(views::RecRows& out, std::string_view snap, std::size_t width) {
    if (has_visible(snap)) return;
    const std::string_view text = snap.empty() ? i18n::tr("The snapshot is empty.")
                                               : i18n::tr("The snapshot has no text that can be seen.");
    // Passed as own text because blank rows never count as such; otherwise a snapshot without
    // visible text would have no row by which it could be seen.
    add_rows(out, text, {}, dim(), true, width);
}

void plain_lines(views::RecRows& out, std::string_view snap, std::size_t width) {
    notice(out, snap, width);
    for (std::string_view line : lines_of(snap)) add_rows(out, line, {}, Style{}, true, width);
}

void unclear_head(views::RecRows& out, const RecRowsIn& in) {
    add_rows(
        out,
        i18n::tr("An earlier version kept these snapshots under a name that more than one file can have. "
                 "Choose the file to restore."),
        {}, dim(), false, in.width);
    std::string head(i18n::tr("Restore to"));
    head += ' ';
    head += in.dest ? i18n::visible(*in.dest) : std::string(i18n::tr("Choose a file…"));
    head += "  (" + std::to_string(in.candidates) + ' ' + std::string(i18n::tr("files")) + ')';
    add_rows(out, head, {}, Style{}, false, in.width);
    // An empty text still makes one row, which here parts the heading from the snapshot.
    add_rows(out, {}, {}, Style{}, false, in.width);
}

// The first three kinds have no present text to compare with, so each says why and shows the whole
// snapshot. Note and File differ only in the wording of the legend and go on to the line diff.
void compared(views::RecRows& out, const RecRowsIn& in, std::string_view snap, const TextNow& now) {
    const std::string dest = in.dest ? i18n::visible(*in.dest) : std::string();
    switch (now.kind) {
        case TextNow::Kind::Unreadable:
            add_rows(out,
                     i18n::fill(i18n::tr("“{}” cannot be read now, so the snapshot is not compared with it."),
                                {dest}),
                     {}, look::error(in.colours), false, in.width);
            plain_lines(out, snap, in.width);
            return;
        case TextNow::Kind::NoDest:
            add_rows(out, i18n::tr("Choose the file to restore to (r): then what changed is shown."), {},
                     dim(), false, in.width);
            plain_lines(out, snap, in.width);
            return;
        case TextNow::Kind::Missing:
            add_rows(
                out,
                i18n::fill(i18n::tr("“{}” is not there now: restoring the snapshot brings it back."), {dest}),
                {}, dim(), false, in.width);
            notice(out, snap, in.width);
            // With no file there now every line is only in the snapshot, so all are marked as
            // removed without running a diff.
            for (std::string_view line : lines_of(snap))
                add_rows(out, line, minus, removed(), true, in.width);
            return;
        case TextNow::Kind::Note:
        case TextNow::Kind::File:
            break;
    }
    add_rows(out,
             now.kind == TextNow::Kind::Note ? i18n::tr("− only in the snapshot   + only in the note now")
                                             : i18n::tr("− only in the snapshot   + only in the file now"),
             {}, dim(), false, in.width);
    notice(out, snap, in.width);
    const std::string text_now = lf(now.text);
    const Style added = look::fg(termkit::Color::cyan, in.colours);
    // With a snapshot of a, b and a present text of a, c, the row for a is unmarked, b is marked
    // as removed and c as added. The rows for a and b may count as own text, since both are in the
    // snapshot; the one for c may not.
    for (const auto& [kind, line] : ostrel_core::snapshots::line_diff(snap, text_now)) {
        switch (kind) {
            case ostrel_core::snapshots::Diff::Same:
                add_rows(out, line, "  ", Style{}, true, in.width);
                break;
            case ostrel_core::snapshots::Diff::Removed:
                add_rows(out, line, minus, removed(), true, in.width);
                break;
            case ostrel_core::snapshots::Diff::Added:
                add_rows(out, line, "+ ", added, false, in.width);
                break;
        }
    }
}

}  // namespace rows_cpp

void add_rows(views::RecRows& out, std::string_view text, std::string_view prefix,
              const termkit::Style& style, bool own, std::size_t width) {
    const std::string shown = base::shown(rows_cpp::tabs_as_blanks(text));
    const std::size_t lead = termkit::text_width(prefix);
    // At least 1 even when the prefix fills the width, so that the text is still broken into rows;
    // those rows are then too wide and fail the fits test below.
    const std::size_t room = std::max<std::size_t>(width > lead ? width - lead : 0, 1);
    std::vector<std::string> rows;
    std::string row;
    std::size_t row_w = 0;
    for (std::size_t pos = 0; pos < shown.size();) {
        const std::size_t end = termkit::cluster_end(shown, pos);
        const std::string_view cluster = std::string_view(shown).substr(pos, end - pos);
        const auto w = static_cast<std::size_t>(termkit::cluster_width(cluster));
        pos = end;
        // An empty row takes any cluster, even one wider than room; without that test an empty row
        // would be pushed before it.
        if (row_w + w > room && !row.empty()) {
            const std::size_t blank = row.rfind(' ');
            if (blank == std::string::npos) {
                rows.push_back(std::move(row));
                row.clear();
            } else {
                // The blank stays at the end of the full row and the word after it moves down:
                // with room 5, ab cde becomes ab with its blank, then cde.
                std::string rest = row.substr(blank + 1);
                row.resize(blank + 1);
                rows.push_back(std::move(row));
                row = std::move(rest);
                // A wide cluster may not fit even after the word moved down: with room 5, a row of
                // one blank and bcde breaks after the blank, and bcde plus a cluster of 2 columns
                // needs 6, so bcde gets its own row.
                if (termkit::text_width(row) + w > room && !row.empty()) {
                    rows.push_back(std::move(row));
                    row.clear();
                }
            }
            // Measured again because the row now holds only the moved word or nothing.
            row_w = termkit::text_width(row);
        }
        row += cluster;
        row_w += w;
    }
    // Pushed even when empty, so an empty line of the text keeps its row.
    rows.push_back(std::move(row));
    const std::string indent(lead, ' ');
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string line_text = (i == 0 ? std::string(prefix) : indent) + rows[i];
        const bool fits = termkit::text_width(line_text) <= width;
        // Visibility is tested on the row without its prefix, as a minus sign alone would
        // otherwise make an empty line count as own text.
        out.own.push_back(own && fits && rows_cpp::has_visible(rows[i]));
        out.lines.emplace_back(termkit::Span(std::move(line_text), style));
    }
}

std::string with_time(std::string_view text, std::int64_t time) {
    const std::string at = ostrel_core::snapshots::fmt_ts(time);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // At the last character compare sees just one character, so a lone brace there is copied.
        // The time put in is not searched for further braces.
        if (text.compare(i, 2, "{}") == 0) {
            out += at;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The error is joined on after with_time has run, so a pair of braces inside it stays as it is.
std::string unreadable_snapshot(std::int64_t time, std::string_view error) {
    return with_time(ostrel_core::i18n::tr("“{}” could not be read, so nothing was changed."), time) + " (" +
           std::string(error) + ")";
}

views::RecRows recovery_rows(const RecRowsIn& in) {
    using namespace rows_cpp;
    views::RecRows out;
    if (in.unclear) unclear_head(out, in);
    // Without a result there is nothing to show below the heading, and without a heading the rows
    // are empty.
    if (in.snap == nullptr) return out;
    if (!*in.snap) {
        // Passed as own text although it is an error message, since it is all there is to see of
        // this snapshot.
        add_rows(out, unreadable_snapshot(in.time, in.snap->error()), {}, look::error(in.colours), true,
                 in.width);
        return out;
    }
    // The line views made further down point into this string, so it must live until they are
    // done; add_rows copies what it keeps.
    const std::string snap = lf(**in.snap);
    if (!in.now) {
        plain_lines(out, snap, in.width);
    } else {
        compared(out, in, snap, *in.now);
    }
    return out;
}

}  // namespace ostrel_tui::draw
