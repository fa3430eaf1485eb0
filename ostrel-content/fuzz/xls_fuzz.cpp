// Fuzz entry point for legacy workbooks. An input that starts like a compound file is opened as it is
// (sectors, chains, directory); any other input is taken as the records of a workbook stream and put in a
// compound file made on the fly, so mutations reach the records of a valid seed. Both are opened with and
// without a row cap, and the book's promises are checked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "ostrel_content/sheets/sheets.hpp"
#include "support/book_checks.hpp"
#include "support/compound_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> bytes;
    if (in.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")) {
        bytes.assign(data, data + size);
    } else {
        // The first byte picks the stream's name: BIFF5 workbooks live in "Book".
        const bool book = !in.empty() && (in[0] & 1);
        bytes = fuzz_support::compound_file(book ? "Book" : "Workbook", in.empty() ? in : in.substr(1));
    }
    for (const std::size_t cap : {std::size_t{0}, std::size_t{3}}) {
        if (const auto b = ostrel_content::sheets::open(bytes, cap)) fuzz_support::check_book(*b, cap);
    }
    return 0;
}
