// Fuzz entry point for the two converters chosen by kind: the first byte picks a file name of some kind, the
// rest is the file, given as it is and also split at NUL bytes into the main parts of a Word document, a
// presentation and a workbook, zipped on the fly. Each kind reaches its converter only, and the Markdown of
// a document is the document's own.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ostrel_content/convert.hpp"
#include "ostrel_content/kind.hpp"
#include "support.hpp"
#include "support/zip_parts.hpp"

namespace {

constexpr const char* kFileNames[] = {"a.docx", "b.PPTX", "c.xlsx", "d.ods",   "e.xls", "f.csv", "g.json",
                                      "h.pdf",  "i.md",   "j.png",  "k.docx/", ".docx", "docx",  "l.zip"};
constexpr const char* kPartNames[] = {
    "word/document.xml",        "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
    "ppt/slides/slide1.xml",    "xl/workbook.xml",      "xl/_rels/workbook.xml.rels",
    "xl/worksheets/sheet1.xml", "content.xml"};

void check(std::string_view name, const std::vector<std::uint8_t>& bytes) {
    using fuzz_support::require;
    using ostrel_content::Kind;
    const Kind k = ostrel_content::kind(name);
    const auto doc = ostrel_content::document(name, bytes);
    const auto md = ostrel_content::markdown(name, bytes, 3);
    if (k != Kind::Word && k != Kind::Slides) require(!doc, "a document only of a Word file or presentation");
    if (k != Kind::Word && k != Kind::Slides && k != Kind::Book)
        require(!md, "Markdown only of converted kinds");
    if (k != Kind::Book) {
        require(doc.has_value() == md.has_value(), "Markdown exactly when there is a document");
        require(!doc || doc->markdown == *md, "the Markdown is the document's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string_view name = kFileNames[data[0] % std::size(kFileNames)];
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    check(name, std::vector<std::uint8_t>(in.begin(), in.end()));
    check(name, fuzz_support::zip_parts(in, kPartNames));
    return 0;
}
