// Fuzz entry point for the Word converter at the level of its parts: the input is split at NUL bytes into
// the document, styles, numbering and relationship parts and a picture, zipped on the fly, and converted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ostrel_content/docx/docx.hpp"
#include "support/zip_parts.hpp"

namespace {

constexpr const char* kDocxParts[] = {"word/document.xml", "word/styles.xml", "word/numbering.xml",
                                      "word/_rels/document.xml.rels", "word/media/image1.png"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    if (auto doc = ostrel_content::docx::open(fuzz_support::zip_parts(in, kDocxParts))) {
        if (doc->pictures.size() > 1) std::abort();
        (void)doc->without_pictures();
    }
    return 0;
}
