// Markdown tables from rows of cell texts, as the Word converter writes its outermost tables.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostrel_content::docx {

// A pipe table: the first row is the header, short rows are padded with empty cells, no final line feed.
// None when there are no rows or no cell holds anything but white space. Cell texts are written as given.
std::optional<std::string> table(const std::vector<std::vector<std::string>>& rows);

}  // namespace ostrel_content::docx
