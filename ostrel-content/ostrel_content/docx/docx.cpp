/*
 * Turns the bytes of a Word package into Markdown text and its pictures. The main document part is
 * read first and the three helper parts after it, through one reader that holds the XML budget
 * they share. The document's events then feed a walk that collects blocks and picture records, and
 * picture bytes are fetched last, under limits of their own.
 */
#include "ostrel_content/docx/docx.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_content/docx/rels.hpp"
#include "ostrel_content/docx/styles.hpp"
#include "ostrel_content/docx/walk.hpp"
#include "ostrel_content/pack/budget.hpp"
#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::docx {

std::optional<Converted> open(std::vector<std::uint8_t> bytes, std::size_t max_markdown) {
    // The size has to be read before the next line moves the bytes away.
    const std::size_t xml_budget = pack::xml_budget(bytes.size());
    auto pack = pack::Pack::open(std::move(bytes));
    if (!pack) return std::nullopt;
    pack::XmlReads reads(*pack, xml_budget);
    const auto document = reads.text("word/document.xml", kPartCap);
    if (!document) return std::nullopt;
    const auto styles_part = reads.text("word/styles.xml", kPartCap);
    const auto numbering_part = reads.text("word/numbering.xml", kPartCap);
    const auto rels_part = reads.text("word/_rels/document.xml.rels", kPartCap);
    Walk walk(styles_part ? styles(*styles_part) : Styles{},
              numbering_part ? numbering(*numbering_part) : Numbering{},
              rels_part ? rels(relationships(*rels_part)) : std::unordered_map<std::string, std::string>{});
    walk.room.left = max_markdown == 0 ? xml_budget : std::min(max_markdown, xml_budget);

    xml::Reader reader(*document);
    // A cut ends the loop before another event is asked for, so malformed XML beyond it does not
    // make the conversion fail.
    while (!walk.room.cut) {
        const auto ev = reader.next();
        if (!ev) return std::nullopt;
        if (ev->type == xml::Event::Eof) break;
        walk.feed(*ev);
    }

    Converted out;
    std::size_t budget = kPictureBudget;
    const std::size_t count = std::min(walk.picture_records.size(), kMaxPictures);
    for (std::size_t i = 0; i < count; ++i) {
        auto& [name, target] = walk.picture_records[i];
        // A target is relative to "word/" unless it starts with a slash: "media/a.png" gives
        // "word/media/a.png", and "/media/a.png" gives "media/a.png".
        const std::string part = target.starts_with('/') ? target.substr(1) : "word/" + target;
        auto data = pack->bytes(part, std::min(budget, kPictureCap));
        if (!data) continue;
        budget -= data->size();
        out.pictures.push_back(Picture{std::move(name), std::move(*data)});
    }
    out.markdown = join(walk.blocks);
    if (walk.room.cut) {
        if (!out.markdown.empty()) out.markdown += '\n';
        out.markdown += kRestNotGiven;
        out.markdown += '\n';
    }
    return out;
}

}  // namespace ostrel_content::docx
