// Fuzz entry point for the workbook readers at the level of their parts: the input is split at NUL bytes
// into the workbook, its relationships, the shared strings, the styles, one sheet and an OpenDocument
// content part, zipped on the fly and opened with and without a row cap. The book's promises are checked.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ostrel_content/sheets/sheets.hpp"
#include "support.hpp"
#include "support/zip_parts.hpp"

namespace {

constexpr const char* kSheetParts[] = {"xl/workbook.xml",          "xl/_rels/workbook.xml.rels",
                                       "xl/sharedStrings.xml",     "xl/styles.xml",
                                       "xl/worksheets/sheet1.xml", "content.xml"};

void check(const ostrel_content::sheets::Book& book, std::size_t cap) {
    using fuzz_support::require;
    for (const auto& sheet : book.sheets) {
        const auto& t = sheet.table;
        require(cap == 0 || t.rows.size() <= cap, "rows within the cap");
        require(cap != 0 || sheet.more_rows == 0, "no rows left out without a cap");
        std::size_t longest = 0;
        for (const auto& row : t.rows) {
            require(row.size() <= ostrel_content::sheets::kMaxCols, "rows of at most 500 cells");
            require(row.empty() || !row.back().empty(), "trailing empty cells removed");
            longest = row.size() > longest ? row.size() : longest;
        }
        require(longest == t.width, "width is the longest row");
        require(t.delimiter == ',', "comma delimiter");
    }
    (void)book.markdown(cap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const auto bytes = fuzz_support::zip_parts(in, kSheetParts);
    for (const std::size_t cap : {std::size_t{0}, std::size_t{3}}) {
        if (const auto book = ostrel_content::sheets::open(bytes, cap)) check(*book, cap);
    }
    return 0;
}
