/*
 * Answers the script calls that only look at the vault, turning notes, paths and index rows into
 * JSON. The functions share two filters: `Listed` drops paths that lie behind a folder link
 * leading out of the vault, and `seen` guards calls that depend on a note's content. Lists leave
 * out what fails a filter, whereas a call about one given path mostly answers with an error. Each
 * function is reached through the table near the end, after its arguments were matched.
 */
#include "ostrel_script/api/reading.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "ostrel_core/app/core.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/paths/forms.hpp"
#include "ostrel_core/paths/glob.hpp"
#include "ostrel_core/props/read.hpp"
#include "ostrel_core/text/lower_search.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_core/vault/within.hpp"
#include "ostrel_script/api/named_calls.hpp"

namespace ostrel_script::api {

namespace {

using nlohmann::json;
using ostrel_core::paths::GlobPattern;
using ostrel_core::paths::rel_str;
using Reply = Result<json>;

using ostrel_core::vault::Listed;

// One `Listed` serves the whole list, and the order of `paths` is kept.
json path_list(const Vault& vault, const std::vector<Path>& paths) {
    Listed listed(vault);
    json out = json::array();
    for (const Path& p : paths) {
        if (listed(p)) out.push_back(rel_str(p));
    }
    return out;
}

// Filters nothing itself: callers remove the notes a script may not be given beforehand.
json note_list(std::span<const ostrel_core::note::Note* const> notes) {
    json out = json::array();
    for (const auto* n : notes) out.push_back(rel_str(n->path));
    return out;
}

Reply call_notes(Lent& lent, const Args&) {
    Listed listed(lent.core.vault);
    json out = json::array();
    for (const auto& n : lent.core.vault.notes) {
        if (listed(n.path)) out.push_back(rel_str(n.path));
    }
    return out;
}

Reply call_files(Lent& lent, const Args&) {
    return path_list(lent.core.vault, lent.core.vault.files);
}

Reply call_folders(Lent& lent, const Args&) {
    return path_list(lent.core.vault, lent.core.vault.folders);
}

// The pattern is matched against the whole path relative to the vault, for notes and other files
// but not for folders.
Reply call_glob(Lent& lent, const Args& args) {
    auto pattern = args.str("pattern");
    if (!pattern) return std::unexpected(pattern.error());
    const GlobPattern glob(*pattern);
    Listed listed(lent.core.vault);
    std::vector<std::string> found;
    auto take = [&](const Path& p) {
        std::string text = rel_str(p);
        if (glob.matches(text) && listed(p)) found.push_back(std::move(text));
    };
    for (const auto& n : lent.core.vault.notes) take(n.path);
    for (const Path& p : lent.core.vault.files) take(p);
    // Notes were collected before files, so without sorting the two would stand in separate runs.
    // The order is by bytes, which puts "B" before "a".
    std::sort(found.begin(), found.end());
    return json(std::move(found));
}

// A note is looked up first, and the text that `note_text` supplies goes before the one the vault
// holds. Any other path is left to `doc_text`, which also decides on the error.
Reply call_read(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    if (const auto* note = lent.core.vault.note(*path)) {
        auto text = note_text(lent, *note);
        if (!text) return std::unexpected(text.error());
        return json(*text ? std::move(**text) : note->text());
    }
    auto text = doc_text(lent, *path);
    if (!text) return std::unexpected(text.error());
    return json(std::move(*text));
}

Reply call_search(Lent& lent, const Args& args) {
    auto query = args.str("query");
    if (!query) return std::unexpected(query.error());
    // The same lowered query feeds the vault's search and the second pass below, so both find the
    // same lines.
    const std::string lowered = ostrel_core::text::lower(*query);
    const auto& vault = lent.core.vault;
    const auto hits = vault.search_lines(lowered);
    using Line = ostrel_core::vault::LineHits::Line;
    json out = json::array();
    // Shared by both ways of finding lines, so the entries look alike; the text is copied because
    // the line is only a place in the note.
    auto hit = [&](const ostrel_core::note::Note& note, const Line& line) {
        out.push_back({{"line", line.number},
                       {"path", rel_str(note.path)},
                       {"text", std::string(ostrel_core::vault::LineHits::line_text(note.text(), line))}});
    };
    ostrel_core::text::LowerSearch search(lowered);
    std::vector<std::pair<std::uint64_t, std::string_view>> lines;
    for (const auto& found : hits->found) {
        const auto& note = vault.notes[found.note];
        // The search passes over what a script may not read.
        if (!seen(lent, note.path)) continue;
        // Equal numbers mean that the vault kept each matching line, so they are used directly.
        // With, say, 5 kept of 40 in total, the note is searched again from the start.
        if (found.count == found.total) {
            for (const Line& line : hits->lines_of(found)) hit(note, line);
            continue;
        }
        // The vault keeps only the first few lines of a note; a script is given all of them.
        lines.clear();
        // The buffer is reused from note to note, so it has to be emptied before each search.
        search.lines(note.text(), lines);
        for (const auto& [number, text] : lines) {
            // The found text is a view into the note's own text, so the distance between the two
            // pointers is the line's offset. That holds only while both refer to the same string.
            hit(note, Line{number, static_cast<std::size_t>(text.data() - note.text().data())});
        }
    }
    return out;
}

// A link that leads nowhere is no error: the reply is None, the same as for a target that is not
// listed.
Reply call_resolve(Lent& lent, const Args& args) {
    auto link = args.str("link");
    if (!link) return std::unexpected(link.error());
    auto path = lent.core.vault.resolve(link_target(*link));
    // Nothing inside a folder a link leads out to, as the lists.
    if (path && !Listed(lent.core.vault)(*path)) path.reset();
    return path ? json(rel_str(*path)) : json(nullptr);
}

// Does not ask whether the path exists; whatever is no note gets the vault's general form of link.
Reply call_link(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    const auto& vault = lent.core.vault;
    return json("[[" + (vault.note(*path) ? vault.note_link(*path) : vault.link_to(*path)) + "]]");
}

// Only the linking notes are filtered. The path itself need not be a note, and one without links
// to it gives an empty list.
Reply call_backlinks(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    auto notes = lent.core.vault.backlinks(*path);
    std::erase_if(notes, [&](const ostrel_core::note::Note* n) { return !seen(lent, n->path); });
    return note_list(notes);
}

// The path is checked as a note first and for reading second, so a wrong path is reported as such.
Reply call_links(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    if (auto ok = note_arg(lent.core.vault, *path); !ok) return std::unexpected(ok.error());
    if (auto ok = seen(lent, *path); !ok) return std::unexpected(ok.error());
    json out = json::array();
    // A target inside a folder a link leads out to is not named, as in the lists.
    Listed listed(lent.core.vault);
    for (const auto& [target, to] : lent.core.vault.outgoing(*path)) {
        // The target as written is always given; its path is None both when the link resolves to
        // nothing and when the place is not listed.
        out.push_back({{"path", to && listed(*to) ? json(rel_str(*to)) : json(nullptr)}, {"target", target}});
    }
    return out;
}

Reply call_tags(Lent& lent, const Args&) {
    json out = json::object();
    // The tags of the notes a script may read.
    std::map<std::string, std::size_t> counts;
    const ostrel_core::vault::Within within(lent.core.vault);
    for (const auto& note : lent.core.vault.notes) {
        // The local `seen` hides the function of that name and has the opposite sense: true means
        // the note is passed over. A check that fails passes it over too.
        if (const auto seen = within.note(note); !seen || *seen) continue;
        // Lowering joins spellings, so a note tagged "Work" and another tagged "work" give "work"
        // a count of 2.
        for (const std::string_view tag : note.tags) ++counts[ostrel_core::text::lower(tag)];
    }
    for (const auto& [tag, count] : counts) out[tag] = count;
    return out;
}

// Values come back as text, or as a list of texts, and not as numbers or booleans, so a script has
// to convert them itself.
Reply call_properties(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    if (auto ok = note_arg(lent.core.vault, *path); !ok) return std::unexpected(ok.error());
    if (auto ok = seen(lent, *path); !ok) return std::unexpected(ok.error());
    json out = json::object();
    const auto parsed = ostrel_core::props::parse(lent.core.vault.note(*path)->text());
    // A note without parsed properties gives an empty dict instead of an error.
    if (!parsed) return out;
    for (const auto& prop : parsed->props) {
        if (prop.key.empty()) continue;
        json value;
        if (const auto* s = std::get_if<ostrel_core::props::Scalar>(&prop.val)) {
            value = s->text;
        } else if (const auto* l = std::get_if<ostrel_core::props::List>(&prop.val)) {
            value = json::array();
            for (const auto& item : l->items) value.push_back(item.text);
        } else {
            // A nested value is not taken apart: its lines are handed over as one text with line
            // feeds between them.
            std::string joined;
            for (const auto& line : std::get<ostrel_core::props::Nested>(prop.val).lines) {
                if (!joined.empty()) joined += '\n';
                joined += line;
            }
            value = std::move(joined);
        }
        out[prop.key] = std::move(value);  // a later key of the same name wins
    }
    return out;
}

Reply call_exists(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    // A path that is absent or not listed gives False; only an argument that is no proper path is
    // an error. Both tests are needed, since `listed` alone does not cover places behind a link
    // leading out.
    return json(listed(lent.core.vault, *path).has_value() && Listed(lent.core.vault)(*path));
}

// Gives a time such as "2024-03-05T09:07:00", padded with zeros and without a zone, so that texts
// of four-digit years sort by time. A missing time becomes None.
json local_time(const std::optional<ostrel_core::bases::expr::DateTime>& t) {
    if (!t) return nullptr;
    std::array<char, 48> buf{};
    std::snprintf(buf.data(), buf.size(), "%04d-%02u-%02uT%02u:%02u:%02u", t->year, unsigned{t->month},
                  unsigned{t->day}, unsigned{t->hour}, unsigned{t->minute}, unsigned{t->second});
    return std::string(buf.data());
}

json text_list(const ostrel_core::text::TextList& list) {
    json out = json::array();
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(std::string(list[i]));
    return out;
}

// The details come from the vault's base index, not from a fresh look at the disk.
Reply call_info(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    if (auto ok = listed(lent.core.vault, *path); !ok) return std::unexpected(ok.error());
    if (auto ok = seen(lent, *path); !ok) return std::unexpected(ok.error());
    // Kept in a local for the whole function, as `row` below refers into it.
    const auto index = lent.core.vault.base_index();
    const auto row_at = index->rel_index(*path);
    // The path passed `listed`, so it does exist; having no row in the index then means that it is
    // a folder.
    if (!row_at) return std::unexpected(Error{"ValueError", quoted(*path) + " is a folder"});
    const auto& row = index->rows[*row_at];
    return json{{"created", local_time(row.ctime)},
                {"embeds", text_list(row.embeds)},
                {"ext", row.ext},
                {"folder", row.folder},
                {"links", text_list(row.links)},
                {"modified", local_time(row.mtime)},
                {"name", row.basename},
                {"path", rel_str(*path)},
                {"size", static_cast<std::uint64_t>(row.size)},
                {"tags", text_list(row.tags)}};
}

// Reads the headings the note already holds, without parsing its text again; `note_arg` ensures
// that there is a note to read from.
Reply call_headings(Lent& lent, const Args& args) {
    auto path = args.path("path");
    if (!path) return std::unexpected(path.error());
    if (auto ok = note_arg(lent.core.vault, *path); !ok) return std::unexpected(ok.error());
    if (auto ok = seen(lent, *path); !ok) return std::unexpected(ok.error());
    json out = json::array();
    for (const auto& h : lent.core.vault.note(*path)->headings) {
        out.push_back({{"level", h.level}, {"line", h.line}, {"text", std::string(h.text)}});
    }
    return out;
}

Reply call_templates(Lent& lent, const Args&) {
    auto notes = lent.core.vault.templates();
    Listed listed(lent.core.vault);
    std::erase_if(notes, [&](const ostrel_core::note::Note* n) { return !listed(n->path); });
    return note_list(notes);
}

// The marks belong to the core, not the vault, and may name things that are no longer listed;
// those are left out and the order of the rest is kept.
Reply call_bookmarks(Lent& lent, const Args&) {
    json out = json::array();
    Listed listed(lent.core.vault);
    for (const Path& p : lent.core.marks()) {
        if (listed(p)) out.push_back(rel_str(p));
    }
    return out;
}

// Each name needs its parameters in the module table too, since `serve_named` relies on finding
// them.
constexpr NamedCall reading_calls[] = {
    {"notes", call_notes},         {"files", call_files},         {"folders", call_folders},
    {"glob", call_glob},           {"read", call_read},           {"search", call_search},
    {"resolve", call_resolve},     {"link", call_link},           {"backlinks", call_backlinks},
    {"links", call_links},         {"tags", call_tags},           {"properties", call_properties},
    {"exists", call_exists},       {"info", call_info},           {"headings", call_headings},
    {"templates", call_templates}, {"bookmarks", call_bookmarks},
};

}  // namespace

// Reduces a written link to its target: "[[Note#Part|shown]]" and "Note" both give "Note", while
// "[[#Part]]" gives an empty text. Blanks are trimmed only outside the brackets.
std::string_view link_target(std::string_view link) {
    std::string_view t = ostrel_core::text::trim(link);
    while (t.starts_with("[[")) t.remove_prefix(2);
    while (t.ends_with("]]")) t.remove_suffix(2);
    // With neither sign present the search gives `npos`, and `substr` keeps the whole text.
    return t.substr(0, t.find_first_of("|#"));
}

std::optional<Reply> reading(Lent& lent, run::Call& call) {
    return serve_named(reading_calls, lent, call);
}

}  // namespace ostrel_script::api
