// Fuzz entry point for packages as raw bytes: opening, capped part reads and the Word converter must never
// crash, read past a cap or hold more than the caps allow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ostrel_content/docx/docx.hpp"
#include "ostrel_content/pack/pack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (auto pack = ostrel_content::pack::Pack::open(bytes)) {
        for (const char* name :
             {"word/document.xml", "word/_rels/document.xml.rels", "[Content_Types].xml"}) {
            for (const std::size_t cap : {std::size_t{0}, std::size_t{100}, std::size_t{1} << 20}) {
                const auto b = pack->bytes(name, cap);
                if (b && b->size() > cap) std::abort();
                const auto t = pack->text(name, cap);
                if (t && t->size() > cap) std::abort();
            }
        }
    }
    if (auto doc = ostrel_content::docx::open(std::move(bytes))) {
        if (doc->pictures.size() > ostrel_content::docx::kMaxPictures) std::abort();
        (void)doc->without_pictures();
    }
    return 0;
}
