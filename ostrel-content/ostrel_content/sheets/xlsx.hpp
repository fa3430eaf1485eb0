// Office Open XML workbooks (xlsx, xlsm; transitional or strict, any namespace prefixes): the sheets in
// workbook order, each part streamed through the sparse grid so only the window's cells become texts.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/sheets/book.hpp"
#include "ostrel_content/sheets/format.hpp"
#include "ostrel_content/sheets/stream.hpp"
#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::sheets {

// What a worksheet's cells need of the workbook.
struct SheetContext {
    const std::vector<std::string>* strings = nullptr;  // null when the shared strings could not be read
    const std::vector<Shown>* styles = nullptr;
    bool base1904 = false;
};

// One worksheet part's cells. None when its XML is not well-formed, its source fails (damage, budget), a
// cell reference lies outside the sheet's 1,048,576 × 16,384 cells, a text is not UTF-8, the kept texts
// pass `kMaxHeld`, or a cell refers to shared strings that could not be read. A shared-string index past the
// table gives an empty text.
std::optional<Sheet> worksheet(xml::Reader& reader, const SheetContext& context, std::string name,
                               std::size_t row_cap);

// None when the package holds no such workbook, or when it lists sheets and none of them can be read.
std::optional<Book> open_xlsx(const pack::Pack& pack, std::size_t row_cap, Budget& budget);

}  // namespace ostrel_content::sheets
