// The properties block of a reading page: one row per property, the key cut or padded to a shared column.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/props/kind.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/props/ymd.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/read/embeds.hpp"
#include "ostrel_tui/read/glyphs.hpp"

namespace ostrel_tui::read {

namespace props_block {

using termkit::Color;
using termkit::Modifier;
using termkit::Span;
using termkit::Style;
namespace props = ostrel_core::props;

// Upper limit of the shared key column, not its fixed width: a block whose widest key takes 6
// columns gets a column of 6.
constexpr std::size_t kKeyColumns = 16;

// One property before layout. The key stays whole here, so the link target names the full property
// even when the drawn key is cut.
struct Row {
    std::string key;
    std::vector<Piece> value;
};

// "Mar 5, 2024": English month names in every language, as the window edition writes them.
std::string date_text(const std::chrono::year_month_day& ymd) {
    static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const unsigned m = static_cast<unsigned>(ymd.month());
    // Maps months 1 to 12 onto indexes 0 to 11: March gives (3 + 11) % 12 = 2, January 12 % 12 =
    // 0. The remainder keeps the index inside the array for any month number.
    std::string out(months[(m + 11) % 12]);
    out += ' ';
    out += std::to_string(static_cast<unsigned>(ymd.day()));
    out += ", ";
    out += std::to_string(static_cast<int>(ymd.year()));
    return out;
}

// Collects one piece per shown item, then sets ", " between them. The kind decides first for tags,
// whatever form their value has; after that the variant held by the value picks the branch.
// Without colours, cyan and magenta stay plain styles.
std::vector<Piece> value_pieces(const props::Prop& prop, bool colours) {
    Style dim;
    dim.add = Modifier::Dim;
    Style cyan;
    Style magenta;
    if (colours) {
        cyan.fg = Color::cyan;
        magenta.fg = Color::magenta;
    }
    std::vector<Piece> parts;
    const props::Kind kind = props::kind(prop);
    if (kind == props::Kind::Tags) {
        for (const std::string& tag : props::tag_items(prop.val)) parts.push_back(piece(tag, magenta));
    } else if (const auto* scalar = std::get_if<props::Scalar>(&prop.val)) {
        const std::string& text = scalar->text;
        // Only text and list kinds get the word for an empty value; an empty checkbox falls
        // through to "[ ]".
        if ((kind == props::Kind::Text || kind == props::Kind::List) && text.empty()) {
            parts.push_back(piece(ostrel_core::i18n::tr("Empty"), dim));
        } else if (kind == props::Kind::Checkbox) {
            // Only the exact text "true" ticks the box; "True" or "yes" shows as "[ ]".
            parts.push_back(piece(text == "true" ? "[x]" : "[ ]", cyan));
        } else if (kind == props::Kind::Date) {
            const std::optional<std::chrono::year_month_day> ymd = props::ymd(text);
            // Text that does not read as a date is shown as it was written.
            parts.push_back(piece(ymd ? date_text(*ymd) : text, Style{}));
        } else {
            parts.push_back(piece(text, Style{}));
        }
    } else if (std::holds_alternative<props::List>(prop.val)) {
        for (const std::string& item : props::items(prop.val)) parts.push_back(piece(item, Style{}));
    } else {
        const auto& lines = std::get<props::Nested>(prop.val).lines;
        std::string joined;
        // Starts at the second line; with fewer than two lines the joined text stays empty.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string_view t = ostrel_core::text::trim(lines[i]);
            if (!joined.empty()) joined += ' ';
            joined += t;
        }
        parts.push_back(piece(joined, dim));
    }
    std::vector<Piece> out;
    // Room for n items and their n - 1 separators.
    out.reserve(parts.size() * 2);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back(piece(", ", Style{}));
        out.push_back(std::move(parts[i]));
    }
    return out;
}

}  // namespace props_block

void properties_block(Builder& b, std::string_view text,
                      std::span<const std::pair<std::string, std::string_view>> entries, bool nested) {
    using namespace props_block;
    std::vector<Row> rows;
    // Lines the reader could not take apart come back under an empty key: the block is then shown as
    // written, key by key, rather than losing those lines.
    const std::optional<props::Parsed> parsed = props::parse(text);
    // One empty key switches the whole block to the plain entries, so typed and untyped rows never
    // mix.
    const bool typed =
        parsed && std::ranges::none_of(parsed->props, [](const props::Prop& p) { return p.key.empty(); });
    if (typed) {
        for (const props::Prop& prop : parsed->props)
            rows.push_back({prop.key, value_pieces(prop, b.colours())});
    } else {
        for (const auto& [key, value] : entries) rows.push_back({key, {piece(value, Style{})}});
    }
    Style dim;
    dim.add = Modifier::Dim;
    b.raw({Span(std::string(ostrel_core::i18n::tr("Properties")), dim)});
    std::size_t k = 0;
    for (const Row& row : rows) k = std::max(k, cols(shown(row.key)));
    // Measured on the keys as shown: keys of 4 and 20 columns give k = 16, so the longer one is
    // cut and the shorter padded.
    k = std::min(k, kKeyColumns);
    // Lead of wrapped value rows: two blanks, the key column and two blanks again, so that a value
    // continues under its own start.
    const Span next(std::string(k + 4, ' '));
    for (Row& row : rows) {
        Kept key = fit_kept({Span(row.key, dim)}, k);
        // The 2 is the two-blank lead before the key, and the length covers only the kept part of
        // the key. Nested blocks and rows without a key get no property target.
        if (!nested && !row.key.empty()) b.shown_here(target::Property{row.key}, 2, key.kept);
        std::vector<Span> first;
        first.reserve(key.runs.size() + 2);
        first.emplace_back("  ");
        for (Span& s : key.runs) first.push_back(std::move(s));
        first.emplace_back("  ");
        b.emit(row.value, first, {&next, 1});
    }
    b.blank_row();
}

}  // namespace ostrel_tui::read
