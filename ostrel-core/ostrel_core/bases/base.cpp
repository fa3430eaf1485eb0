/*
 * Turns the YAML text of a base into its formulas, display names, summaries, views and filter, and
 * back into text. The parsed document stays the source of truth: the fields are read from it once,
 * and writing emits the document rather than the fields, so a change to a field alone is never
 * saved. Parsing always yields a usable base, with problems kept in error or in the formulas and
 * filter they belong to, where errors gathers them. An error in the base itself also keeps
 * file_text from giving any text.
 */
#include "ostrel_core/bases/base.hpp"

#include <algorithm>

#include "ostrel_core/bases/expr/parse.hpp"
#include "ostrel_core/bases/yaml_values.hpp"
#include "ostrel_core/yaml/documents.hpp"
#include "ostrel_core/yaml/emit.hpp"

namespace ostrel_core::bases {

namespace {

using yaml::Node;

constexpr std::string_view unreadable = "This base could not be read: ";

// The (key text, value text) pairs of a map of scalars; entries that are not such a pair are passed over.
std::vector<std::pair<std::string, std::string>> scalar_pairs(const Node* map) {
    std::vector<std::pair<std::string, std::string>> out;
    if (map == nullptr || !map->is_map()) return out;
    for (const yaml::Entry& e : map->entries) {
        auto key = ytext(e.key);
        auto value = ytext(e.value);
        if (key && value) out.emplace_back(std::move(*key), std::move(*value));
    }
    return out;
}

View default_view() {
    View v;
    v.type = "table";
    v.name = "Table";
    v.order = {"file.name"};
    return v;
}

}  // namespace

Base Base::parse(std::string_view text) {
    auto docs = yaml::documents(text);
    if (!docs) {
        Base b = from_doc(Node::map());
        const errors::Error& e = docs.error();
        const errors::Place at = e.place().value_or(errors::Place{});
        b.error = std::string(unreadable) + e.text() + " at byte " + std::to_string(at.index) + " line " +
                  std::to_string(at.line + 1) + " column " + std::to_string(at.column + 1);
        return b;
    }
    bool single = docs->size() <= 1;
    Node first = docs->empty() ? Node::map() : std::move(docs->front());
    // Has to be worked out before first is moved from. An empty text or a lone null counts as a
    // base without settings, not as an error.
    bool shaped = first.is_map() || first.kind == Node::Kind::Null;
    Base b = from_doc(std::move(first));
    if (!single || !shaped) b.error = std::string(unreadable) + "it is not a single list of settings";
    return b;
}

Base Base::from_doc(Node doc) {
    Base b;
    // Anything but a map is replaced by an empty one, so the lookups below need no further check.
    b.doc = yaml::Shared(doc.is_map() ? std::move(doc) : Node::map());
    const Node& d = *b.doc;
    b.formula_texts = scalar_pairs(yget(d, "formulas"));
    b.formulas.reserve(b.formula_texts.size());
    // A formula that doesn't parse is kept along with its failure, so errors can name it and the
    // other formulas still work.
    for (const auto& [name, text] : b.formula_texts) b.formulas.emplace_back(name, expr::parse(text));
    if (const Node* props = yget(d, "properties"); props != nullptr && props->is_map()) {
        for (const yaml::Entry& e : props->entries) {
            auto id = ytext(e.key);
            const Node* shown = yget(e.value, "displayName");
            auto name = shown != nullptr ? ytext(*shown) : std::nullopt;
            if (id && name) b.display_names.emplace_back(std::move(*id), std::move(*name));
        }
    }
    b.summaries = scalar_pairs(yget(d, "summaries"));
    const Node* views = yget(d, "views");
    if (views != nullptr && views->is_list()) {
        b.views.reserve(static_cast<std::size_t>(std::count_if(views->items.begin(), views->items.end(),
                                                               [](const Node& n) { return n.is_map(); })));
        for (const Node& item : views->items) {
            // The view is given a share of the document's own node, not a separate copy of the
            // item.
            if (item.is_map()) b.views.push_back(view_from(b.doc.share(item)));
        }
    }
    if (b.views.empty()) b.views.push_back(default_view());
    if (const Node* f = yget(d, "filters")) b.filter = Filter::from_yaml(*f);
    // A bare "views:" is null and just gets the default view; a text or a map there is an error,
    // which also stops the file from being written.
    if (views != nullptr && !views->is_list() && views->kind != Node::Kind::Null) {
        b.error = "views: " + one_line(*views) + " is not a list of views";
    }
    return b;
}

std::vector<std::string> Base::errors() const {
    std::vector<std::string> out;
    if (error) out.push_back(*error);
    if (const Node* views = yget(*doc, "views"); views != nullptr && views->is_list()) {
        for (const Node& item : views->items) {
            if (!item.is_map()) {
                out.push_back("views: " + one_line(item) + " is not a view and is passed over");
                // Only the first bad item is reported, however many there are.
                break;
            }
        }
    }
    if (filter) {
        for (std::string& e : filter->errors()) out.push_back(std::move(e));
    }
    for (const auto& [name, parsed] : formulas) {
        if (!parsed) out.push_back("formula " + name + ": " + parsed.error().text());
    }
    return out;
}

// Display names go before the built-in wording. Without one, "file.size" becomes "file size",
// "formula.total" becomes "total" and "note.due" becomes "due".
std::string Base::label(std::string_view column) const {
    std::string_view bare = column;
    bool note = bare.starts_with("note.");
    if (note) bare.remove_prefix(5);
    // A plain column is a note property: "due" and "note.due" name one property, whichever spelling the
    // display name was given under.
    const bool plain = !note && !bare.starts_with("file.") && !bare.starts_with("formula.");
    for (const auto& [id, name] : display_names) {
        if (id == column || (note && id == bare)) return name;
        if (plain && id.starts_with("note.") && std::string_view(id).substr(5) == column) return name;
    }
    if (column == "file.name" || column == "file.basename") return "file name";
    // Skipped after "note.", where "formula." is part of the property's own name: "note.formula.x"
    // is labelled "formula.x".
    if (!note && bare.starts_with("formula.")) bare.remove_prefix(8);
    std::string out;
    for (std::size_t at = 0; at < bare.size();) {
        if (bare.substr(at).starts_with("file.")) {
            out += "file ";
            at += 5;
        } else {
            out += bare[at++];
        }
    }
    return out;
}

std::string Base::to_text() const {
    // The usual document, a map with entries, is written without the emitter's "---" line to cut off.
    if (doc->is_map() && !doc->entries.empty()) return yaml::emit_lines(*doc);
    std::string written = yaml::emit(*doc);
    // Removes the leading marker with its line break when there is one, 4 characters, or else the
    // bare marker, 3.
    std::size_t cut = written.starts_with("---\n") ? 4 : written.starts_with("---") ? 3 : 0;
    std::string rest = std::move(written);
    rest.erase(0, cut);
    std::size_t first = rest.find_first_not_of(" \t\n\r");
    std::size_t last = rest.find_last_not_of(" \t\n\r");
    // An empty map is emitted as "{}", which stands for an empty file. The test for npos comes
    // first because substr would throw on it.
    if (first != std::string::npos && std::string_view(rest).substr(first, last - first + 1) == "{}")
        return "";
    if (first == std::string::npos) return "";
    rest += '\n';
    return rest;
}

// None means the file must be left alone. After a failed read the document is an empty map, and
// writing that would wipe out the user's text.
std::optional<std::string> Base::file_text() const {
    if (error) return std::nullopt;
    std::string text = to_text();
    // Entries that come out as no text at all point to a failed emit, so nothing is given instead
    // of an empty file.
    if (text.empty() && !doc->entries.empty()) return std::nullopt;
    return text;
}

}  // namespace ostrel_core::bases
