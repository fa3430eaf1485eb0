/*
 * Generates a large Word document as XML text and packs it into a zip held in memory. sample_docx
 * builds the document and its relationships side by side, and docx_package adds the fixed parts
 * and the picture bytes, then hands the list to zip_package. Fixed seeds drive the words and the
 * picture bytes. Picture numbers tie the pieces together: the id in the drawing, the relationship
 * and the media file name must agree.
 */
#include "support/docx_sample.hpp"

#include <zip.h>

#include <random>

namespace support {
namespace docx_sample {

// sample_sentence draws from this list modulo its length, so adding, removing or reordering words
// changes the generated text.
const char* const kWords[] = {"garden", "river",   "quiet",  "morning", "notes",   "vault",
                              "letter", "window",  "north",  "paper",   "between", "careful",
                              "simple", "another", "travel", "market",  "the",     "of",
                              "and",    "a",       "to",     "in",      "is",      "that"};

// `extra` lands inside w:rPr, so it must be run properties such as <w:b/>, or empty. The text ends
// in a space, kept by xml:space="preserve", so that the words of neighbouring runs do not join.
std::string run(std::mt19937& rng, const char* extra) {
    return std::string("<w:r w:rsidRPr=\"00C31F2A\"><w:rPr>") + extra +
           "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Calibri\"/><w:sz w:val=\"22\"/>"
           "<w:szCs w:val=\"22\"/><w:lang w:val=\"en-GB\"/></w:rPr><w:t xml:space=\"preserve\">" +
           sample_sentence(rng, 12) + " </w:t></w:r>";
}

// Leaves w:p open: the caller appends the content and then "</w:p>". `props` goes first in w:pPr
// because the schema wants the style and numbering ahead of spacing and alignment.
std::string para_open(const std::string& props) {
    return "<w:p w14:paraId=\"1A2B3C4D\" w14:textId=\"77777777\" w:rsidR=\"00A12B3C\" "
           "w:rsidRDefault=\"00A12B3C\" "
           "w:rsidP=\"00B45D6E\"><w:pPr>" +
           props +
           "<w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/><w:jc w:val=\"both\"/><w:rPr>"
           "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/><w:lang w:val=\"en-GB\"/></w:rPr></w:pPr>";
}

// A run holding an inline drawing. It finds its image through the relationship "rIdP" + n, so the
// caller must add that entry to the relationships: picture(3) needs rIdP3.
std::string picture(int n) {
    const std::string id = std::to_string(n);
    return "<w:r><w:rPr><w:noProof/></w:rPr><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" "
           "distR=\"0\">"
           "<wp:extent cx=\"5731510\" cy=\"3223895\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"2540\" b=\"0\"/>"
           "<wp:docPr id=\"" +
           id + "\" name=\"Picture " + id + "\" descr=\"Figure " + id +
           "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
           "<a:graphic><a:graphicData "
           "uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><pic:pic>"
           "<pic:nvPicPr><pic:cNvPr id=\"0\" name=\"image" +
           id + ".png\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdP" + id +
           "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
           "<a:ext cx=\"5731510\" cy=\"3223895\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom>"
           "</pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>";
}

}  // namespace docx_sample

DocxSample sample_docx() {
    using namespace docx_sample;
    std::mt19937 rng(7);
    DocxSample d;
    std::string& x = d.document;
    // 9 << 20 is 9,437,184 bytes, above the document's roughly 8 MB, which spares the appends
    // repeated regrowth and copying.
    x.reserve(9 << 20);
    x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
        "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
        "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\"><w:body>";
    d.rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rIdL\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "hyperlink\" Target=\"https://example.com/some page\" TargetMode=\"External\"/>";
    int pictures = 0;
    for (int page = 0; page < kDocxPages; ++page) {
        x += para_open("<w:pStyle w:val=\"Heading1\"/>") + run(rng, "") + "</w:p>";
        for (int i = 0; i < 22; ++i) {
            // List items fall at i = 5, 11 and 17, three on a page.
            const bool item = i % 6 == 5;
            x += para_open(item ? "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>" : "");
            // Five runs of 12 words, 60 in all, with formatting and proofing marks between them,
            // so a reader has to join a paragraph's text from several pieces.
            x += run(rng, "") + run(rng, "<w:b/>") + "<w:proofErr w:type=\"spellStart\"/>" + run(rng, "") +
                 "<w:proofErr w:type=\"spellEnd\"/>" + run(rng, "<w:i/>");
            // The fourth body paragraph of a page gets a sixth run inside a link; the links all
            // share the one relationship rIdL.
            if (i == 3) x += "<w:hyperlink r:id=\"rIdL\" w:history=\"1\">" + run(rng, "") + "</w:hyperlink>";
            x += run(rng, "") + "</w:p>";
        }
        if (page % 4 == 0) {
            x += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" "
                 "w:type=\"auto\"/></w:tblPr>";
            for (int r = 0; r < 4; ++r) {
                x += "<w:tr>";
                for (int c = 0; c < 3; ++c) {
                    // A table cell must hold at least one paragraph, hence the full paragraph
                    // around a single run.
                    x += "<w:tc><w:tcPr><w:tcW w:w=\"3005\" w:type=\"dxa\"/></w:tcPr>" + para_open("") +
                         run(rng, "") + "</w:p></w:tc>";
                }
                x += "</w:tr>";
            }
            x += "</w:tbl>";
        }
        // Pages 1, 5, 9 up to 197 take a picture, which makes exactly 50 with 200 pages. When
        // changing either constant, keep at least four pages to a picture, or docx_package will
        // add media that no drawing uses.
        if (pictures < kDocxPictures && page % 4 == 1) {
            // Counted up before use, so the numbers run from 1 to 50, as do the file names in
            // docx_package.
            ++pictures;
            x += para_open("") + picture(pictures) + "</w:p>";
            d.rels += "<Relationship Id=\"rIdP" + std::to_string(pictures) +
                      "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                      "Target=\"media/image" +
                      std::to_string(pictures) + ".png\"/>";
        }
    }
    // The section properties must be the last child of w:body.
    x += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
    d.rels += "</Relationships>";
    return d;
}

std::vector<std::uint8_t> docx_package(const DocxSample& d, bool with_media) {
    using namespace docx_sample;
    static const std::string styles =
        "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading "
        "1\"/></w:style></w:styles>";
    // numId 1 here is the one the list items name; it leads to abstract numbering 0, a decimal
    // list.
    static const std::string numbering =
        "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
        "</w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num></w:numbering>";
    // The overrides name parts by their path in the package, so renaming an entry of `parts` means
    // changing it here too.
    static const std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
        "Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Default Extension=\"png\" ContentType=\"image/png\"/><Override "
        "PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "<Override PartName=\"/word/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/"
        "><Override "
        "PartName=\"/word/numbering.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/></"
        "Types>";
    static const std::string root_rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";
    std::mt19937 rng(11);
    std::vector<std::string> media;
    if (with_media) {
        for (int i = 0; i < kDocxPictures; ++i) {
            std::string bytes(kDocxPictureBytes, '\0');
            // Keeps the low byte of a draw. The result is noise under a .png name, not a decodable
            // image; it gives the package its bulk, 50 times 409,600 bytes.
            for (char& c : bytes) c = static_cast<char>(rng());
            media.push_back(std::move(bytes));
        }
    }
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", types},    {"_rels/.rels", root_rels},
        {"word/document.xml", d.document}, {"word/styles.xml", styles},
        {"word/numbering.xml", numbering}, {"word/_rels/document.xml.rels", d.rels}};
    for (std::size_t i = 0; i < media.size(); ++i) {
        // i + 1 matches the image numbers that sample_docx wrote into the relationships, which
        // start at 1.
        parts.emplace_back("word/media/image" + std::to_string(i + 1) + ".png", std::move(media[i]));
    }
    return zip_package(parts);
}

std::vector<std::uint8_t> zip_package(const std::vector<std::pair<std::string, std::string>>& parts) {
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, nullptr);
    // zip_close gives up the archive's hold on the source; this extra reference keeps the buffer
    // alive for reading afterwards, and zip_source_free below releases it.
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, nullptr);
    for (const auto& [name, data] : parts) {
        // The final 0 tells libzip not to take ownership of the bytes. They are read during
        // zip_close, so `parts` must stay alive and unchanged until then.
        const zip_int64_t i =
            zip_file_add(za, name.c_str(), zip_source_buffer(za, data.data(), data.size(), 0), 0);
        const bool stored = name.ends_with(".png");
        zip_set_file_compression(za, static_cast<zip_uint64_t>(i), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // Compression and writing happen here, so the buffer holds the finished archive only after
    // this call.
    zip_close(za);
    zip_source_open(src);
    // The position at the end gives the size for `out`; the source must then go back to the start
    // before the read.
    zip_source_seek(src, 0, SEEK_END);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(zip_source_tell(src)));
    zip_source_seek(src, 0, SEEK_SET);
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

// Makes one draw per word, so changing `words` at one call shifts the text that later calls take
// from the same generator. Zero or fewer words give an empty string and draw nothing.
std::string sample_sentence(std::mt19937& rng, int words) {
    using docx_sample::kWords;
    std::string s;
    for (int i = 0; i < words; ++i) {
        if (i > 0) s += ' ';
        s += kWords[rng() % std::size(kWords)];
    }
    return s;
}

}  // namespace support
