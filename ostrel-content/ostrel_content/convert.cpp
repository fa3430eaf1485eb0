/*
 * Routes a file's bytes to one converter by the kind of its name; `markdown` opens workbooks
 * itself and leaves the rest to `document`, whose empty result covers both an unsupported kind and
 * a failed conversion.
 */
#include "ostrel_content/convert.hpp"

#include <utility>

#include "ostrel_content/docx/docx.hpp"
#include "ostrel_content/kind.hpp"
#include "ostrel_content/pptx/pptx.hpp"
#include "ostrel_content/sheets/sheets.hpp"

namespace ostrel_content {

std::optional<docx::Converted> document(std::string_view name, std::vector<std::uint8_t> bytes,
                                        std::size_t max_markdown) {
    const Kind k = kind(name);
    // The branches exclude one another, so `bytes` is moved from once at most.
    if (k == Kind::Word) return docx::open(std::move(bytes), max_markdown);
    if (k == Kind::Slides) return pptx::open(std::move(bytes), max_markdown);
    return std::nullopt;
}

std::optional<std::string> markdown(std::string_view name, std::vector<std::uint8_t> bytes,
                                    std::size_t row_cap, std::size_t max_markdown) {
    if (kind(name) == Kind::Book) {
        auto book = sheets::open(std::move(bytes), row_cap);
        if (!book) return std::nullopt;
        // The cap given at opening is passed again here.
        return book->markdown(row_cap);
    }
    auto converted = document(name, std::move(bytes), max_markdown);
    if (!converted) return std::nullopt;
    return std::move(converted->markdown);
}

}  // namespace ostrel_content
