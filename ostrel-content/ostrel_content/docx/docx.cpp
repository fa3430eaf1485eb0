#include "ostrel_content/docx/docx.hpp"

#include <algorithm>
#include <utility>

#include "ostrel_content/docx/rels.hpp"
#include "ostrel_content/docx/styles.hpp"
#include "ostrel_content/docx/walk.hpp"
#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::docx {

std::optional<Converted> open(std::vector<std::uint8_t> bytes) {
    auto pack = pack::Pack::open(std::move(bytes));
    if (!pack) return std::nullopt;
    const auto document = pack->text("word/document.xml", kPartCap);
    if (!document) return std::nullopt;
    const auto styles_part = pack->text("word/styles.xml", kPartCap);
    const auto numbering_part = pack->text("word/numbering.xml", kPartCap);
    const auto rels_part = pack->text("word/_rels/document.xml.rels", kPartCap);
    Walk walk(styles_part ? styles(*styles_part) : Styles{},
              numbering_part ? numbering(*numbering_part) : Numbering{},
              rels_part ? rels(relationships(*rels_part)) : std::unordered_map<std::string, std::string>{});

    xml::Reader reader(*document);
    for (;;) {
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
        const std::string part = target.starts_with('/') ? target.substr(1) : "word/" + target;
        auto data = pack->bytes(part, std::min(budget, kPictureCap));
        if (!data) continue;
        budget -= data->size();
        out.pictures.push_back(Picture{std::move(name), std::move(*data)});
    }
    out.markdown = join(walk.blocks);
    return out;
}

}  // namespace ostrel_content::docx
