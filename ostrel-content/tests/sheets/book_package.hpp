// Workbooks for tests, written in a few lines: xlsx packages around inline sheet data (shared strings and
// a fixed set of cell styles included) and ods packages around inline tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/package.hpp"

namespace book {

// One cell: `<c r="ref" t="type" s="style"><v>value</v></c>`; type and style left out when empty.
std::string c(const std::string& ref, const std::string& value, const std::string& type = "",
              const std::string& style = "");
// `<row r="n">cells</row>`.
std::string row(int n, const std::string& cells);

struct Sheet {
    std::string name;
    std::string data;  // the inside of "sheetData"
};

// Cell styles of the package: 0 General, 1 built-in date (14), 2 built-in duration (46), 3 "yyyy-mm-dd
// hh:mm", 4 "[h]:mm", 5 `0.0 "days"` (a number), 6 built-in time (21). The workbook's parts: xl/workbook.xml,
// its relationships, xl/worksheets/sheetN.xml, xl/sharedStrings.xml and xl/styles.xml; `extra` parts are
// added, replacing ones of the same name.
std::vector<std::uint8_t> xlsx(const std::vector<Sheet>& sheets, const std::vector<std::string>& strings = {},
                               bool date1904 = false, const std::vector<support::Part>& extra = {});

// A worksheet part around sheet data.
std::string worksheet(const std::string& data);

// An ods cell: `<table:table-cell attrs>inner</table:table-cell>`, or an empty element without inner.
std::string tc(const std::string& attrs, const std::string& inner = "");
std::string tr(const std::string& cells, const std::string& attrs = "");
std::string table(const std::string& name, const std::string& rows);
// content.xml around the tables of a spreadsheet.
std::string content(const std::string& tables);
// An ods package: mimetype and content.xml.
std::vector<std::uint8_t> ods(const std::string& tables);

}  // namespace book
