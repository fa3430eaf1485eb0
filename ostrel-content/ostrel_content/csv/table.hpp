// CSV and TSV text as a table of cell texts: the delimiter found from the first lines, quoted fields that
// may hold delimiters and line ends, and rows as ragged as the file has them. Any text parses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel_content::csv {

// A table of cell texts; a workbook sheet is one too.
struct Table {
    std::vector<std::vector<std::string>> rows;  // in file order, each as long as its record
    std::size_t width = 0;                       // the cells of the longest row; 0 without rows
    char delimiter = ',';                        // the delimiter the text was split on

    friend bool operator==(const Table&, const Table&) = default;
};

// The delimiter of a text: whichever of comma, semicolon, TAB and vertical bar stands outside quotes most
// steadily over the first 10 lines that hold any of them (the smallest count per line first, then the
// total; the earlier candidate on a tie); the comma when none does.
char delimiter(std::string_view text);

// The records of a text. `delim` (an ASCII character) is found by `delimiter` when not given. Rows end at
// LF, CR or CR LF outside quotes; a quote opens only at the start of a field; an unterminated quote takes
// the rest of the text; rows of one empty field (blank lines) are left out.
Table parse(std::string_view text, std::optional<char> delim = std::nullopt);

}  // namespace ostrel_content::csv
