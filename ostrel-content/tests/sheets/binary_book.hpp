// Binary workbooks for tests and benchmarks, written from one description of cells: the legacy format
// (BIFF8 or BIFF5 records in a compound file) and the binary format's parts (BIFF12 records, to be zipped
// by the caller). The cell styles are those of the xlsx test packages: 0 General, 1 built-in date (14),
// 2 built-in duration (46), 3 "yyyy-mm-dd hh:mm", 4 "[h]:mm", 5 `0.0" days"`, 6 built-in time (21).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace binary_book {

enum class Kind : std::uint8_t { Number, Text, Bool, Error, FormulaNumber, FormulaText };

struct Cell {
    std::uint32_t row = 0;  // 0-based
    std::uint32_t col = 0;
    Kind kind = Kind::Number;
    double number = 0;  // Number, FormulaNumber; Bool: 0 or 1
    std::string text;   // Text, FormulaText; Error: its code ("#DIV/0!")
    std::uint16_t style = 0;
};

struct Sheet {
    std::string name;
    std::vector<Cell> cells;  // in row order
};

struct Book {
    std::vector<Sheet> sheets;
    bool date1904 = false;
};

// The texts of the Text cells in order of first use: the shared strings every writer uses.
std::vector<std::string> shared_strings(const Book& book);

// One BIFF record: type, 16-bit length, data.
std::string record(std::uint16_t type, std::string_view data);

struct XlsOptions {
    bool biff5 = false;              // texts are then bytes in `code_page`, written as they are
    std::uint16_t code_page = 1252;  // BIFF5 only; BIFF8 states 1200
    std::string before_sheets;       // records put into the globals before the sheet list
    bool no_sst = false;             // leave the shared strings out (a caller's own go in `before_sheets`)
    std::string in_first_sheet;      // records put after the first sheet's cells, before its EOF
};

// The workbook stream: the globals, then each sheet from its BOF to its EOF.
std::string xls_stream(const Book& book, const XlsOptions& options = {});

struct Stream {
    std::string name;
    std::string data;
};

struct CfbOptions {
    bool difat_only = false;  // list the allocation table's sectors in a DIFAT sector, none in the header
};

// A compound file (512-byte sectors) of streams under the root; streams under 4096 bytes go to the mini
// stream. The sectors are, in order: allocation table, DIFAT (when asked), directory, mini table, mini
// stream, then each large stream; so the table's first sector is sector 0, at byte 512.
std::string compound_file(const std::vector<Stream>& streams, const CfbOptions& options = {});

// A legacy workbook: "Workbook" (BIFF8) or "Book" (BIFF5) in a compound file.
std::vector<std::uint8_t> xls(const Book& book, const XlsOptions& options = {});

// One BIFF12 record: the type and the size in 7-bit groups, then the data.
std::string record12(std::uint32_t type, std::string_view data);

// A BIFF12 wide string: a 32-bit count of UTF-16 units, then the units.
std::string wide(std::string_view utf8);

// The parts of a binary workbook by name: relationships, workbook.bin, styles.bin, sharedStrings.bin and
// one xl/worksheets/sheetN.bin per sheet.
std::vector<std::pair<std::string, std::string>> xlsb_parts(const Book& book);

}  // namespace binary_book
