// Fuzz entry point for binary workbooks at the level of their parts: the input is split at the marker
// "\xFF\xFEPART" into workbook.bin, sharedStrings.bin, styles.bin and one sheet's part, zipped on the fly
// with fixed relationships, and opened with and without a row cap. The book's promises are checked.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/sheets/sheets.hpp"
#include "support/book_checks.hpp"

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
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!src) std::abort();
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, nullptr);
    if (!za) std::abort();
    for (std::size_t i = 0; i < parts.size(); ++i) {
        zip_source_t* s = zip_source_buffer(za, parts[i].data(), parts[i].size(), 0);
        const zip_int64_t index = zip_file_add(za, names[i], s, 0);
        if (index < 0) std::abort();
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) std::abort();
    std::vector<std::uint8_t> out;
    if (zip_source_open(src) == 0) {
        zip_source_seek(src, 0, SEEK_END);
        out.resize(static_cast<std::size_t>(zip_source_tell(src)));
        zip_source_seek(src, 0, SEEK_SET);
        if (zip_source_read(src, out.data(), out.size()) != static_cast<zip_int64_t>(out.size()))
            std::abort();
        zip_source_close(src);
    }
    zip_source_free(src);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = package(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::size_t cap : {std::size_t{0}, std::size_t{3}}) {
        if (const auto b = ostrel_content::sheets::open(bytes, cap)) fuzz_support::check_book(*b, cap);
    }
    return 0;
}
