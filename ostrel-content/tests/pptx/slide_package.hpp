// Presentations for tests, written in a few lines: shapes, paragraphs, runs, tables and pictures as
// PowerPoint writes them, and the package around a list of slides with their relationships and notes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/package.hpp"

namespace slides {

inline std::string r(const std::string& text, const std::string& props = "") {
    return "<a:r><a:rPr lang=\"en-US\" dirty=\"0\"" + props + "/><a:t>" + text + "</a:t></a:r>";
}
inline std::string p(const std::string& inner, int level = 0) {
    return "<a:p>" + (level ? "<a:pPr lvl=\"" + std::to_string(level) + "\"/>" : std::string()) + inner +
           "<a:endParaRPr lang=\"en-US\"/></a:p>";
}
// A shape; `placeholder` is the p:ph element's type attribute ("" for a p:ph without one), none for a text
// box.
inline std::string sp(const std::string& paragraphs, std::optional<std::string> placeholder = std::nullopt) {
    std::string ph;
    if (placeholder)
        ph = placeholder->empty() ? "<p:ph idx=\"1\"/>" : "<p:ph type=\"" + *placeholder + "\"/>";
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Shape\"/><p:cNvSpPr/><p:nvPr>" + ph +
           "</p:nvPr></p:nvSpPr><p:spPr/><p:txBody><a:bodyPr/><a:lstStyle/>" + paragraphs +
           "</p:txBody></p:sp>";
}
inline std::string tbl(const std::vector<std::vector<std::string>>& rows) {
    std::string out = "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tblGrid/>";
    for (const auto& row : rows) {
        out += "<a:tr h=\"1\">";
        for (const auto& cell : row)
            out += "<a:tc><a:txBody><a:bodyPr/>" + cell + "</a:txBody><a:tcPr/></a:tc>";
        out += "</a:tr>";
    }
    return out + "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
}
inline std::string pic(const std::string& rid, const std::optional<std::string>& descr = std::nullopt) {
    return "<p:pic><p:nvPicPr><p:cNvPr id=\"4\" name=\"Picture 3\"" +
           (descr ? " descr=\"" + *descr + "\"" : std::string()) +
           "/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"" + rid +
           "\"/><a:stretch/></p:blipFill><p:spPr/></p:pic>";
}

inline std::string slide(const std::string& tree) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:sld "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>"
           "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>" +
           tree + "</p:spTree></p:cSld></p:sld>";
}
inline std::string notes(const std::string& tree) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:notes "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"><p:cSld><p:spTree>" +
           tree + "</p:spTree></p:cSld></p:notes>";
}

inline const std::string kNotesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";

inline std::string rel(const std::string& id, const std::string& target, const std::string& type = "image",
                       bool external = false) {
    const std::string uri =
        type.find('/') != std::string::npos
            ? type
            : "http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type;
    return "<Relationship Id=\"" + id + "\" Type=\"" + uri + "\" Target=\"" + target + "\"" +
           (external ? " TargetMode=\"External\"" : "") + "/>";
}
inline std::string rels(const std::vector<std::string>& items) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& i : items) out += i;
    return out + "</Relationships>";
}

// One slide of a deck: the slide part as stored at ppt/slides/slideN.xml (none: the presentation names a
// part that is missing), its relationship items, and a notes page stored at ppt/notesSlides/notesSlideN.xml
// and related to the slide.
struct Slide {
    std::optional<std::string> xml;
    std::vector<std::string> relationships = {};
    std::optional<std::string> notes = std::nullopt;
};

// The presentation part naming the given relationship ids as its slides, in order.
std::string presentation(const std::vector<std::string>& ids);

// A package with the slides in order, media "ppt/media/image1.png" and "ppt/media/image2.emf", and `extra`
// parts (later ones replace earlier ones of the same name; data "<drop/>" removes the part).
std::vector<std::uint8_t> deck(const std::vector<Slide>& list, std::vector<support::Part> extra = {});

}  // namespace slides
