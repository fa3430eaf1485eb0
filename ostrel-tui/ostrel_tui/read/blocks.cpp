// Markdown blocks to reading rows: the core's block parser gives the blocks in one pass; each kind is
// drawn here with its leads, styles and folds.
#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/mathtext/mathtext.hpp"
#include "ostrel_core/md/doc/doc.hpp"
#include "ostrel_core/md/footnote.hpp"
#include "ostrel_core/md/section.hpp"
#include "ostrel_core/mermaid/chart.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/embeds.hpp"
#include "ostrel_tui/read/glyphs.hpp"

namespace ostrel_tui::read {
namespace {

using termkit::Color;
using termkit::Modifier;
using termkit::Span;
using termkit::Style;
using Block = ostrel_core::md::doc::Block;

// The styles shared by the block kinds. Without colours `cyan` equals `plain`, while `dim` and
// `italic` are modifiers and still tell text apart.
struct Looks {
    Style plain, dim, cyan, italic;
    explicit Looks(bool colours) {
        dim.add = Modifier::Dim;
        if (colours) cyan.fg = Color::cyan;
        italic.add = Modifier::Italic;
    }
};

// Level 1 is bold, underlined and magenta, level 2 bold magenta, level 3 bold blue, and deeper
// levels only bold. Without colours only level 1 stands out from the rest, by its underline.
Style heading_style(unsigned level, bool colours) {
    Style s;
    s.add = Modifier::Bold;
    if (level == 1) s.add = s.add | Modifier(Modifier::Underlined);
    if (colours && level <= 2) s.fg = Color::magenta;
    if (colours && level == 3) s.fg = Color::blue;
    return s;
}

// A callout type's style: bold, coloured by its lower-cased name when colours are on.
Style callout_style(std::string_view type, bool colours) {
    Style s;
    s.add = Modifier::Bold;
    if (!colours) return s;
    std::string name(type);
    // The lambda takes an `unsigned char` because `std::tolower` is undefined for negative values,
    // which a plain `char` can hold for non-ASCII bytes. So "Warning" becomes "warning" and ends
    // up yellow below.
    std::ranges::transform(name, name.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto in = [&](std::initializer_list<std::string_view> names) {
        return std::ranges::find(names, name) != names.end();
    };
    if (in({"cite", "quote"})) {
        // The terminal's own text colour, so a quotation is set off by bold alone.
        s.fg = Color::reset();
    } else if (in({"bug", "fail", "error", "danger", "failure", "missing"})) {
        s.fg = Color::red;
    } else if (in({"tip", "hint", "done", "check", "success", "important"})) {
        s.fg = Color::green;
    } else if (in({"faq", "help", "warning", "caution", "question", "attention"})) {
        s.fg = Color::yellow;
    } else if (in({"example"})) {
        s.fg = Color::magenta;
    } else {
        // Any type not named above lands here, including unknown ones, so no callout goes without
        // a style.
        s.fg = Color::blue;
    }
    return s;
}

// `n` counts units, not bytes: four "─" take 12 bytes in UTF-8 and four columns on screen.
std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// "{n} {word}" with the singular word for one and the plural otherwise.
std::string counted(std::size_t n, std::string_view one, std::string_view many) {
    // Zero takes the plural: 0 gives "0 boxes", 1 gives "1 box". The word is translated before it
    // is filled in.
    return ostrel_core::i18n::fill("{} {}", {std::to_string(n), ostrel_core::i18n::tr(n == 1 ? one : many)});
}

}  // namespace

// `lines` is what gets drawn and `first_line` the number its first line has; `all` is the text
// that folds and footnote numbers are worked out from. With `nested` set, the folds, the map of
// lines to rows and the task targets are left alone.
void Builder::blocks(std::string_view text, std::span<const std::string_view> lines, std::size_t first_line,
                     std::span<const std::string_view> all, bool nested) {
    namespace md = ostrel_core::md;
    using ostrel_core::i18n::fill;
    using ostrel_core::i18n::tr;
    const Looks looks(colours());

    std::vector<std::pair<std::size_t, std::size_t>> hidden;
    if (!nested) {
        for (const std::size_t f : folded) {
            if (f < all.size()) hidden.emplace_back(f + 1, md::fold_end(all, f));
        }
    }
    const auto is_folded = [&](std::size_t line) { return std::ranges::find(folded, line) != folded.end(); };
    if (!nested) {
        // Room for the rows and texts, made once: a long note's are not copied as they grow. About one
        // and a half rows and three runs per line, the text with some room for leads and indents, and
        // a searchable text for most lines.
        // Links: every one is written with a "[", and there is room for one per line at most. A block
        // starts on a line, so the map of lines to rows is not copied as it grows either.
        std::size_t bytes = 0;
        std::size_t brackets = 0;
        for (const std::string_view line : lines) {
            bytes += line.size();
            brackets += static_cast<std::size_t>(std::ranges::count(line, '['));
        }
        // For 100 lines of 4000 bytes this makes room for 150 rows, 300 runs and 4500 bytes.
        page_.rows.reserve(lines.size() + lines.size() / 2, 3 * lines.size(), bytes + bytes / 8);
        // Grows to at least twice the old capacity, because reserving the exact size on each call
        // could copy the vector every time. With 90 of 100 places used and 20 more wanted, it
        // reserves 200, not 110.
        const auto room = [](auto& v, std::size_t more) {
            if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more, 2 * v.capacity()));
        };
        room(page_.texts, lines.size());
        room(page_.links, std::min(brackets, lines.size()));
        room(page_.line_rows, lines.size());
    }

    // Footnote numbers are worked out once for the lines drawn; an embed drawn in between has its own.
    struct Scope {
        // The new notes are put in place as `scope` is made, and the destructor puts the outer
        // ones back on every way out, an exception included.
        Notes& notes;
        Notes outer;
        ~Scope() { notes = std::move(outer); }
    } scope{notes_, std::exchange(notes_, Notes{all, nullptr, true})};

    // Each block is drawn as the parser makes it; a long note's blocks are never all kept.
    md::doc::each_block(lines, first_line, [&](const Block& block) {
        // Only the line a block starts on is tested, so a block is skipped whole or drawn whole.
        // The return ends this one call of the lambda; the parser goes on with the next block, and
        // the skipped one gets no entry in `line_rows`.
        if (std::ranges::any_of(
                hidden, [&](const auto& r) { return block.line >= r.first && block.line < r.second; })) {
            return;
        }
        bool fold = false;
        if (!nested) {
            fold = is_folded(block.line) && block.line < all.size() &&
                   md::fold_end(all, block.line) > block.line + 1;
            // Recorded before the block is drawn, so it holds the index its first row will get. A
            // block that draws nothing shares that index with whatever is drawn next.
            page_.line_rows.push_back({block.line, page_.rows.size()});
        }
        const Piece ellipsis = piece(" …", looks.dim);

        std::visit(
            [&](const auto& b) {
                using B = std::decay_t<decltype(b)>;
                if constexpr (std::is_same_v<B, Block::FrontMatter>) {
                    properties_block(*this, text, b.entries, nested);
                } else if constexpr (std::is_same_v<B, Block::Code>) {
                    const std::size_t pw = prefix_width();
                    // The width left after the leads and two columns of frame, never below 1. At
                    // width 80 with no leads it is 78.
                    const std::size_t inner = width() > pw + 2 ? width() - pw - 2 : 1;
                    const std::string label =
                        b.language.empty() ? std::string("╭") : fill("╭─ {} ", {shown(b.language)});
                    const std::size_t lw = cols(label);
                    // Fills the top edge up to `inner + 2` columns: a label 7 columns wide at
                    // `inner` 78 gets 73 dashes. A label wider than the box gets none, since the
                    // unsigned subtraction would wrap round.
                    raw({Span(label + repeat("─", inner + 2 > lw ? inner + 2 - lw : 0), looks.dim)});
                    for (const std::string_view line : b.lines) code_line(line, inner);
                    // The corner and `inner + 1` dashes make `inner + 2` columns, the same as the
                    // top edge.
                    raw({Span("╰" + repeat("─", inner + 1), looks.dim)});
                } else if constexpr (std::is_same_v<B, Block::Base>) {
                    base(b.text, std::nullopt);
                } else if constexpr (std::is_same_v<B, Block::Mermaid>) {
                    std::size_t boxes = 0;
                    std::size_t arrows = 0;
                    // The chart is parsed just to count its parts. Text that does not parse keeps
                    // both counts at 0 and still gets its placeholder.
                    if (const auto chart = ostrel_core::mermaid::parse(b.text)) {
                        boxes = chart->nodes.size();
                        arrows = chart->edges.size();
                    }
                    const std::string title =
                        fill(tr("mermaid flowchart ({}, {})"),
                             {counted(boxes, "box", "boxes"), counted(arrows, "arrow", "arrows")});
                    placeholder("diagram", title);
                } else if constexpr (std::is_same_v<B, Block::Math>) {
                    const std::string math = ostrel_core::mathtext::to_text(b.source);
                    // The `min` keeps the unsigned subtraction from wrapping when the leads are
                    // wider than the page.
                    const std::size_t room = width() - std::min(width(), prefix_width());
                    const std::size_t w = cols(shown(math));
                    // Centres the formula, rounding down: 80 columns of room and a width of 11
                    // give an indent of 34. One that fills the room or more starts at the left.
                    const std::size_t indent = room > w ? (room - w) / 2 : 0;
                    const Piece p = piece(ostrel_core::text::trim(math), looks.italic);
                    const Span lead(std::string(indent, ' '));
                    // An indent of 0 passes an empty span, so no empty lead is drawn.
                    emit({&p, 1}, std::span<const Span>(&lead, indent > 0 ? 1 : 0), {});
                } else if constexpr (std::is_same_v<B, Block::Heading>) {
                    // Sets the heading off with one blank row, unless there is one already.
                    if (!blank()) {
                        blank_row();
                        // The entry made above now points at the blank row and has to move on.
                        // With 10 rows before, it said 10; the blank row took that index and the
                        // heading starts at 11.
                        if (!nested) page_.line_rows.back().row = page_.rows.size();
                    }
                    emit(inline_kept(b.text, heading_style(b.level, colours()), all,
                                     fold ? &ellipsis : nullptr),
                         {}, {});
                } else if constexpr (std::is_same_v<B, Block::Rule>) {
                    const std::size_t pw = prefix_width();
                    raw({Span(repeat("─", width() > pw ? width() - pw : 0), looks.dim)});
                } else if constexpr (std::is_same_v<B, Block::FootnoteDef>) {
                    const md::FootnoteNums* nums = footnotes(all);
                    // Without a prepared table the number is worked out from the lines directly.
                    const std::size_t num =
                        nums != nullptr ? nums->num(b.label) : md::footnote_num(all, b.label);
                    // 0 means that the footnote has no number, and its label is shown in its
                    // place.
                    const std::string number = num == 0 ? shown(b.label) : std::to_string(num);
                    const Span first(number + ". ", looks.dim);
                    // Wrapped rows line up under the text: "12. " is followed by rows indented
                    // four spaces.
                    const Span next(std::string(cols(first.text), ' '));
                    emit(inline_text(b.text, looks.dim, all), {&first, 1}, {&next, 1});
                } else if constexpr (std::is_same_v<B, Block::Embed>) {
                    embed_block(*this, b, nested);
                } else if constexpr (std::is_same_v<B, Block::Table>) {
                    std::size_t columns = 0;
                    // The widest row sets the column count, and shorter rows are filled up with
                    // empty cells below, so every row handed to `table_of` has the same length.
                    for (const auto& r : b.rows) columns = std::max(columns, r.size());
                    // Leaves only the visitor; the blocks after this one are still drawn.
                    if (columns == 0) return;
                    std::vector<std::vector<std::vector<Piece>>> cells;
                    Style bold;
                    bold.add = Modifier::Bold;
                    for (std::size_t i = 0; i < b.rows.size(); ++i) {
                        auto& row = cells.emplace_back();
                        for (std::size_t c = 0; c < columns; ++c) {
                            const std::string_view cell =
                                c < b.rows[i].size() ? std::string_view(b.rows[i][c]) : "";
                            // The first row is the header, hence the bold.
                            row.push_back(inline_text(cell, i == 0 ? bold : looks.plain, all));
                        }
                    }
                    table_of(cells, columns, b.rows.size() > 1);
                } else if constexpr (std::is_same_v<B, Block::Callout>) {
                    // A fold on the callout's line reverses the state written in the note: one
                    // written as folded is shut without such a fold and open with it, and one
                    // written as open the other way round.
                    const bool shut = b.folded != (!nested && is_folded(block.line));
                    const Style style = callout_style(b.type, colours());
                    std::vector<Piece> title;
                    // The arrow appears only when there is a body to open or shut.
                    if (!b.body.empty()) title.push_back(piece(shut ? "▸ " : "▾ ", style));
                    std::vector<Piece> rest = inline_text(b.title, style, all);
                    title.insert(title.end(), std::make_move_iterator(rest.begin()),
                                 std::make_move_iterator(rest.end()));
                    const Span bar("▌ ", style);
                    // The bar is given for the first row and for the wrapped ones, so it runs
                    // unbroken down the callout.
                    emit(title, {&bar, 1}, {&bar, 1});
                    if (!shut) {
                        // Each body line is drawn as inline text by itself, so block markup inside
                        // a callout is not laid out as blocks here.
                        for (const std::string_view line : b.body)
                            emit(inline_text(line, looks.plain, all), {&bar, 1}, {&bar, 1});
                    }
                } else if constexpr (std::is_same_v<B, Block::Quote>) {
                    const Span bar("│ ", looks.cyan);
                    emit(inline_text(b.text, looks.plain, all), {&bar, 1}, {&bar, 1});
                } else if constexpr (std::is_same_v<B, Block::ListItem>) {
                    using Kind = Block::ListItem::Kind;
                    const std::string indent = repeat("  ", b.depth);
                    std::string marker;
                    Style mark = looks.cyan;
                    Style body = looks.plain;
                    if (b.kind == Kind::Bullet) {
                        static constexpr std::string_view bullets[] = {"•", "◦", "▪"};
                        // The sign repeats every three levels: depth 0 gives "•", 1 "◦", 2 "▪" and
                        // 3 "•" again.
                        marker = std::string(bullets[b.depth % 3]) + " ";
                    } else if (b.kind == Kind::Ordered) {
                        // The marker comes from the note as written; the items are not renumbered
                        // here.
                        marker = shown(b.marker) + " ";
                        mark = looks.dim;
                    } else {
                        marker = b.done ? "[x] " : "[ ] ";
                        if (b.done) body.add = Modifier::Dim | Modifier::CrossedOut;
                        // The target covers the three columns of "[x]", not the space after it.
                        // The indent is all spaces, so its byte size is also its column: at depth
                        // 2 the box starts at column 4.
                        if (!nested) shown_here(target::Task{block.line}, indent.size(), 3);
                    }
                    const std::span<const Piece> pieces =
                        inline_kept(b.text, body, all, fold ? &ellipsis : nullptr);
                    const Span first[] = {Span(indent), Span(marker, mark)};
                    // Wrapped rows start under the text. The marker is measured in columns because
                    // "•" is three bytes but one column: a bullet at depth 1 gives 2 + 2 = 4
                    // spaces.
                    const Span next(indent + std::string(cols(marker), ' '));
                    emit(pieces, first, {&next, 1});
                } else if constexpr (std::is_same_v<B, Block::Blank>) {
                    // A run of blank lines thus leaves a single blank row.
                    if (!blank()) blank_row();
                } else {
                    // A block kind added to the parser without a branch above stops the build here
                    // instead of being drawn as a paragraph.
                    static_assert(std::is_same_v<B, Block::Paragraph>);
                    emit(inline_kept(b.line, looks.plain, all), {}, {});
                }
            },
            block.kind);
    });
}

}  // namespace ostrel_tui::read
