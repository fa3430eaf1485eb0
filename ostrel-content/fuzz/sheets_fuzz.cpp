// Fuzz entry point for the workbook readers at the level of their parts: the input is split at NUL bytes
// into the workbook, its relationships, the shared strings, the styles, one sheet and an OpenDocument
// content part, zipped on the fly and opened with and without a row cap. The book's promises are checked.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ostrel_content/sheets/sheets.hpp"
#include "support/book_checks.hpp"
#include "support/zip_parts.hpp"

namespace {

constexpr const char* kSheetParts[] = {"xl/workbook.xml",          "xl/_rels/workbook.xml.rels",
                                       "xl/sharedStrings.xml",     "xl/styles.xml",
                                       "xl/worksheets/sheet1.xml", "content.xml"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto bytes = fuzz_support::zip_parts(in, kSheetParts);
    for (const std::size_t cap : {std::size_t{0}, std::size_t{3}}) {
        if (const auto book = ostrel_content::sheets::open(bytes, cap)) fuzz_support::check_book(*book, cap);
    }
    return 0;
}
