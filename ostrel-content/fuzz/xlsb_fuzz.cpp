// Fuzz entry point for binary workbooks at the level of their parts: the input is split at the marker
// "\xFF\xFEPART" into workbook.bin, sharedStrings.bin, styles.bin and one sheet's part, zipped on the fly
// with fixed relationships, and opened with and without a row cap. The book's promises are checked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/sheets/sheets.hpp"
#include "support/book_checks.hpp"
#include "support/zip_parts.hpp"

namespace {

constexpr std::string_view kXlsbMarker = "\xFF\xFEPART";
constexpr const char* kXlsbParts[] = {"xl/workbook.bin", "xl/sharedStrings.bin", "xl/styles.bin",
                                      "xl/worksheets/sheet1.bin"};
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string relation(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + "\"/>";
}

std::vector<std::uint8_t> package(std::string_view input) {
    std::vector<std::string> parts;
    parts.push_back("<Relationships>" + relation("rId1", "officeDocument", "xl/workbook.bin") +
                    "</Relationships>");
    parts.push_back("<Relationships>" + relation("rId1", "worksheet", "worksheets/sheet1.bin") +
                    relation("rId2", "sharedStrings", "sharedStrings.bin") +
                    relation("rId3", "styles", "styles.bin") + "</Relationships>");
    std::vector<const char*> names = {"_rels/.rels", "xl/_rels/workbook.bin.rels"};
    for (std::size_t i = 0; i < std::size(kXlsbParts); ++i) {
        const std::size_t end = input.find(kXlsbMarker);
        parts.emplace_back(input.substr(0, end));
        names.push_back(kXlsbParts[i]);
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + kXlsbMarker.size());
    }
    const std::vector<std::string_view> views(parts.begin(), parts.end());
    return fuzz_support::zip_of(views, names);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = package(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::size_t cap : {std::size_t{0}, std::size_t{3}}) {
        if (const auto b = ostrel_content::sheets::open(bytes, cap)) fuzz_support::check_book(*b, cap);
    }
    return 0;
}
