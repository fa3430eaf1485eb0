/*
 * Converts a presentation in one pass over its slides. The presentation part gives their order,
 * its relationships turn ids into paths, and each slide goes through a `Walk` that yields a title,
 * blocks and pictures; speaker notes get a walk of their own and join the slide as its last block.
 * The XML parts are read through one `XmlReads` and so share a budget, and a slide enters the
 * Markdown whole or not at all. Picture bytes are loaded last, under a separate budget.
 */
#include "ostrel_content/pptx/pptx.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ostrel_content/docx/rels.hpp"
#include "ostrel_content/docx/space.hpp"
#include "ostrel_content/pack/budget.hpp"
#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/pptx/part.hpp"
#include "ostrel_content/pptx/walk.hpp"
#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::pptx {

namespace {

// Transitional and strict files name the notes relationship differently; both are accepted.
constexpr std::string_view kNotesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";
constexpr std::string_view kStrictNotesType =
    "http://purl.oclc.org/ooxml/officeDocument/relationships/notesSlide";

// A relationships part that cannot be read gives an empty map, so later lookups simply miss.
std::unordered_map<std::string, std::string> rels_of(pack::XmlReads& reads, const std::string& name) {
    const auto xml_text = reads.text(name, kPartCap);
    return xml_text ? docx::rels(docx::relationships(*xml_text))
                    : std::unordered_map<std::string, std::string>{};
}

// The slide targets named by "p:sldId" through the presentation's relationships; none on an XML error.
std::optional<std::vector<std::string>> slide_list(std::string_view presentation,
                                                   const std::unordered_map<std::string, std::string>& map) {
    std::vector<std::string> out;
    xml::Reader reader(presentation);
    for (;;) {
        const auto ev = reader.next();
        if (!ev) return std::nullopt;
        if (ev->type == xml::Event::Eof) return out;
        if ((ev->type != xml::Event::Start && ev->type != xml::Event::Empty) || ev->name != "p:sldId")
            continue;
        const auto id = docx::attr(*ev, "r:id");
        // An entry without an id, or with one the map does not know, is passed over and takes no
        // slide number.
        if (!id) continue;
        const auto it = map.find(*id);
        // Only the first slides are converted; the rest of the part is still checked for well-formedness.
        if (it != map.end() && out.size() < kMaxSlides) out.push_back(it->second);
    }
}

std::string replace_newlines(std::string_view s, std::string_view with) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        if (c == '\n') {
            out += with;
        } else {
            out += c;
        }
    }
    return out;
}

// The speaker notes of a notes walk: list markers and indentation dropped, lines joined; none when blank.
std::optional<std::string> notes_of(const Walk& walk) {
    std::string joined;
    for (std::size_t i = 0; i < walk.blocks.size(); ++i) {
        if (i > 0) joined += '\n';
        const std::string& t = walk.blocks[i].text;
        // Text of only dashes and spaces makes the search return npos, which `substr` would throw
        // on; the minimum turns it into an empty line instead.
        joined += std::string_view(t).substr(std::min(t.find_first_not_of("- "), t.size()));
    }
    if (docx::is_blank(joined)) return std::nullopt;
    return joined;
}

}  // namespace

std::string slides_not_given(std::size_t n) {
    return n == 1 ? "[1 more slide is not given.]" : "[" + std::to_string(n) + " more slides are not given.]";
}

std::optional<docx::Converted> open(std::vector<std::uint8_t> bytes, std::size_t max_markdown) {
    // The size has to be taken before `bytes` is moved into the package.
    const std::size_t xml_budget = pack::xml_budget(bytes.size());
    auto pack = pack::Pack::open(std::move(bytes));
    if (!pack) return std::nullopt;
    pack::XmlReads reads(*pack, xml_budget);
    const auto presentation = reads.text("ppt/presentation.xml", kPartCap);
    if (!presentation) return std::nullopt;
    const auto slides = slide_list(*presentation, rels_of(reads, "ppt/_rels/presentation.xml.rels"));
    if (!slides) return std::nullopt;
    const std::size_t cap = max_markdown == 0 ? xml_budget : std::min(max_markdown, xml_budget);

    std::string out;
    std::vector<std::pair<std::string, std::string>> pictures;  // (name, path), one per name
    std::unordered_set<std::string> picture_names;
    const std::size_t count = std::min(slides->size(), kMaxSlides);
    std::size_t not_given = 0;
    // Setting `not_given` ends the loop, so the `continue` after it starts no further slide.
    for (std::size_t n = 1; n <= count && not_given == 0; ++n) {
        const std::string path = part("ppt", (*slides)[n - 1]);
        auto slide = reads.spent() ? std::nullopt : reads.text(path, kPartCap);
        if (!slide) {
            // Checked again because this very read may have spent the budget. With 10 slides and
            // the budget gone at the fourth, 10 - 4 + 1 = 7 are not given, the fourth included.
            if (reads.spent()) not_given = count - n + 1;
            continue;
        }
        // Relationships sit beside their part: "ppt/slides/slide1.xml" has them in
        // "ppt/slides/_rels/slide1.xml.rels".
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
        const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        const auto list = [&] {
            const auto xml_text = reads.text(folder + "/_rels/" + file + ".rels", kPartCap);
            return xml_text ? docx::relationships(*xml_text) : std::vector<docx::Rel>{};
        }();
        const auto notes_rel = std::ranges::find_if(list, [](const docx::Rel& r) {
            return !r.external && (r.type == kNotesType || r.type == kStrictNotesType);
        });
        const std::optional<std::string> notes_path =
            notes_rel == list.end() ? std::nullopt : std::optional(part(folder, notes_rel->target));

        Walk walk(false, docx::rels(list));
        // Cannot wrap below zero: `out` grows only by slides that passed the size check further
        // down.
        walk.room.left = cap - out.size();
        // Malformed XML in a slide fails the whole conversion, whereas an unreadable slide is only
        // left out.
        if (!walk.run(*slide)) return std::nullopt;
        // Frees the slide's XML before the notes are read, so the two texts are not held together.
        slide.reset();

        std::optional<std::string> notes;
        // A slide that was cut will not be given, so its notes are not worth spending budget on.
        if (notes_path && !walk.room.cut) {
            if (const auto notes_xml = reads.text(*notes_path, kPartCap)) {
                Walk notes_walk(true);
                notes_walk.room.left = cap - out.size();
                // Notes that are malformed or run out of room are dropped, and the slide goes on
                // without them.
                if (notes_walk.run(*notes_xml) && !notes_walk.room.cut) notes = notes_of(notes_walk);
            }
        }

        std::string md = out.empty() ? "" : "\n---\n\n";
        // A heading must stay on one line: slide 3 titled "A", line break, "B" becomes "## 3. A
        // B", and without a title just "## 3.".
        const std::string title = replace_newlines(docx::trim(walk.title), " ");
        md += "## " + std::to_string(n) + "." + (title.empty() ? "" : " ") + title + "\n";
        // Every line of the notes gets its own quote mark, so the whole text stays in one quote.
        if (notes) walk.blocks.push_back(docx::Block{"> " + replace_newlines(*notes, "\n> "), false});
        if (!walk.blocks.empty()) {
            md += '\n';
            docx::join(walk.blocks, md);
            walk.blocks = {};
        }
        // The walk's room does not count the rule, the heading or the notes, so the finished
        // section is measured again before it is added.
        if (walk.room.cut || md.size() > cap - out.size()) {
            not_given = count - n + 1;
            continue;
        }
        if (out.empty()) {
            out = std::move(md);
        } else {
            out += md;
        }

        // Reached only for slides that were added, so a dropped slide leaves no pictures behind.
        // Targets are relative to the slide's own folder, and the first picture of a name is the
        // one loaded.
        for (auto& [name, target] : walk.pictures) {
            if (picture_names.insert(name).second)
                pictures.emplace_back(std::move(name), part(folder, target));
        }
    }
    if (not_given > 0) {
        if (!out.empty()) out += '\n';
        out += slides_not_given(not_given);
        out += '\n';
    }

    docx::Converted result;
    result.markdown = std::move(out);
    std::size_t budget = kPictureBudget;
    const std::size_t loaded = std::min(pictures.size(), kMaxPictures);
    for (std::size_t i = 0; i < loaded; ++i) {
        // The cap is never above the remaining budget, so the subtraction below cannot wrap. With
        // 60 of 64 MiB used, a picture may hold 4 MiB; a larger one is skipped at no cost to the
        // budget, and a smaller one after it can still load.
        auto data = pack->bytes(pictures[i].second, std::min(budget, kPictureCap));
        if (!data) continue;
        budget -= data->size();
        result.pictures.push_back(docx::Picture{std::move(pictures[i].first), std::move(*data)});
    }
    return result;
}

}  // namespace ostrel_content::pptx
