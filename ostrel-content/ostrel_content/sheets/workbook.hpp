// The workbook-level parts of an Office Open XML workbook (xlsx, xlsm; transitional and strict): the
// sheet list in workbook order with each sheet's part, the date system, and the number format of every
// cell style.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/sheets/format.hpp"
#include "ostrel_content/sheets/stream.hpp"

namespace ostrel_content::sheets {

struct SheetRef {
    std::string name;
    std::string part;  // the worksheet's part; empty when the sheet has none (a chart sheet, a broken link)
};

struct Workbook {
    std::vector<SheetRef> sheets;
    bool base1904 = false;
    std::string strings_part;  // empty when the workbook has no shared strings
    std::string styles_part;
};

// The workbook the package's relationships point to ("xl/workbook.xml" when they name none); none when it
// is missing or not well-formed: then the package is no such workbook.
std::optional<Workbook> workbook(const pack::Pack& pack, Budget& budget);

// A relationship target as a part name: relative to the folder of `from` (a part name), or from the
// package root when it starts with "/"; "." and ".." steps resolved.
std::string resolve(std::string_view from, std::string_view target);

// How each cell style (by its index in "cellXfs") shows numbers; a style past the list shows plain numbers.
std::vector<Shown> cell_styles(std::string_view styles_xml);

}  // namespace ostrel_content::sheets
