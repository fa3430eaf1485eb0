// Fuzz entry point for reading pages: the input is read as a few paragraphs of pieces (texts made of
// words, spaces, controls, wide and combining clusters and ill-formed bytes, with styles and links) and
// their leads; each paragraph is wrapped at every width from 0 to 120 onto a page. The page must keep its
// invariants (`Page::fault`), every wrap must show all of its text but the spaces it may drop, keep rows
// within the width unless a row holds one glyph, and start no row with a space; finds and marks must stay
// on the page.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/read/glyphs.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/read/wrap.hpp"
#include "termkit/unicode.hpp"

namespace page_fuzz {

using namespace ostrel_tui::read;

// Some of these are here for `find`: "İ" takes another number of bytes in lower case, so offsets
// into lowered text are not offsets into the row. The last token is the start of a four-byte
// character, cut short.
constexpr std::string_view tokens[] = {
    " ",    "  ",       "a",       "word", "Wörter", "日本", "e\u0301", "\u0301", "👍🏽", "\t",
    "\x1B", "\xC2\x85", "\xFF",    "\xE2", "\u00A0", "🇩🇪",   "\r\n",    "\u200B", "x\uFE0F",  "ǅ",
    "İ",    "ß",        "\u0085 ", "-",    "[[",     "]]",   "\x7F",    "AB",     "ab",       "\xF0\x9F",
};

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos = 0;
    bool done() const { return pos >= size; }
    // Gives 0 once the input has run out, so counts read after that are 0 and the loops over them
    // end.
    std::uint8_t byte() { return pos < size ? data[pos++] : 0; }
    std::string text(std::size_t most) {
        std::string out;
        // Takes at most `most` - 1 pieces, and `most` must not be 0, as it divides. The text stops
        // with the input instead of being padded with the token of byte 0.
        for (std::size_t n = byte() % most; n > 0 && !done(); --n) {
            const std::uint8_t b = byte();
            if (b < 0xC0) {
                out += tokens[b % std::size(tokens)];
            } else {
                out.push_back(static_cast<char>(byte()));
            }
        }
        return out;
    }
    termkit::Style style() {
        // One byte gives both the choice and the values: the low four bits say which parts are
        // set, the high four name the foreground. So 0x35 is colour 3 in bold, with no background
        // and nothing taken away.
        const std::uint8_t b = byte();
        termkit::Style s;
        if (b & 1) s.fg = termkit::Color::named(b >> 4);
        if (b & 2) s.bg = termkit::Color::rgb(b, 0, 1);
        if (b & 4) s.add = termkit::Modifier::Bold;
        if (b & 8) s.sub = termkit::Modifier::Dim;
        return s;
    }
    std::vector<termkit::Span> lead() {
        std::vector<termkit::Span> out;
        for (std::size_t n = byte() % 3; n > 0; --n) out.emplace_back(text(4), style());
        return out;
    }
};

// `first` leads the paragraph's first row, `continuation` each row after it; either may be empty.
struct Paragraph {
    std::vector<Piece> pieces;
    std::vector<termkit::Span> first;
    std::vector<termkit::Span> continuation;
};

// Prints the width, since one input runs through 121 of them and the input alone does not tell
// which one failed. It never returns, so the code after a failed check may rely on what was
// checked.
[[noreturn]] void fail(std::size_t width, const std::string& why) {
    std::fprintf(stderr, "width %zu: %s\n", width, why.c_str());
    std::abort();
}

std::string without_spaces(std::string s) {
    // Only U+0020 goes; tabs and no-break spaces stay and so must survive a wrap.
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

std::string lead_text(const std::vector<termkit::Span>& lead) {
    std::string out;
    // The leads reach `wrap` as raw bytes but are compared with finished rows, so they go through
    // `shown` here.
    for (const auto& run : lead) out += shown(run.text);
    return out;
}

// What a wrap owes beyond the page's own invariants.
void check_wrap(const Paragraph& para, const Wrapped& w, std::size_t width) {
    // A paragraph without pieces owes a row too.
    if (w.lines.empty()) fail(width, "no rows");
    const std::string first = lead_text(para.first);
    const std::string cont = lead_text(para.continuation);
    std::string joined;
    for (const Piece& p : para.pieces) joined += shown(p.text);  // each piece is a text of its own
    if (!w.text.starts_with(first)) fail(width, "text does not open with the first lead");
    // The check above has to come first: it makes sure the text is at least as long as the lead,
    // without which `substr` could throw. Spaces are left out of the comparison on both sides, so
    // this does not tell how many there were.
    if (without_spaces(w.text.substr(first.size())) != without_spaces(joined))
        fail(width, "text lost or gained");

    // Each row is its lead and then the bytes of its segs; what no seg shows is spaces.
    std::vector<std::string> shown_rows(w.lines.size());
    std::vector<bool> covered(w.text.size(), false);
    for (const Seg& g : w.segs) {
        // The bounds are checked before the seg is used as an index into the rows and the covered
        // bytes.
        if (g.row >= w.lines.size() || g.start + g.len > w.text.size()) fail(width, "seg off the wrap");
        // Segs are appended in the order they come, so the segs of one row must be in reading
        // order or the row comparison below fails.
        shown_rows[g.row] += w.text.substr(g.start, g.len);
        std::fill(covered.begin() + static_cast<std::ptrdiff_t>(g.start),
                  covered.begin() + static_cast<std::ptrdiff_t>(g.start + g.len), true);
    }
    for (std::size_t i = 0; i < w.text.size(); ++i) {
        // With "ab cd" on two rows, segs over bytes 0 to 2 and 3 to 5 leave only byte 2 uncovered,
        // the space at the break.
        if (!covered[i] && w.text[i] != ' ') fail(width, "a byte that no seg shows is not a space");
    }
    for (std::size_t r = 0; r < w.lines.size(); ++r) {
        const std::string rt = row_text(w.lines[r]);
        const std::size_t lead = r == 0 ? first.size() : cont.size();
        // The first lead is part of the wrap's text and has segs, so row 0 is compared whole. The
        // continuation lead is only in the rows, so it is taken off first; `min` keeps `substr` in
        // range when a row is shorter than its lead.
        const std::string expected = r == 0 ? rt : rt.substr(std::min(lead, rt.size()));
        if (shown_rows[r] != expected) fail(width, "row " + std::to_string(r) + " is not its segs");
        const std::string_view body = std::string_view(rt).substr(std::min(lead, rt.size()));
        // Only a bare space counts: a space with a combining mark on it is a cluster of more than
        // one byte and may open a row.
        if (body.starts_with(' ') && termkit::cluster_end(body, 0) == 1)
            fail(width, "row " + std::to_string(r) + " starts with a space");
        // A row may be too wide when its body is empty, so that the lead alone is to blame, or is
        // a single cluster: at width 1, "日" takes two columns and cannot be split.
        if (cols(rt) > width && !body.empty() && termkit::cluster_end(body, 0) != body.size()) {
            fail(width, "row " + std::to_string(r) + " is wider than the width with more than one glyph");
        }
    }
}

}  // namespace page_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace page_fuzz;
    Reader r{data, size};
    std::vector<Paragraph> paras;
    std::size_t links = 0;
    // At least one paragraph, so an empty input still wraps one without pieces.
    for (std::size_t n = r.byte() % 4 + 1; n > 0; --n) {
        Paragraph p;
        p.first = r.lead();
        p.continuation = r.lead();
        for (std::size_t k = r.byte() % 8; k > 0; --k) {
            const std::uint8_t b = r.byte();
            std::optional<std::size_t> link;
            if (b & 1) link = (b >> 1) % 4;
            // Keeps one more than the highest link index, so the page gets a link for each index a
            // piece names: b = 7 gives link 3 and thus four links.
            links = std::max(links, link.value_or(0) + 1);
            p.pieces.push_back(piece(r.text(24), r.style(), link));
        }
        paras.push_back(std::move(p));
    }
    const std::string query = ostrel_core::text::lower(r.text(4));

    for (std::size_t width = 0; width <= 120; ++width) {
        Page page;
        page.links.assign(links, Link{{}, target::Follow{"Note"}, 0});
        for (std::size_t i = 0; i < paras.size(); ++i) {
            // Noted before `add`, while the number of rows is still the index of this paragraph's
            // first row. The source lines go up in threes, 0, 3, 6, 9, which leaves lines with no
            // entry.
            page.line_rows.push_back({i * 3, page.rows.size()});
            Wrapped w = wrap(paras[i].pieces, width, paras[i].first, paras[i].continuation);
            // Must come before `add`, which is handed the wrap by move.
            check_wrap(paras[i], w, width);
            page.add(std::move(w));
        }
        if (const auto fault = page.fault()) fail(width, *fault);

        const std::vector<Hit> hits = page.find(query);
        std::size_t stretches = 0;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const Hit& h = hits[i];
            // Two hits may share a place; only a step back is a failure.
            if (i > 0 && std::tie(hits[i - 1].row, hits[i - 1].col) > std::tie(h.row, h.col)) {
                fail(width, "hits out of order");
            }
            for (const Spot& s : h.stretches) {
                // A stretch has a row of its own, which need not be the hit's. `at` throws on a
                // row past the page, and that ends the run as a failure too.
                const std::string rt = row_text(page.rows.at(s.row));
                if (s.start >= s.end || s.end > rt.size()) fail(width, "a stretch outside its row");
                // A byte of the form 10xxxxxx continues a character. In "ß", bytes C3 9F, a
                // stretch ending at 1 would point at 9F and fail; an end equal to the row's size
                // has no byte to look at.
                if ((s.start < rt.size() && (static_cast<unsigned char>(rt[s.start]) & 0xC0) == 0x80) ||
                    (s.end < rt.size() && (static_cast<unsigned char>(rt[s.end]) & 0xC0) == 0x80)) {
                    fail(width, "a stretch inside a character");
                }
            }
            stretches += h.stretches.size();
        }
        std::size_t marked = 0;
        // Asked for all the page's rows, with the first hit as the current one if there is any,
        // `marks` must give one mark for each stretch.
        for (const auto& row :
             marks(hits, hits.empty() ? std::nullopt : std::optional<std::size_t>(0), 0, page.rows.size())) {
            marked += row.size();
        }
        if (marked != stretches) fail(width, "marks lost or gained");
    }
    return 0;
}
