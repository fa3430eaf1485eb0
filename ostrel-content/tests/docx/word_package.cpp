/*
 * Builds a Word package in memory for tests. The shared styles, numbering and relationships are
 * fixed XML strings, and package() puts them beside the document part, merges the caller's extra
 * parts over them and zips the result. Tests rely on the ids and names used here, so a changed
 * entry changes what they see.
 */
#include "word_package.hpp"

namespace word {

// The bold run default lies outside the styles. H12 has a name that gives no heading, and Outline7
// has only its outline level to go by.
std::string styles() {
    const auto s = [](const std::string& id, const std::string& inner) {
        return "<w:style w:type=\"paragraph\" w:styleId=\"" + id + "\">" + inner + "<w:qFormat/></w:style>";
    };
    const auto name = [](const std::string& n) { return "<w:name w:val=\"" + n + "\"/>"; };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles>"
           "<w:docDefaults><w:rPrDefault><w:rPr><w:b/></w:rPr></w:rPrDefault></w:docDefaults>" +
           s("Plain", name("Normal")) +
           s("Heading1", name("heading 1") + "<w:pPr><w:outlineLvl w:val=\"0\"/></w:pPr>") +
           s("Heading2", name("Heading 2") + "<w:basedOn w:val=\"Heading1\"/>") +
           s("H12", name("heading 12")) +
           s("Outline7", name("Fancy") + "<w:pPr><w:outlineLvl w:val=\"7\"/></w:pPr>") +
           s("Title", name("Title")) + s("Subtitle", name("SUBTITLE")) + s("Quote", name("Quote")) +
           s("IntenseQuote", name("Intense Quote")) + "</w:styles>";
}

// Id 1 has bullets at levels 0 to 2. Id 2 has decimal and lowerLetter levels, plus an override
// whose bullet level sits inside the num element and not in an abstractNum. Id 3 names abstract id
// 9, which is not defined.
std::string numbering() {
    const auto lvl = [](int i, const std::string& fmt) {
        return "<w:lvl w:ilvl=\"" + std::to_string(i) + "\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + fmt +
               "\"/><w:lvlText w:val=\"x\"/></w:lvl>";
    };
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering>"
           "<w:abstractNum w:abstractNumId=\"0\">" +
           lvl(0, "bullet") + lvl(1, "bullet") + lvl(2, "bullet") +
           "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\">" + lvl(0, "decimal") +
           lvl(1, "lowerLetter") +
           "</w:abstractNum>"
           "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
           "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/><w:lvlOverride w:ilvl=\"0\"><w:lvl "
           "w:ilvl=\"0\">"
           "<w:numFmt w:val=\"bullet\"/></w:lvl></w:lvlOverride></w:num>"
           "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"9\"/></w:num></w:numbering>";
}

// The first target holds a blank and a closing parenthesis, characters that matter in a Markdown
// link. rId5 starts at the package root, the other part targets are relative to the word folder,
// and rId6 is empty. The parts for rId7 and rId9 are not among the shared ones, so a test that
// needs big.png passes it as an extra part.
std::string relationships() {
    return rels({rel("rId1", "https://example.com/a b)c", true), rel("rId2", "https://example.com", true),
                 rel("rId3", "media/image1.png"), rel("rId4", "media/image2.emf"),
                 rel("rId5", "/word/media/abs.jpeg"), rel("rId6", "", true), rel("rId7", "media/missing.png"),
                 rel("rId8", "styles.xml"), rel("rId9", "media/big.png")});
}

std::vector<std::uint8_t> package(const std::string& body, std::vector<support::Part> extra) {
    std::vector<support::Part> parts = {
        {"[Content_Types].xml", "<Types/>"},
        {"word/document.xml", document(body)},
        {"word/styles.xml", styles()},
        {"word/numbering.xml", numbering()},
        {"word/_rels/document.xml.rels", relationships()},
        {"word/media/image1.png", "PNG1"},
        {"word/media/image2.emf", "EMF2"},
        {"word/media/abs.jpeg", "JPEG"},
    };
    // An extra part that was appended can itself be replaced by a later one of the same name,
    // because it is then already in the list.
    for (auto& e : extra) {
        bool replaced = false;
        for (auto& p : parts) {
            if (p.name == e.name) {
                p = std::move(e);
                replaced = true;
            }
        }
        if (!replaced) parts.push_back(std::move(e));
    }
    // This runs after the merge, so an extra part whose whole data is the drop marker removes the
    // shared part of that name.
    std::erase_if(parts, [](const support::Part& p) { return p.data == "<drop/>"; });
    return support::make_zip(parts);
}

}  // namespace word
