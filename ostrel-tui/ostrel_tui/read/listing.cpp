// Lines of code and listings of text files: each line styled per character, cut into rows of a fixed
// width between grapheme clusters, and registered as one searchable text across its rows.
#include "ostrel_tui/read/listing.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_content/code/token.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/glyphs.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::read {

namespace listing {

termkit::Style dim_style() {
    termkit::Style s;
    s.add = termkit::Modifier::Dim;
    return s;
}

std::string repeated(std::string_view unit, std::size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// The lines of a listing: a final line break starts no line; the empty text is one empty line.
std::vector<std::string_view> listed_lines(std::string_view text) {
    std::vector<std::string_view> lines = ostrel_core::text::split_lines(text);
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    return lines;
}

// The bytes of the first `n` characters of a line (an ill-formed sequence is a character).
std::size_t bytes_of_chars(std::string_view line, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < line.size(); ++i) termkit::decode_utf8(line, pos);
    return pos;
}

}  // namespace listing

termkit::Style kind_style(std::uint8_t kind, bool colours) {
    termkit::Style s;
    switch (kind) {
        case 0:
            if (colours) s.fg = termkit::Color::magenta;
            break;
        case 1:
            if (colours) s.fg = termkit::Color::green;
            break;
        case 3:
            s.add = termkit::Modifier::Dim;
            break;
        case 4:
            if (colours) s.fg = termkit::Color::cyan;
            s.add = termkit::Modifier::Bold;
            break;
        default:
            if (colours) s.fg = termkit::Color::yellow;
            break;
    }
    return s;
}

termkit::Style code_style(bool colours) {
    termkit::Style s;
    if (colours) s.fg = termkit::Color::yellow;
    return s;
}

std::string_view lang_name(std::uint8_t lang) {
    static constexpr std::string_view names[] = {"text", "json", "xml", "yaml", "html", "csv", "tsv"};
    return lang < std::size(names) ? names[lang] : names[0];
}

void Builder::code_line(std::string_view line, std::size_t width, std::span<const CodeMark> marks) {
    const std::size_t room = std::max<std::size_t>(width, 1);
    const termkit::Style plain = code_style(colours_);
    // Per character, the first mark that holds it: marks painted last to first.
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::vector<std::size_t> char_mark;
    if (!marks.empty()) {
        std::size_t chars = 0;
        for (std::size_t pos = 0; pos < line.size(); ++chars) termkit::decode_utf8(line, pos);
        char_mark.assign(chars, none);
        for (std::size_t i = marks.size(); i-- > 0;) {
            const std::size_t end = std::min(marks[i].end, chars);
            for (std::size_t c = marks[i].start; c < end; ++c) char_mark[c] = i;
        }
    }
    // The shown text, and per byte of it the mark it is drawn with.
    std::string text;
    text.reserve(line.size());
    std::vector<std::size_t> mark_of;
    if (!marks.empty()) mark_of.reserve(line.size());
    std::size_t index = 0;
    for (std::size_t pos = 0; pos < line.size(); ++index) {
        const std::size_t start = pos;
        const char32_t c = termkit::decode_utf8(line, pos);
        const std::size_t before = text.size();
        if (c == U'\t') {
            text += "    ";
        } else {
            shown_into(text, line.substr(start, pos - start));
        }
        if (!marks.empty()) mark_of.resize(mark_of.size() + (text.size() - before), char_mark[index]);
    }
    const auto style_at = [&](std::size_t byte) {
        return byte < mark_of.size() && mark_of[byte] != none ? marks[mark_of[byte]].style : plain;
    };

    // Chunks of at most `room` columns; a cluster wider than that stands alone (after an empty chunk when
    // it comes first).
    std::vector<std::pair<std::size_t, std::size_t>> chunks;
    std::size_t start = 0;
    std::size_t used = 0;
    for (const Glyph& g : glyphs(text)) {
        if (used + g.width > room) {
            chunks.emplace_back(start, g.start);
            start = g.start;
            used = 0;
        }
        used += g.width;
    }
    chunks.emplace_back(start, text.size());

    const termkit::Style dim = listing::dim_style();
    const std::size_t col = prefix_bytes() + std::string_view("│ ").size();
    Text found{text, {}};
    for (const auto& [from, to] : chunks) {
        std::vector<termkit::Span> runs{termkit::Span("│ ", dim)};
        for (std::size_t at = from; at < to;) {
            const termkit::Style s = style_at(at);
            std::size_t end = at + 1;
            while (end < to && style_at(end) == s) ++end;
            runs.emplace_back(text.substr(at, end - at), s);
            at = end;
        }
        if (to > from) found.segs.push_back({from, to - from, page_.rows.size(), col});
        row(std::move(runs));
    }
    if (!found.segs.empty()) page_.texts.push_back(std::move(found));
}

std::size_t Builder::file_lines(std::uint8_t lang, std::string_view text, std::size_t limit,
                                std::string_view more, bool read_part) {
    using ostrel_core::i18n::fill;
    using ostrel_core::i18n::tr;
    const termkit::Style dim = listing::dim_style();
    const std::vector<std::string_view> lines = listing::listed_lines(text);
    // Only the lines shown are highlighted: a listing of a large file stops at its limit.
    const std::size_t shown_lines = std::min(lines.size(), limit);
    const std::size_t shown_end =
        shown_lines == 0 ? 0
                         : static_cast<std::size_t>(lines[shown_lines - 1].data() - text.data()) +
                               lines[shown_lines - 1].size();
    const std::string_view highlighted = text.substr(0, shown_end);
    const ostrel_content::code::ByLine tokens =
        ostrel_content::code::by_line(highlighted, ostrel_content::code::spans(lang, highlighted));

    const std::size_t pw = prefix_width();
    const std::size_t code_width = width_ > pw + 2 ? width_ - pw - 2 : 1;
    const std::string head = fill("╭─ {} ", {lang_name(lang)});
    const std::size_t hw = cols(head);
    raw({termkit::Span(head + listing::repeated("─", code_width + 2 > hw ? code_width + 2 - hw : 0), dim)});

    // Room for the rows of a long listing at once (a file read whole may have a hundred thousand lines):
    // each line a row or more of the prefix, the gutter and the line, and a text to find it by.
    page_.rows.reserve(shown_lines, 3 * shown_lines, shown_end + shown_lines * (prefix_bytes() + 4));
    page_.texts.reserve(page_.texts.size() + shown_lines);
    std::vector<CodeMark> marks;
    std::string cut;
    for (std::size_t i = 0; i < shown_lines; ++i) {
        std::string_view line = lines[i];
        std::string_view kept = line;
        if (line.size() > kLineChars) {
            const std::size_t bytes = listing::bytes_of_chars(line, kLineChars);
            if (bytes < line.size()) {
                kept = line.substr(0, bytes);
                cut.assign(kept);
                cut += " …";
                line = cut;
            }
        }
        marks.clear();
        if (i < tokens.size()) {
            // Tokens ascend: one walk turns their byte offsets into character indexes.
            std::size_t pos = 0;
            std::size_t chars = 0;
            const auto chars_to = [&](std::size_t byte) {
                while (pos < byte && pos < kept.size()) {
                    termkit::decode_utf8(kept, pos);
                    ++chars;
                }
                return pos == byte;
            };
            for (const ostrel_content::code::Span& t : tokens[i]) {
                if (t.start >= kept.size() || t.start < pos || !chars_to(t.start)) continue;
                const std::size_t first = chars;
                std::size_t p2 = pos;
                std::size_t last = chars;
                const std::size_t end = std::min(t.end, kept.size());
                while (p2 < end) {
                    termkit::decode_utf8(kept, p2);
                    ++last;
                }
                marks.push_back({first, last, kind_style(static_cast<std::uint8_t>(t.token), colours_)});
            }
        }
        code_line(line, code_width, marks);
    }
    raw({termkit::Span("╰" + listing::repeated("─", code_width + 1), dim)});
    if (lines.size() > limit) {
        // Of a file read only in part the rest is not counted: the note tells the lines read.
        std::string told =
            read_part
                ? ostrel_core::i18n::counted(lines.size() - limit, "{} more line read is not shown here.",
                                             "{} more lines read are not shown here.")
                : ostrel_core::i18n::counted(lines.size() - limit, "{} more line is not shown here.",
                                             "{} more lines are not shown here.");
        if (!more.empty()) told = fill("{} {}", {told, more});
        const Piece note = piece(told, dim);
        emit({&note, 1}, {}, {});
    }
    return lines.size();
}

}  // namespace ostrel_tui::read
