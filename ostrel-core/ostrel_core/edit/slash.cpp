/*
 * Builds the menu for the caret and carries out the entry picked from it. `offer` looks only at
 * the caret's line up to the caret and passes the query to `complete_link` or `complete_command`,
 * which score candidates with `md::fuzzy`, rank them and cut the list. The resulting `Offer`
 * remembers where the query starts. `take` relies on that position to replace the typed query, so
 * it needs the same text and caret that the offer was made for.
 */
#include "ostrel_core/edit/slash.hpp"

#include <algorithm>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/edit/positions.hpp"
#include "ostrel_core/md/fuzzy.hpp"
#include "ostrel_core/paths/kind.hpp"
#include "ostrel_core/text/unicode.hpp"

namespace ostrel_core::edit {
namespace {

using namespace std::string_literals;

constexpr std::size_t kMaxCommands = 10;
constexpr std::size_t kMaxTargets = 8;
// Counted in bytes, so a query with non-ASCII characters reaches the limit sooner.
constexpr std::size_t kMaxQueryBytes = 23;

EditOp line(LineKind::Type type, std::uint8_t level = 0) {
    return {EditOp::Line{{type, level}}};
}
EditOp insert(std::string snippet) {
    return {EditOp::Insert{std::move(snippet)}};
}
// The operation keeps views of the markers, so they must outlive it; the command table passes
// string literals, which do.
EditOp wrap(std::string_view open, std::string_view close) {
    return {EditOp::Wrap{open, close}};
}

// Scored entries sorted by score, then by `tie`, equal ones in their given order.
template <class T>
void rank(std::vector<std::pair<std::size_t, T>>& scored, auto tie) {
    // Lower scores come first. The sort must be stable, as entries equal in score and tie have to
    // keep the order they were given in.
    std::stable_sort(scored.begin(), scored.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return tie(a.second) < tie(b.second);
    });
}

std::optional<Offer> complete_link(std::string_view query, CharPos start,
                                   const std::vector<std::string>& link_names) {
    // A closed link, or one where the alias after "|" has begun, has no target left to complete.
    if (query.find("]]") != std::string_view::npos || query.find('|') != std::string_view::npos) {
        return std::nullopt;
    }
    std::size_t hash = query.find('#');
    std::string note_part = text::lower(query.substr(0, hash));
    // A note's name typed with its extension names that note: it comes before the names it begins
    // ("todo.md" offers the note todo before the file "todo.md.txt").
    const std::string stem = hash == std::string_view::npos && paths::has_note_extension(query)
                                 ? text::lower(query.substr(0, query.size() - 3))
                                 : std::string();
    // Both lists point into `link_names`; the names are copied only when they go into the menu.
    std::vector<std::pair<std::size_t, const std::string*>> named;
    std::vector<std::pair<std::size_t, const std::string*>> scored;
    for (const std::string& name : link_names) {
        std::size_t name_hash = name.find('#');
        std::optional<std::size_t> score;
        if (hash != std::string_view::npos) {
            if (name_hash == std::string::npos) continue;
            if (text::lower(std::string_view(name).substr(0, name_hash)) != note_part) continue;
            score = md::fuzzy(query.substr(hash + 1), std::string_view(name).substr(name_hash + 1));
        } else {
            // Without a "#" in the query, names that have one are left out.
            if (name_hash != std::string::npos) continue;
            if (!stem.empty() && text::lower(name) == stem) {
                named.emplace_back(0, &name);
                continue;
            }
            score = md::fuzzy(query, name);
        }
        if (score) scored.emplace_back(*score, &name);
    }
    rank(scored, [](const std::string* name) { return name->size(); });
    // Added after ranking, so exact names stay ahead whatever the others scored.
    scored.insert(scored.begin(), named.begin(), named.end());
    if (scored.empty()) return std::nullopt;
    Offer menu{std::string(query), {}, start};
    for (std::size_t i = 0; i < scored.size() && i < kMaxTargets; ++i) {
        menu.items.push_back({*scored[i].second, std::nullopt});
    }
    return menu;
}

std::optional<Offer> complete_command(std::string_view query, CharPos start) {
    // A space ends the command, so "/heading 1" has no menu although "/heading" may have one.
    if (query.find(' ') != std::string_view::npos || query.size() > kMaxQueryBytes) return std::nullopt;
    std::vector<std::pair<std::size_t, std::pair<std::string, EditOp>>> scored;
    for (auto& command : slash_commands()) {
        if (std::optional<std::size_t> score = md::fuzzy(query, command.first)) {
            // The table is built afresh for this call, so its entries can be moved out.
            scored.emplace_back(*score, std::move(command));
        }
    }
    // The constant tie leaves commands of equal score in table order.
    rank(scored, [](const auto&) { return 0; });
    if (scored.empty()) return std::nullopt;
    Offer menu{std::string(query), {}, start};
    for (std::size_t i = 0; i < scored.size() && i < kMaxCommands; ++i) {
        menu.items.push_back({std::move(scored[i].second.first), std::move(scored[i].second.second)});
    }
    return menu;
}

}  // namespace

std::vector<std::pair<std::string, EditOp>> slash_commands() {
    auto [date, time] = clock::date_time();
    return slash_commands(date, time);
}

// The order of the rows matters: it decides between commands of equal score, and an empty or vague
// query shows only the first entries after ranking.
std::vector<std::pair<std::string, EditOp>> slash_commands(std::string_view date, std::string_view time) {
    using T = LineKind::Type;
    std::vector<std::pair<std::string, EditOp>> table;
    table.reserve(22);
    table.emplace_back("Heading 1", line(T::Heading, 1));
    table.emplace_back("Heading 2", line(T::Heading, 2));
    table.emplace_back("Heading 3", line(T::Heading, 3));
    table.emplace_back("Bullet list", line(T::Bullet));
    table.emplace_back("Numbered list", line(T::Numbered));
    table.emplace_back("Task", line(T::Task));
    table.emplace_back("Quote", line(T::Quote));
    // The `s` suffix keeps the length of the literal. Converted from a plain character pointer,
    // the snippet would end at the NUL and lose the caret mark and the text after it.
    table.emplace_back("Callout", insert("> [!note] \0\n> "s));
    table.emplace_back("Code block", insert("```\n\0\n```"s));
    table.emplace_back("Table", insert("| Column 1 | Column 2 |\n| --- | --- |\n| \0 |  |"s));
    table.emplace_back("Divider", insert("---\n\0"s));
    table.emplace_back("Math block", insert("$$\n\0\n$$"s));
    table.emplace_back("Mermaid diagram", insert("```mermaid\ngraph TD\n  A[Start\0] --> B[End]\n```"s));
    table.emplace_back("Footnote", insert("[^1]\0"s));
    table.emplace_back("Internal link", insert("[[\0]]"s));
    table.emplace_back("Embed file", insert("![[\0]]"s));
    table.emplace_back("Bold", wrap("**", "**"));
    table.emplace_back("Italic", wrap("*", "*"));
    table.emplace_back("Highlight", wrap("==", "=="));
    table.emplace_back("Base", insert("```base\n"
                                      "views:\n"
                                      "  - type: table\n"
                                      "    name: Table\n"
                                      "    order:\n"
                                      "      - file.name\n"
                                      "      - file.mtime\n"
                                      "```\n\0"s));
    table.emplace_back("Today's date", insert(std::string(date)));
    table.emplace_back("Current time", insert(std::string(time)));
    return table;
}

std::optional<Offer> offer(std::string_view text, CharPos caret, const std::vector<std::string>& link_names) {
    std::size_t at = byte_at(text, caret).value();
    std::size_t line_start = line_bounds(text, at).first;
    std::string_view head = text.substr(line_start, at - line_start);

    // Links are tried before commands, so the slash in "[[notes/to" belongs to the link's query
    // and opens no command menu.
    if (std::size_t open = head.rfind("[["); open != std::string_view::npos) {
        CharPos start = char_at(text, ByteOffset(line_start + open + 2));
        return complete_link(head.substr(open + 2), start, link_names);
    }
    std::size_t slash = head.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    // The slash must begin the line or follow a space, so "and/or" offers nothing.
    if (slash > 0 && head[slash - 1] != ' ') return std::nullopt;
    return complete_command(head.substr(slash + 1), char_at(text, ByteOffset(line_start + slash + 1)));
}

Selection take(std::string& text, CharPos caret, const Offer& shown, std::size_t index) {
    if (index >= shown.items.size()) return {caret, caret};
    const OfferItem& item = shown.items[index];
    std::size_t at = byte_at(text, caret).value();
    // A start beyond the end is brought back to the text's size here, and converting it back below
    // then gives a different position, which rejects the offer.
    std::size_t from = byte_at(text, shown.start).value();
    // A menu left over from another caret would cut the wrong characters.
    if (from > at || char_at(text, ByteOffset(from)) != shown.start) return {caret, caret};

    if (item.op) {
        // A command's query follows its slash, so it cannot start at 0; this also keeps
        // `shown.start - 1` valid.
        if (shown.start == CharPos(0)) return {caret, caret};
        std::size_t slash = text::char_start_before(text, from);
        // Removes the slash along with the query before the operation runs. In "a /bold" the query
        // starts at 3, bytes 2 to 7 go, and the operation is applied to "a " at position 2.
        text.erase(slash, at - slash);
        return apply(text, shown.start - 1, shown.start - 1, *item.op);
    }
    // Brackets already standing after the caret are used again, not doubled.
    std::string_view closing = std::string_view(text).substr(at).starts_with("]]") ? "" : "]]";
    std::string inserted = item.label;
    inserted += closing;
    text.replace(from, at - from, inserted);
    CharPos end = shown.start + text::char_count(item.label) + 2;
    return {end, end};
}

}  // namespace ostrel_core::edit
