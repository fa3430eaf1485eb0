/*
 * Reads the styles and numbering parts into lookup maps for the document walk. Each reader makes
 * one pass over the XML events and remembers the enclosing element's id, so that a nested element
 * can be credited to it. Styles are entered as they are met. Numbering is collected in separate
 * tables first and joined once the pass is over, since a numbering id reaches its levels through
 * an abstract numbering.
 */
#include "ostrel_content/docx/styles.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <charconv>
#include <optional>
#include <vector>

#include "ostrel_content/docx/rels.hpp"
#include "ostrel_content/docx/space.hpp"
#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::docx {
namespace {

// Full Unicode lower-casing; ASCII names (nearly all) without ICU.
std::string lower(std::string_view s) {
    bool ascii = true;
    for (const char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    // The root locale keeps the result independent of the machine's language; under Turkish rules,
    // for one, "I" would not become "i".
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// Names are compared in lower case. "Heading 3" gives level 3, "heading 8" is lowered to 6, the
// deepest Markdown heading, and "heading 10" gives none.
std::optional<Style> by_name(std::string_view name) {
    const std::string n = lower(name);
    if (n == "title") return Style{Style::Heading, 1};
    if (n == "subtitle") return Style{Style::Heading, 2};
    if (n == "quote" || n == "intense quote") return Style{Style::Quote, 0};
    if (!n.starts_with("heading ")) return std::nullopt;
    // The 8 is the length of "heading ", the prefix tested above.
    const auto level = small_number(trim(std::string_view(n).substr(8)));
    if (!level || *level < 1 || *level > 9) return std::nullopt;
    return Style{Style::Heading, std::min<std::uint8_t>(*level, 6)};
}

bool opens(const xml::Event& ev) {
    return ev.type == xml::Event::Start || ev.type == xml::Event::Empty;
}

}  // namespace

Styles styles(std::string_view text) {
    Styles out;
    // The id of the style being read; none outside a style or when the style has no id, and names
    // and outline levels are then ignored.
    std::optional<std::string> id;
    xml::Reader reader(text);
    for (;;) {
        auto ev = reader.next();
        if (!ev || ev->type == xml::Event::Eof) break;
        if (ev->type == xml::Event::End) {
            if (ev->name == "w:style") id.reset();
            continue;
        }
        if (!opens(*ev)) continue;
        if (ev->name == "w:style") {
            id = attr(*ev, "w:styleId");
            // An empty element has no content, so its id must not stay open for the elements that
            // follow.
            if (ev->type == xml::Event::Empty) id.reset();
        } else if (id && ev->name == "w:name") {
            const auto style = by_name(attr(*ev, "w:val").value_or(""));
            // The name replaces an existing entry while the outline level below is entered just
            // where none exists, so a recognised name wins in whichever order the two come.
            if (style) out.insert_or_assign(*id, *style);
        } else if (id && ev->name == "w:outlineLvl") {
            const auto v = attr(*ev, "w:val");
            const auto n = v ? small_number(*v) : std::nullopt;
            // Outline levels count from 0: 0 gives heading 1, and 5 to 8 all give heading 6. A
            // value of 9 or more adds nothing.
            if (n && *n <= 8) out.try_emplace(*id, Style{Style::Heading, std::min<std::uint8_t>(*n + 1, 6)});
        }
    }
    return out;
}

Numbering numbering(std::string_view text) {
    std::map<std::pair<std::string, std::uint8_t>, bool> levels;  // (abstract id, level) to ordered
    std::map<std::pair<std::string, std::uint8_t>, std::uint32_t> starts;
    // Links are kept until the end of the pass, so it does not matter whether an abstract
    // numbering comes before or after the ids that use it.
    std::vector<std::pair<std::string, std::string>> links;  // (numbering id, abstract id)
    std::optional<std::string> abstract_id;
    int level = -1;  // none
    std::optional<std::string> num_id;
    xml::Reader reader(text);
    for (;;) {
        auto ev = reader.next();
        if (!ev || ev->type == xml::Event::Eof) break;
        if (ev->type == xml::Event::End) {
            if (ev->name == "w:abstractNum") abstract_id.reset();
            if (ev->name == "w:lvl") level = -1;
            if (ev->name == "w:num") num_id.reset();
            continue;
        }
        if (!opens(*ev)) continue;
        const bool empty = ev->type == xml::Event::Empty;
        if (ev->name == "w:abstractNum") {
            abstract_id = empty ? std::nullopt : attr(*ev, "w:abstractNumId");
        } else if (ev->name == "w:lvl") {
            const auto v = attr(*ev, "w:ilvl");
            // An empty level element has no content to collect, so it leaves no level open, as an
            // unreadable number does.
            const auto n = (v && !empty) ? small_number(*v) : std::nullopt;
            level = n ? int{*n} : -1;
        } else if (ev->name == "w:numFmt") {
            if (abstract_id && level >= 0) {
                // A missing value differs from "bullet" too and so counts as ordered. A level gets
                // an entry here just when it has a format element; without one, its start number
                // goes unused.
                levels[{*abstract_id, static_cast<std::uint8_t>(level)}] = attr(*ev, "w:val") != "bullet";
            }
        } else if (ev->name == "w:start") {
            const auto v = attr(*ev, "w:val");
            std::uint32_t n = 0;
            // Nine digits reach at most 999,999,999, which fits 32 bits. The end pointer must be
            // the end of the text, so "12a" is refused as a whole.
            const bool read =
                v && !v->empty() && v->size() <= 9 &&
                std::from_chars(v->data(), v->data() + v->size(), n).ptr == v->data() + v->size();
            if (abstract_id && level >= 0 && read)
                starts[{*abstract_id, static_cast<std::uint8_t>(level)}] = n;
        } else if (ev->name == "w:num") {
            num_id = empty ? std::nullopt : attr(*ev, "w:numId");
        } else if (ev->name == "w:abstractNumId") {
            // This is the element inside "w:num" that names the abstract numbering; the attribute
            // of the same name on "w:abstractNum" declares it.
            const auto v = attr(*ev, "w:val");
            if (num_id && v) links.emplace_back(*num_id, *v);
        }
    }
    // Every link copies its abstract numbering's levels; many numbering ids linked to one abstract numbering
    // of many levels would multiply, so the map stops growing at a size no real document comes near (the
    // lists past it become bullets).
    Numbering out;
    for (const auto& [num, abstract] : links) {
        // The map is sorted by abstract id and then level, so all levels of one abstract numbering
        // lie next to each other, beginning at the lower bound for level 0.
        for (auto it = levels.lower_bound({abstract, 0}); it != levels.end() && it->first.first == abstract;
             ++it) {
            const std::pair<std::string, std::uint8_t> key{num, it->first.second};
            // At the cap a new key ends the work, while a key that is already present may still be
            // replaced, since that does not grow the map.
            if (out.size() >= kMaxNumbering && !out.contains(key)) return out;
            const auto start = starts.find(it->first);
            out.insert_or_assign(key, ListLevel(it->second, start == starts.end() ? 1 : start->second));
        }
    }
    return out;
}

}  // namespace ostrel_content::docx
