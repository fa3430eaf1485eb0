// Fuzz entry point for the PowerPoint converter at the level of its parts: the input is split at NUL bytes
// into the presentation and its relationships, two slides with their relationships, a notes page and a
// picture, zipped on the fly, and converted.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ostrel_content/pptx/pptx.hpp"

namespace {

std::vector<std::uint8_t> zipped(const std::vector<std::string_view>& parts) {
    static const char* const kNames[] = {"ppt/presentation.xml",
                                         "ppt/_rels/presentation.xml.rels",
                                         "ppt/slides/slide1.xml",
                                         "ppt/slides/_rels/slide1.xml.rels",
                                         "ppt/notesSlides/notesSlide1.xml",
                                         "ppt/slides/slide2.xml",
                                         "ppt/slides/_rels/slide2.xml.rels",
                                         "ppt/media/image1.png"};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!src) std::abort();
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, nullptr);
    if (!za) std::abort();
    for (std::size_t i = 0; i < parts.size() && i < std::size(kNames); ++i) {
        zip_source_t* s = zip_source_buffer(za, parts[i].data(), parts[i].size(), 0);
        const zip_int64_t index = zip_file_add(za, kNames[i], s, 0);
        if (index < 0) std::abort();
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) std::abort();
    std::vector<std::uint8_t> out;
    if (zip_source_open(src) == 0) {
        zip_source_seek(src, 0, SEEK_END);
        out.resize(static_cast<std::size_t>(zip_source_tell(src)));
        zip_source_seek(src, 0, SEEK_SET);
        if (zip_source_read(src, out.data(), out.size()) != static_cast<zip_int64_t>(out.size()))
            std::abort();
        zip_source_close(src);
    }
    zip_source_free(src);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t nul = in.find('\0', start);
        parts.push_back(
            in.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
        if (nul == std::string_view::npos) break;
        start = nul + 1;
    }
    if (auto doc = ostrel_content::pptx::open(zipped(parts))) {
        if (doc->pictures.size() > 1) std::abort();
        if (!doc->markdown.empty() && !doc->markdown.starts_with("## ")) std::abort();
        (void)doc->without_pictures();
    }
    return 0;
}
