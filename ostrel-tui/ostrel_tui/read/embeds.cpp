// Embeds on a reading page, by the kind of file they name.
#include "ostrel_tui/read/embeds.hpp"

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/canvas/doc.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/content/readers.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/md/targets.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_tui/read/glyphs.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::read {

namespace embeds {

using ostrel_core::paths::Path;
using termkit::Color;
using termkit::Modifier;
using termkit::Span;
using termkit::Style;
using Kind = ostrel_core::md::doc::EmbedKind;
using Embed = ostrel_core::md::doc::Block::Embed;
namespace i18n = ostrel_core::i18n;

// Without colours the bold alone marks the header row.
Style header_style(bool colours) {
    Style s;
    if (colours) s.fg = Color::cyan;
    s.add = Modifier::Bold;
    return s;
}

Style bar_style(bool colours) {
    Style s;
    if (colours) s.fg = Color::cyan;
    return s;
}

// Drops leading carets and keeps later ones: "^a^b" gives "a^b", and an anchor of nothing but
// carets gives the empty text.
std::string without_carets(std::string_view anchor) {
    const std::size_t at = anchor.find_first_not_of('^');
    return std::string(at == std::string_view::npos ? std::string_view() : anchor.substr(at));
}

// "{name} › {anchor}" when the embed names an anchor, else the name.
std::string anchored(std::string name, const Embed& e, std::string_view separator = "{} › {}") {
    // The separator is a pattern filled with the name first and the anchor second: "Plan" with the
    // anchor "^x1" becomes "Plan › x1".
    if (!e.anchor) return name;
    return i18n::fill(separator, {name, without_carets(*e.anchor)});
}

// What an embed shows of its file: the path it resolved to and the name it goes by.
struct Found {
    // Empty when the builder has no vault or the vault resolves nothing, so code that dereferences
    // it depends on the kind or on its own test.
    std::optional<Path> path;
    std::string name;
    Kind kind = Kind::NotFound;
};

// The path is looked up first because both the name and the kind depend on it. An unresolved embed
// goes by its path as written in the note; a resolved one by its file name, made valid UTF-8 for
// drawing.
Found find(const Builder& b, const Embed& e) {
    Found f;
    if (b.vault != nullptr) f.path = b.vault->resolve(e.path);
    f.name = f.path ? termkit::to_valid_utf8(f.path->file_name()) : e.path;
    f.kind = static_cast<Kind>(ostrel_core::md::doc::embedded(e.path, f.path));
    return f;
}

// The file of a found embed, opened the one way the vault opens what it shows (`Vault::open_shown`): never
// through a link another program put at its name or on its way. None without a vault or when that fails.
std::optional<ostrel_core::fs::File> on_disk(const Builder& b, const Found& f) {
    if (!f.path || b.vault == nullptr) return std::nullopt;
    auto file = b.vault->open_shown(*f.path);
    if (!file) return std::nullopt;
    return std::move(*file);
}

void header(Builder& b, std::vector<Piece> pieces) {
    b.emit(pieces, {}, {});
}

// Draws `lines` of a note or a document behind a cyan bar, then takes the bar off again.
struct Barred {
    Builder& b;
    // The object must live exactly as long as the barred rows are drawn: rows emitted before it or
    // after its end carry no bar.
    explicit Barred(Builder& builder) : b(builder) { b.prefix.emplace_back("┃ ", bar_style(b.colours())); }
    ~Barred() {
        // Takes off the last prefix entry, whatever it is, so anything pushed while the bar stands
        // must be popped before this runs.
        b.prefix.pop_back();
        b.not_blank();
    }
    // A copy would pop the prefix a second time when it is destroyed.
    Barred(const Barred&) = delete;
    Barred& operator=(const Barred&) = delete;
};

// The current note path for what is drawn inside, the previous one back afterwards.
struct AsCurrent {
    Builder& b;
    std::optional<std::string> before;
    // Moving out of an optional leaves it engaged with an unspecified string, which is why the
    // body assigns `current_note` at once.
    AsCurrent(Builder& builder, const Path& path) : b(builder), before(std::move(builder.current_note)) {
        b.current_note = path.bytes();
    }
    ~AsCurrent() { b.current_note = std::move(before); }
    AsCurrent(const AsCurrent&) = delete;
    AsCurrent& operator=(const AsCurrent&) = delete;
};

// Returns false before anything is drawn, so the caller's placeholder does not end up under a
// half-drawn embed; `workbook`, `document`, `canvas` and `base` keep the same rule. `f.path` must
// be set, as it is dereferenced before `on_disk` tests it.
bool text_file(Builder& b, const Embed& e, const Found& f) {
    const auto lang = ostrel_core::content::text_lang(*f.path);
    if (!lang) return false;
    const std::optional<ostrel_core::fs::File> file = on_disk(b, f);
    if (!file) return false;
    auto doc = ostrel_core::content::read_text(*file, *lang);
    if (!doc || doc->text.empty()) return false;
    // The link is recorded after the last check that can fail, so a refused embed leaves no unused
    // record.
    const std::size_t link = b.link(target::Follow{e.target});
    header(b, {piece("▤ " + f.name, header_style(b.colours()), link)});
    if (doc->table) {
        b.file_table(doc->table->rows, doc->table->width, kEmbedRows, {}, doc->cut);
    } else {
        // The formatted form is preferred over the stored text. The empty offer leaves just the
        // count below the listing: a text of 100 lines shows 30 and a row telling of 70 more.
        b.file_lines(static_cast<std::uint8_t>(*lang), doc->pretty ? *doc->pretty : doc->text, kEmbedLines,
                     {}, doc->cut);
    }
    return true;
}

bool workbook(Builder& b, const Embed& e, const Found& f) {
    const std::optional<ostrel_core::fs::File> file = on_disk(b, f);
    if (!file) return false;
    auto book = ostrel_core::content::read_book(*file);
    // Only the first sheet is drawn, so a workbook whose first sheet has no rows is refused even
    // when later sheets have some. The order of the tests matters: `front()` needs a sheet to
    // exist.
    if (!book || book->sheets.empty() || book->sheets.front().table.rows.empty()) return false;
    const auto& sheet = book->sheets.front();
    Style dim;
    dim.add = Modifier::Dim;
    const std::size_t link = b.link(target::Follow{e.target});
    header(b, {piece("▤ " + f.name, header_style(b.colours()), link), piece("  " + sheet.name, dim)});
    b.file_table(sheet.table.rows, sheet.table.width, kEmbedRows, {}, false, sheet.more_rows);
    return true;
}

// Draws the start of the converted document as Markdown behind the bar. A document with nothing
// but white space left once its pictures are taken out is refused like an unreadable one.
bool document(Builder& b, const Embed& e, const Found& f) {
    const std::optional<ostrel_core::fs::File> file = on_disk(b, f);
    if (!file) return false;
    auto doc = ostrel_core::content::read_document(*f.path, *file);
    if (!doc) return false;
    const std::string markdown = doc->without_pictures();
    if (ostrel_core::text::trim(markdown).empty()) return false;
    const std::size_t link = b.link(target::Follow{e.target});
    const Barred bar(b);
    header(b, {piece("▤ " + f.name, header_style(b.colours()), link)});
    const std::vector<std::string_view> all = ostrel_core::text::split_lines(markdown);
    std::string shown_text = "\n";
    for (std::size_t i = 0; i < all.size() && i < kEmbedLines; ++i) {
        if (i > 0) shown_text += '\n';
        shown_text += all[i];
    }
    // Split again because the views in `all` point into `markdown`, while `blocks` is given
    // `shown_text` and needs lines of that same string.
    const std::vector<std::string_view> lines = ostrel_core::text::split_lines(shown_text);
    b.blocks(shown_text, lines, 0, lines, true);
    // With 42 lines, 30 are drawn and this row tells of 12. It is emitted while `bar` still lives,
    // so the bar runs down beside it too.
    if (all.size() > kEmbedLines) {
        Style dim;
        dim.add = Modifier::Dim;
        const Piece more = piece(i18n::counted(all.size() - kEmbedLines, "{} more line is not shown here.",
                                               "{} more lines are not shown here."),
                                 dim);
        b.emit({&more, 1}, {}, {});
    }
    return true;
}

// Unlike its siblings it has no failure to report: when the vault gives no note the text is empty
// and the header row still stands. `f.path` must be set.
void note(Builder& b, const Embed& e, const Found& f) {
    const ostrel_core::note::Note* n = b.vault != nullptr ? b.vault->note(*f.path) : nullptr;
    const std::string text = n != nullptr ? n->text() : std::string();
    const std::string name = anchored(termkit::to_valid_utf8(f.path->stem()), e, "{} > {}");
    const std::size_t link = b.link(target::Follow{e.target});
    const Barred bar(b);
    header(b, {piece(name, header_style(b.colours()), link)});
    const std::vector<std::string_view> lines = ostrel_core::text::split_lines(text);
    // The range is half open and counts lines of the whole note. The anchor goes in as written,
    // carets included, whereas the header shows it without them.
    const auto [start, end] = ostrel_core::md::doc::embed_range(
        text, lines, e.anchor ? std::optional<std::string_view>(*e.anchor) : std::nullopt);
    assert(start <= end && end <= lines.size());
    {
        const AsCurrent current(b, *f.path);
        b.blocks(text, std::span(lines).subspan(start, end - start), start, lines, true);
    }
    // Has to run before the function ends, since the destructor of `bar` then pops the prefix and
    // calls `not_blank`.
    if (b.blank()) b.drop_blank_row();
}

// Reads through `open_text` instead of `on_disk`, so a builder without that function gets the
// placeholder, as does a text that does not parse as a canvas.
bool canvas(Builder& b, const Embed& e, const Found& f) {
    if (!f.path || !b.open_text) return false;
    const std::optional<std::string> text = b.open_text(*f.path);
    if (!text) return false;
    const std::optional<ostrel_core::canvas::Doc> doc = ostrel_core::canvas::canvas_doc(*text);
    if (!doc) return false;
    const std::size_t link = b.link(target::Follow{e.target});
    const Barred bar(b);
    header(b, {piece("▦ " + f.name, header_style(b.colours()), link)});
    // Declared after `bar`, so it is undone first: the note path is restored before the bar comes
    // off.
    const AsCurrent current(b, *f.path);
    b.canvas(*doc);
    return true;
}

// Draws without a bar and with no link on its header. Once the text is read it reports success,
// and the anchor, if there is one, is handed on to `Builder::base`.
bool base(Builder& b, const Embed& e, const Found& f) {
    if (!f.path || !b.open_text) return false;
    const std::optional<std::string> text = b.open_text(*f.path);
    if (!text) return false;
    header(b, {piece("▦ " + anchored(f.name, e), header_style(b.colours()))});
    b.base(*text, e.anchor ? std::optional<std::string_view>(*e.anchor) : std::nullopt);
    return true;
}

}  // namespace embeds

// Chooses the drawing by kind and puts a placeholder wherever the drawing function returns false.
// `nested` is tested for notes and canvases alone; `note` and `document` in turn pass true to
// `blocks`, which is what stops a note that embeds itself from being drawn without end.
void embed_block(Builder& b, const ostrel_core::md::doc::Block::Embed& e, bool nested) {
    using namespace embeds;
    const Found f = find(b, e);
    switch (f.kind) {
        case Kind::Base:
            if (!base(b, e, f)) b.placeholder("base", anchored(f.name, e));
            return;
        case Kind::Image:
            b.placeholder("image", f.name);
            return;
        case Kind::Pdf:
            b.placeholder("PDF", f.name);
            return;
        case Kind::Media:
            b.placeholder("audio", f.name);
            return;
        case Kind::Text:
            if (!text_file(b, e, f)) b.placeholder("file", f.name);
            return;
        case Kind::Workbook:
            if (!workbook(b, e, f)) b.placeholder("file", f.name);
            return;
        case Kind::Document:
            if (!document(b, e, f)) b.placeholder("file", f.name);
            return;
        case Kind::Note:
            if (nested) {
                const std::string stem = f.path ? termkit::to_valid_utf8(f.path->stem()) : std::string();
                b.placeholder("note", anchored(stem, e));
            } else {
                note(b, e, f);
            }
            return;
        case Kind::Canvas:
            // When nested, the short circuit skips `canvas` altogether, so the file is not even
            // read.
            if (nested || !canvas(b, e, f)) b.placeholder("canvas", f.name);
            return;
        case Kind::Other:
            b.placeholder("file", f.name);
            return;
        case Kind::NotFound:
            // Leaves the switch for the message below, which names the target as the note wrote
            // it.
            break;
    }
    Style style;
    style.add = Modifier::Dim | Modifier(Modifier::Italic);
    const Piece p = piece(i18n::fill(i18n::tr("“{}” could not be found."), {e.target}), style);
    b.emit({&p, 1}, {}, {});
}

}  // namespace ostrel_tui::read
