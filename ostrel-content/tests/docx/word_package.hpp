// Word documents for tests, written in a few lines: paragraph, run, table and picture markup as Word writes
// it, and the package around a body with shared styles, numbering and relationships.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/package.hpp"

namespace word {

inline std::string p(const std::string& inner, const std::string& props = "") {
    return "<w:p>" + (props.empty() ? "" : "<w:pPr>" + props + "</w:pPr>") + inner + "</w:p>";
}
inline std::string r(const std::string& text, const std::string& props = "") {
    return "<w:r>" + (props.empty() ? "" : "<w:rPr>" + props + "</w:rPr>") + "<w:t xml:space=\"preserve\">" +
           text + "</w:t></w:r>";
}
inline std::string style(const std::string& id) {
    return "<w:pStyle w:val=\"" + id + "\"/>";
}
inline std::string num(const std::string& id, int level) {
    return "<w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + id +
           "\"/></w:numPr>";
}
inline std::string pic(const std::string& rid, const std::string& descr = "") {
    return "<w:r><w:drawing><wp:inline><wp:docPr id=\"1\" name=\"Picture 1\"" +
           (descr.empty() ? "" : " descr=\"" + descr + "\"") +
           "/><a:graphic><a:graphicData><pic:pic><pic:blipFill><a:blip r:embed=\"" + rid +
           "\"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}
inline std::string tc(const std::string& inner) {
    return "<w:tc><w:tcPr/>" + inner + "</w:tc>";
}
inline std::string tr(const std::vector<std::string>& cells) {
    std::string out = "<w:tr>";
    for (const auto& c : cells) out += tc(c);
    return out + "</w:tr>";
}
inline std::string tbl(const std::vector<std::string>& rows) {
    std::string out = "<w:tbl><w:tblPr/>";
    for (const auto& row : rows) out += row;
    return out + "</w:tbl>";
}

inline std::string document(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>" +
           body + "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
}

inline std::string rels(const std::vector<std::string>& items) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& i : items) out += i;
    return out + "</Relationships>";
}
inline std::string rel(const std::string& id, const std::string& target, bool external = false) {
    return "<Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/x\" Target=\"" +
           target + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
}

// Styles: Heading1, Heading2 ("Heading 2"), H12 ("heading 12"), Outline7 (outline level 7 only), Title,
// Subtitle, Quote, IntenseQuote, Plain ("Normal").
std::string styles();
// Numbering: id 1 bullets at every level, id 2 decimal, id 3 points at no abstract numbering.
std::string numbering();
// Relationships rId1 to rId9: see the definition.
std::string relationships();

// A package with the document part for `body` and the shared parts above plus `extra` parts (later ones
// replace shared ones of the same name).
std::vector<std::uint8_t> package(const std::string& body, std::vector<support::Part> extra = {});

}  // namespace word
