// Fuzz entry point for the PowerPoint converter at the level of its parts: the input is split at NUL bytes
// into the presentation and its relationships, two slides with their relationships, a notes page and a
// picture, zipped on the fly, and converted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ostrel_content/pptx/pptx.hpp"
#include "support/zip_parts.hpp"

namespace {

constexpr const char* kPptxParts[] = {"ppt/presentation.xml",
                                      "ppt/_rels/presentation.xml.rels",
                                      "ppt/slides/slide1.xml",
                                      "ppt/slides/_rels/slide1.xml.rels",
                                      "ppt/notesSlides/notesSlide1.xml",
                                      "ppt/slides/slide2.xml",
                                      "ppt/slides/_rels/slide2.xml.rels",
                                      "ppt/media/image1.png"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    if (auto doc = ostrel_content::pptx::open(fuzz_support::zip_parts(in, kPptxParts))) {
        if (doc->pictures.size() > 1) std::abort();
        if (!doc->markdown.empty() && !doc->markdown.starts_with("## ")) std::abort();
        (void)doc->without_pictures();
    }
    return 0;
}
