// Inline spans of one Markdown line to styled pieces: the spans come from the core's span reader; here
// they only get their styles, their link records and their footnote numbers.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ostrel_core/mathtext/mathtext.hpp"
#include "ostrel_core/md/footnote.hpp"
#include "ostrel_core/md/span.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/read/builder.hpp"

namespace ostrel_tui::read {
namespace {

using termkit::Color;
using termkit::Modifier;
using termkit::Style;

// The bits are also taken out of `sub`, so that a base style which removes a modifier does not
// cancel the one added here. Modifiers already in the base stay: a bold base with italic added is
// both. `m` may hold several bits at once.
Style plus(Style s, std::uint16_t m) {
    s.add = s.add | Modifier(m);
    s.sub = s.sub & ~Modifier(m);
    return s;
}

Style coloured(Style s, bool colours, Color c) {
    if (colours) s.fg = c;
    return s;
}

// The styles of every span kind for one base style, worked out once per line.
struct InlineLooks {
    // Members are initialised in the order declared here, not in that of the constructor's list,
    // so `wiki` must stay before `wiki_missing`, which is built from it.
    Style bold, italic, code, strike, highlight, wiki, wiki_missing, web, tag, note, note_text;
    InlineLooks(Style base, bool colours)
        : bold(plus(base, Modifier::Bold)),
          italic(plus(base, Modifier::Italic)),
          code(coloured(base, colours, Color::yellow)),
          strike(plus(base, Modifier::Dim | Modifier::CrossedOut)),
          highlight(colours ? base : plus(base, Modifier::Reversed)),
          wiki(plus(coloured(base, colours, Color::cyan), Modifier::Underlined)),
          wiki_missing(plus(wiki, Modifier::Dim)),
          web(plus(coloured(base, colours, Color::blue), Modifier::Underlined)),
          tag(coloured(base, colours, Color::magenta)),
          note(coloured(base, colours, Color::cyan)),
          note_text(plus(base, Modifier::Dim)) {
        // With colours the highlight replaces the base's foreground and background; without them
        // it falls back to reversed text.
        if (colours) {
            highlight.fg = Color::black;
            highlight.bg = Color::yellow;
        }
    }
};

// "[n]" of a footnote reference, and for an inline footnote its text.
std::pair<std::string, std::optional<std::string_view>> footnote(std::string_view label,
                                                                 const ostrel_core::md::FootnoteNums& nums) {
    // Zero stands for "no number found" and leads to the shortened label below.
    std::size_t num = 0;
    std::optional<std::string_view> note;
    // A leading U+0001 marks an inline footnote, whose label is its own text. Its number is looked
    // up under a caret and its index: index 2 is asked for as "^2", which differs from the written
    // label "2".
    if (label.starts_with('\x01')) {
        note = label.substr(1);
        num = nums.num("^" + std::to_string(nums.inline_index(*note)));
    } else {
        num = nums.num(label);
    }
    if (num != 0) return {"[" + std::to_string(num) + "]", note};
    // No number: the first three characters of the label after its leading U+0001s.
    std::string_view rest = label.substr(std::min(label.find_first_not_of('\x01'), label.size()));
    std::size_t end = 0;
    // Counts characters, not bytes: the inner loop steps over UTF-8 continuation bytes, so "naïve"
    // is cut after four bytes to "[naï]" and no character is split. A shorter label is taken
    // whole, and an empty one gives "[]".
    for (int n = 0; n < 3 && end < rest.size(); ++n) {
        ++end;
        while (end < rest.size() && (static_cast<unsigned char>(rest[end]) & 0xC0) == 0x80) ++end;
    }
    return {"[" + std::string(rest.substr(0, end)) + "]", note};
}

}  // namespace

// Gives the caller pieces of its own, which stay valid after later lines are read, unlike the view
// from `inline_kept`.
std::vector<Piece> Builder::inline_text(std::string_view text, termkit::Style base,
                                        std::span<const std::string_view> all) {
    std::vector<Piece> out;
    out.resize(inline_into(out, text, base, all));
    return out;
}

// The view points into `kept_pieces_`, so it holds until the next call that refills that vector.
// The vector is not shortened: if an earlier line left 12 pieces and this one makes 5, the view
// covers 5 and the rest are leftovers.
std::span<const Piece> Builder::inline_kept(std::string_view text, termkit::Style base,
                                            std::span<const std::string_view> all, const Piece* last) {
    std::size_t n = inline_into(kept_pieces_, text, base, all);
    if (last != nullptr) set_piece(kept_pieces_, n++, last->text, last->style, last->link);
    return {kept_pieces_.data(), n};
}

// Overwrites a piece in place when there is one, so its string can reuse its memory, and appends
// otherwise. `at` must not exceed the size of `out`, or the piece would land at a lower index than
// asked for.
void Builder::set_piece(std::vector<Piece>& out, std::size_t at, std::string_view text, termkit::Style style,
                        std::optional<std::size_t> link) {
    if (at < out.size()) {
        Piece& p = out[at];
        p.text.assign(text);
        p.style = style;
        p.link = link;
    } else {
        out.push_back(Piece{link, std::string(text), style});
    }
}

// Writes pieces from index 0 and returns how many are valid. Callers must go by that count and not
// by the size of `out`, which may still hold pieces of a longer line.
std::size_t Builder::inline_into(std::vector<Piece>& out, std::string_view text, termkit::Style base,
                                 std::span<const std::string_view> all) {
    namespace md = ostrel_core::md;
    // The spans' vector is kept from line to line (a page reads every line of a note in turn); a call
    // made while one is running finds none kept and makes its own.
    thread_local std::vector<md::Span> kept;
    std::vector<md::Span> spans = std::move(kept);
    spans.clear();
    md::spans_into(md::strip_block_id(text), spans);
    struct Keep {
        std::vector<md::Span>& spans;
        ~Keep() {
            // Runs on each way out, the early return included. A vector grown past 1024 spans is
            // not handed back, so one huge line does not hold its memory for the rest of the
            // thread.
            if (spans.capacity() <= 1024) {
                spans.clear();
                kept = std::move(spans);
            }
        }
    } keep{spans};
    std::size_t n = 0;
    const auto put = [&](std::string_view t, termkit::Style style,
                         std::optional<std::size_t> l = std::nullopt) { set_piece(out, n++, t, style, l); };
    if (spans.empty()) return n;
    const InlineLooks looks(base, colours());
    // Outside `blocks` the footnote numbers of `all` are worked out here, once for the line.
    std::optional<ostrel_core::md::FootnoteNums> own_notes;
    // Room for one piece per span; an inline footnote makes two, so the vector may still grow.
    if (out.size() < spans.size()) out.reserve(spans.size());
    for (const md::Span& span : spans) {
        std::visit(
            [&](const auto& s) {
                using S = std::decay_t<decltype(s)>;
                if constexpr (std::is_same_v<S, md::Span::Text>) {
                    put(s.text, base);
                } else if constexpr (std::is_same_v<S, md::Span::Bold>) {
                    put(s.text, looks.bold);
                } else if constexpr (std::is_same_v<S, md::Span::Italic>) {
                    put(s.text, looks.italic);
                } else if constexpr (std::is_same_v<S, md::Span::Code>) {
                    put(s.text, looks.code);
                } else if constexpr (std::is_same_v<S, md::Span::Strike>) {
                    put(s.text, looks.strike);
                } else if constexpr (std::is_same_v<S, md::Span::Highlight>) {
                    put(s.text, looks.highlight);
                } else if constexpr (std::is_same_v<S, md::Span::WikiLink>) {
                    const std::string_view target = s.link;
                    // Without a '#' the position is `npos` and the whole target is the note:
                    // "Plan#Goals" gives "Plan", while "#Goals" gives an empty note, which counts
                    // as found.
                    const std::size_t hash = target.find('#');
                    const std::string_view note = target.substr(0, hash);
                    const bool found = note.empty() || !resolves || resolves(note);
                    Target t = target::Follow{std::string(target)};
                    // A link such as "#Goals" names a heading of the note being drawn, so it is
                    // tied to that path now; inside an embed `current_note` is the embedded note.
                    // Without a current note it stays a plain `Follow`.
                    if (hash != std::string_view::npos && current_note &&
                        ostrel_core::text::trim(note).empty()) {
                        t = target::Heading{*current_note, std::string(target.substr(hash + 1))};
                    }
                    put(s.shown, found ? looks.wiki : looks.wiki_missing, link(std::move(t)));
                } else if constexpr (std::is_same_v<S, md::Span::Link>) {
                    put(s.text, looks.web, link(target::Web{std::string(s.destination)}));
                } else if constexpr (std::is_same_v<S, md::Span::Tag>) {
                    put(s.tag, looks.tag);
                } else if constexpr (std::is_same_v<S, md::Span::Math>) {
                    put(ostrel_core::mathtext::to_text(s.text), looks.italic);
                } else {
                    // A span kind added later without a branch of its own stops the build here
                    // instead of being drawn as a footnote.
                    static_assert(std::is_same_v<S, md::Span::Footnote>);
                    const ostrel_core::md::FootnoteNums* nums = footnotes(all);
                    if (nums == nullptr) {
                        // Built at the first footnote of the line and reused for the following
                        // ones, so lines without footnotes do not pay for scanning `all`.
                        if (!own_notes) own_notes.emplace(all);
                        nums = &*own_notes;
                    }
                    auto [shown, note] = footnote(s.label, *nums);
                    put(shown, looks.note);
                    // The joined string lives until `put` returns, which is enough because
                    // `set_piece` copies the text.
                    if (note) put(" (" + std::string(*note) + ")", looks.note_text);
                }
            },
            span.kind);
    }
    return n;
}

}  // namespace ostrel_tui::read
