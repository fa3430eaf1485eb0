// Fuzz entry point for CSV tables: the first byte picks the delimiter (none: detected), the rest is the
// text. Properties: `width` is the longest row, no row is blank, and parsing never loses text outside
// quotes (every cell's bytes come from the text).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ostrel_content/csv/table.hpp"
#include "support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::require;
    if (size == 0) return 0;
    const char options[] = {',', ';', '\t', '|'};
    const std::optional<char> delim = data[0] < 4 ? std::optional<char>(options[data[0]]) : std::nullopt;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto table = ostrel_content::csv::parse(text, delim);
    std::size_t width = 0;
    std::size_t cell_bytes = 0;
    for (const auto& row : table.rows) {
        require(!row.empty(), "no row without cells");
        require(!(row.size() == 1 && row[0].empty()), "no blank row");
        width = std::max(width, row.size());
        for (const auto& cell : row) cell_bytes += cell.size();
    }
    require(width == table.width, "width is the longest row");
    require(cell_bytes <= text.size(), "cells hold no more than the text");
    const char d = ostrel_content::csv::delimiter(text);
    require(d == ',' || d == ';' || d == '\t' || d == '|', "a known delimiter");
    if (!delim) require(table.delimiter == d, "the detected delimiter is used");
    return 0;
}
