#include "ostrel_content/sheets/sheets.hpp"

#include <utility>

#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/sheets/ods.hpp"
#include "ostrel_content/sheets/stream.hpp"
#include "ostrel_content/sheets/xls.hpp"
#include "ostrel_content/sheets/xlsb.hpp"
#include "ostrel_content/sheets/xlsx.hpp"

namespace ostrel_content::sheets {

std::optional<Book> open(std::vector<std::uint8_t> bytes, std::size_t row_cap) {
    // A compound file is a legacy workbook or nothing: no other format starts that way.
    if (is_compound_file(bytes)) return open_xls(bytes, row_cap);
    const std::size_t size = bytes.size();
    auto pack = pack::Pack::open(std::move(bytes));
    if (!pack) return std::nullopt;
    Budget budget(size);
    if (auto book = open_xlsx(*pack, row_cap, budget)) return book;
    if (auto book = open_xlsb(*pack, row_cap, budget)) return book;
    return open_ods(*pack, row_cap, budget);
}

}  // namespace ostrel_content::sheets
