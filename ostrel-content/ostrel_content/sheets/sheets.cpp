#include "ostrel_content/sheets/sheets.hpp"

#include <utility>

#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/sheets/ods.hpp"
#include "ostrel_content/sheets/stream.hpp"
#include "ostrel_content/sheets/xlsx.hpp"

namespace ostrel_content::sheets {

std::optional<Book> open(std::vector<std::uint8_t> bytes, std::size_t row_cap) {
    // Legacy workbooks (a compound file) come first; no reader for them yet, so they open as nothing.
    const std::size_t size = bytes.size();
    auto pack = pack::Pack::open(std::move(bytes));
    if (!pack) return std::nullopt;
    Budget budget(size);
    if (auto book = open_xlsx(*pack, row_cap, budget)) return book;
    // Binary workbooks (xlsb) would be tried here; they are not read yet.
    return open_ods(*pack, row_cap, budget);
}

}  // namespace ostrel_content::sheets
