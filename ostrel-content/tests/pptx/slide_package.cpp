/*
 * Builds an in-memory presentation package for tests out of ready slide XML. One pass over the
 * slides collects the parts, the relationship ids and the relationship items in step, so the
 * presentation part and its relationships name the same slides in the same order. Extra parts are
 * then merged over the generated ones by name, and the result is zipped.
 */
#include "slide_package.hpp"

namespace slides {

std::string presentation(const std::vector<std::string>& ids) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:presentation "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\">"
        "<p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rIdM\"/></p:sldMasterIdLst>"
        "<p:sldIdLst>";
    // Slide ids count up from 256, the lowest value the format allows, so the third slide gets
    // 258.
    for (std::size_t i = 0; i < ids.size(); ++i)
        out += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + ids[i] + "\"/>";
    return out + "</p:sldIdLst><p:sldSz cx=\"12192000\" cy=\"6858000\"/></p:presentation>";
}

std::vector<std::uint8_t> deck(const std::vector<Slide>& list, std::vector<support::Part> extra) {
    std::vector<support::Part> parts = {{"[Content_Types].xml", "<Types/>"}};
    std::vector<std::string> ids;
    std::vector<std::string> items = {rel("rIdM", "slideMasters/slideMaster1.xml", "slideMaster")};
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        ids.push_back("rId" + n);
        items.push_back(rel("rId" + n, "slides/slide" + n + ".xml", "slide"));
        const Slide& s = list[i];
        // The id and relationship are already recorded at this point, so the presentation still
        // names the slide; its own relationships and notes are skipped with it.
        if (!s.xml) continue;
        parts.push_back({"ppt/slides/slide" + n + ".xml", *s.xml});
        auto slide_rels = s.relationships;
        if (s.notes) {
            slide_rels.push_back(rel("rIdN", "../notesSlides/notesSlide" + n + ".xml", kNotesType));
            parts.push_back({"ppt/notesSlides/notesSlide" + n + ".xml", *s.notes});
        }
        if (!slide_rels.empty())
            parts.push_back({"ppt/slides/_rels/slide" + n + ".xml.rels", rels(slide_rels)});
    }
    parts.push_back({"ppt/presentation.xml", presentation(ids)});
    parts.push_back({"ppt/_rels/presentation.xml.rels", rels(items)});
    parts.push_back({"ppt/media/image1.png", "PNG1"});
    parts.push_back({"ppt/media/image2.emf", "EMF2"});
    // A replacement keeps the position of the part it overwrites. A new name is appended, where a
    // later extra part can find and replace it.
    for (auto& e : extra) {
        bool replaced = false;
        for (auto& part : parts) {
            if (part.name == e.name) {
                part = e;
                replaced = true;
            }
        }
        if (!replaced) parts.push_back(std::move(e));
    }
    // Runs after the merge, so an extra part with this data can also take out a generated one.
    std::erase_if(parts, [](const support::Part& part) { return part.data == "<drop/>"; });
    return support::make_zip(parts);
}

}  // namespace slides
