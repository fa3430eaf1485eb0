/*
 * Builds small XLSB workbooks in memory, swaps or damages a part, and checks which sheets and cell
 * texts sheets::open gives back. The tests start from the parts of two_sheets, change them through
 * part, and zip them just before reading, so each case gets a fresh package. Damage is expected to
 * cost the sheet it touches while the other one still reads; an unusable workbook part costs the
 * whole book. sheet_b and cell write raw records, so sizes and fields can be wrong on purpose.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binary_book.hpp"
#include "ostrel_content/sheets/sheets.hpp"
#include "support/package.hpp"

namespace xlsb_test {

namespace sheets = ostrel_content::sheets;
using binary_book::Cell;
using binary_book::Kind;
using binary_book::record12;
using binary_book::wide;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;
using Parts = std::vector<std::pair<std::string, std::string>>;

// Writes the lowest byte first: 0x3FF80000 becomes 00 00 F8 3F. The result can hold zero bytes, so
// it has to stay a std::string with its length and must not pass through a C string.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// "A" holds numbers only, "B" a shared string and a number.
Parts two_sheets() {
    // Sheet A stays free of shared strings on purpose: the case that damages the string table
    // expects A to survive and B to go.
    binary_book::Book b;
    b.sheets.push_back({"A", {{0, 0, Kind::Number, 1, "", 0}, {1, 1, Kind::Number, 2.5, "", 0}}});
    b.sheets.push_back({"B", {{0, 0, Kind::Text, 0, "shared", 0}, {0, 1, Kind::Number, 3, "", 0}}});
    return binary_book::xlsb_parts(b);
}

// Looks the part up by its full name and hands out its data for writing; a name not found is added
// with empty data, which lets a test both replace and add parts.
std::string& part(Parts& parts, const std::string& name) {
    for (auto& [n, data] : parts) {
        if (n == name) return data;
    }
    // Adding can move the vector's elements, so a reference from an earlier call must not be used
    // after this.
    parts.emplace_back(name, "");
    return parts.back().second;
}

// The 0 is the row cap and means that all rows are kept; a test that needs a cap calls
// sheets::open itself.
std::optional<sheets::Book> open(const Parts& parts) {
    std::vector<support::Part> zip;
    for (const auto& [name, data] : parts) zip.push_back({name, data});
    return sheets::open(support::make_zip(zip), 0);
}

// The marker "(none)" keeps a workbook that did not open apart from one that opened with no
// sheets, which would give an empty list.
Names names(const Parts& parts) {
    const auto book = open(parts);
    if (!book) return {"(none)"};
    Names out;
    for (const auto& s : book->sheets) out.push_back(s.name);
    return out;
}

// Sheet "B" whose data holds `records` after its row header.
std::string sheet_b(const std::string& records) {
    // The row header names row 0, so cells in the records belong to the first row until another
    // row header follows. The four closing and opening records keep the part well formed around
    // whatever is tested.
    return record12(129, "") + record12(145, "") + record12(0, le32(0) + std::string(13, '\0')) + records +
           record12(146, "") + record12(130, "");
}

// The column comes first, then four zero bytes, then the value, whose layout depends on the type;
// a short value makes a damaged cell.
std::string cell(std::uint32_t type, std::uint32_t col, const std::string& rest) {
    return record12(type, le32(col) + le32(0) + rest);
}

TEST(Xlsb, DamagedParts) {
    struct Case {
        const char* label;
        std::string part;  // the part replaced
        std::string data;
        Names want;
    };
    const std::string sheet = "xl/worksheets/sheet2.bin";
    // Types and sizes are written 7 bits to a byte, the top bit saying that more follows: 9C 01 is
    // 28 + 128 = 156. A size may take 4 bytes and a type 2, so one byte more is damage. Size bytes
    // 10 and 40 announce 16 and 64 bytes where 4 and 3 follow. Columns end at 16383 and rows at
    // 1048575, counted from 0.
    const Case cases[] = {
        {"intact", "", "", {"A", "B"}},
        {"a size of 5 bytes", sheet, sheet_b(std::string("\x05\x80\x80\x80\x80\x01", 6)), {"A"}},
        {"a type of 3 bytes", sheet, sheet_b(std::string("\x81\x81\x01\x00", 4)), {"A"}},
        {"a record cut by the part's end",
         sheet,
         record12(145, "") + std::string("\x05\x10", 2) + "abcd",
         {"A"}},
        {"a header cut by the part's end", sheet, record12(145, "") + std::string("\x85", 1), {"A"}},
        {"a cell short of its value", sheet, sheet_b(cell(5, 0, "abcd")), {"A"}},
        {"a column past the sheet", sheet, sheet_b(cell(5, 16384, std::string(8, '\0'))), {"A"}},
        {"a row past the sheet",
         sheet,
         record12(145, "") + record12(0, le32(1048576) + std::string(13, '\0')) + record12(146, ""),
         {"A"}},
        {"a string count past the record", sheet, sheet_b(cell(6, 0, le32(0x7FFFFFFF) + "ab")), {"A"}},
        {"damaged shared strings leave out the sheets that use them",
         "xl/sharedStrings.bin",
         record12(19, std::string(1, '\0') + wide("ok")) + std::string("\x13\x7F", 2),
         {"A"}},
        {"sheet part missing", sheet + "x", "", {"A"}},
        {"no sheet part at all", "xl/worksheets/sheet1.bin", "\x80", {"B"}},
        {"workbook that does not begin as one", "xl/workbook.bin", record12(132, ""), {"(none)"}},
        {"workbook part cut in a sheet entry",
         "xl/workbook.bin",
         record12(131, "") + record12(156, le32(0) + le32(1) + wide("rId1") + wide("A")) +
             std::string("\x9C\x01\x40", 3) + "cut",
         {"A"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Parts parts = two_sheets();
        if (!k.part.empty()) part(parts, k.part) = k.data;
        // The line above added a part under a name that nothing refers to; erasing the real one
        // leaves the workbook pointing at a missing part.
        if (k.part == sheet + "x") {
            std::erase_if(parts, [&](const auto& p) { return p.first == sheet; });
        }
        EXPECT_EQ(names(parts), k.want);
    }
}

TEST(Xlsb, CellRecords) {
    struct Case {
        const char* label;
        std::string records;
        Rows rows;
    };
    // An RK value keeps two flags in its low bits, 1 for division by 100 and 2 for an integer:
    // 12345 shifted left by 2 with both set reads as 123.45, and 6 is the integer 1. Without flag
    // 2 the other bits are the top of a double. A string index past the table gives an empty text
    // but still counts as a used cell, unlike a blank one.
    const Case cases[] = {
        {"RK float", cell(2, 0, le32(0x3FF80000)), {{"1.5"}}},
        {"RK float divided by 100", cell(2, 0, le32(0x3FF80001)), {{"0.015"}}},
        {"RK integer divided by 100", cell(2, 0, le32((12345u << 2) | 3)), {{"123.45"}}},
        {"negative RK integer", cell(2, 0, le32(static_cast<std::uint32_t>(-7 << 2) | 2)), {{"-7"}}},
        {"inline string", cell(6, 0, wide("in\xC3\xA9 line")), {{"in\xC3\xA9 line"}}},
        {"rich inline string", cell(62, 1, std::string(1, '\x01') + wide("rich") + le32(0)), {{"rich"}}},
        {"formula boolean and error",
         cell(10, 0, "\x01") + cell(11, 1, "\x07") + cell(3, 2, "\x63"),
         {{"TRUE", "#DIV/0!"}}},
        {"shared string past the table",
         cell(7, 0, le32(99)) + cell(5, 1, std::string(8, '\0')),
         {{"", "0"}}},
        {"blank cells are not used", cell(1, 0, "") + cell(2, 1, le32(6)), {{"1"}}},
        {"unknown records between cells", record12(0x3FFF, "xyz") + cell(2, 0, le32(6)), {{"1"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Parts parts = two_sheets();
        part(parts, "xl/worksheets/sheet2.bin") = sheet_b(k.records);
        const auto book = open(parts);
        ASSERT_TRUE(book.has_value());
        ASSERT_EQ(book->sheets.size(), 2u);
        EXPECT_EQ(book->sheets[1].table.rows, k.rows);
    }
}

TEST(Xlsb, RecordsAcrossBlocks) {
    // A sheet is inflated in blocks of 1 MiB: a record header of 6 bytes that starts 1, 4 or 6 bytes before
    // the first block's end, with data running into the third block, then an inline string longer than a
    // block.
    const std::string long_text(600'000, 'x');
    for (const std::size_t before : {1, 4, 6}) {
        SCOPED_TRACE(before);
        const std::size_t header_at = (std::size_t{1} << 20) - before;
        // A filler of a 2-byte type and a 3-byte size runs from where the records start to `header_at`.
        const std::size_t start = sheet_b("").size() - record12(146, "").size() - record12(130, "").size();
        // Taking the two closing records off an empty sheet gives the offset where the records
        // start. The 5 is the filler's own header, so its data ends right at header_at.
        const std::string filler = record12(0x3FFF, std::string(header_at - start - 5, 'f'));
        // Three size bytes hold at most 2097151, so 2^21 + 7 needs a fourth and the header grows
        // to 6 bytes.
        const std::string records = filler + record12(0x3FFF, std::string((std::size_t{1} << 21) + 7, 'g')) +
                                    cell(2, 0, le32((6u << 2) | 2)) + cell(6, 1, wide(long_text));
        Parts parts = two_sheets();
        part(parts, "xl/worksheets/sheet2.bin") = sheet_b(records);
        // Guards the arithmetic above: if the header sat elsewhere, the rows could still match
        // without a header being split between blocks.
        ASSERT_EQ(sheet_b(records).find(records.substr(filler.size(), 8)), header_at);
        const auto book = open(parts);
        ASSERT_TRUE(book.has_value());
        ASSERT_EQ(book->sheets.size(), 2u);
        EXPECT_EQ(book->sheets[1].table.rows, (Rows{{"6", long_text}}));
    }
}

TEST(Xlsb, RowsPastTheCapAreCounted) {
    const auto row = [](std::uint32_t n) { return record12(0, le32(n) + std::string(13, '\0')); };
    const auto number = [](std::uint32_t col, std::uint32_t n) { return cell(2, col, le32((n << 2) | 2)); };
    struct Case {
        const char* label;
        std::string records;
        bool read;  // false: the sheet is dropped as damaged
        Rows rows;
        std::uint64_t more_rows = 0, more_cols = 0;
    };
    // Worked with a cap of 1: cells in rows 0 to 3 make 4 rows, 3 of them past the cap, and
    // columns 0 to 700 make 701, which is 201 over the 500 kept. In the second case rows 1 to 5
    // are used, so row 1 is kept and 4 are counted; the empty row 0 does not count. Cells past the
    // cap are still checked, so damage there drops the sheet.
    const Case cases[] = {
        {"cells past the cap widen the sheet to the left and right",
         number(2, 1) + row(3) + number(700, 3) + number(0, 3),
         true,
         {{"", "", "1"}},
         3,
         201},
        {"a row before the first moves the kept rows up",
         row(5) + number(0, 5) + row(1) + number(0, 1),
         true,
         {{"1"}},
         4,
         0},
        {"a damaged cell past the cap", number(0, 1) + row(3) + cell(2, 16384, le32(6)), false, {}, 0, 0},
        {"a damaged row past the cap", number(0, 1) + row(3) + row(1048576), false, {}, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        Parts parts = two_sheets();
        part(parts, "xl/worksheets/sheet2.bin") = sheet_b(k.records);
        std::vector<support::Part> zip;
        for (const auto& [name, data] : parts) zip.push_back({name, data});
        const auto book = sheets::open(support::make_zip(zip), 1);
        ASSERT_TRUE(book.has_value());
        // Sheet A is untouched and remains when B is dropped.
        ASSERT_EQ(book->sheets.size(), k.read ? 2u : 1u);
        if (!k.read) continue;
        const sheets::Sheet& b = book->sheets[1];
        EXPECT_EQ(b.table.rows, k.rows);
        EXPECT_EQ(b.more_rows, k.more_rows);
        EXPECT_EQ(b.more_cols, k.more_cols);
    }
}

TEST(Xlsb, OnlyWorksheetsAreRead) {
    Parts parts = two_sheets();
    std::string& rels = part(parts, "xl/_rels/workbook.bin.rels");
    const std::size_t at = rels.find("relationships/worksheet\" Target=\"worksheets/sheet2.bin\"");
    ASSERT_NE(at, std::string::npos);
    // The 23 characters replaced are "relationships/worksheet", so the target stays the same and
    // just the kind of sheet changes.
    rels.replace(at, 23, "relationships/chartsheet");
    EXPECT_EQ(names(parts), Names{"A"});
}

TEST(Xlsb, PartsInflateUnderTheBudget) {
    // A sheet part that inflates to 1 GiB of one byte: a stream of valid small records that the budget stops.
    Parts parts = two_sheets();
    std::vector<support::Part> stored;
    for (const auto& [name, data] : parts) {
        // The sheet part is left out here because the archive below supplies its own under the
        // same name.
        if (name != "xl/worksheets/sheet2.bin") stored.push_back({name, data, true});
    }
    const auto bytes =
        support::make_archive(stored, {{{"xl/worksheets/sheet2.bin"}, std::uint64_t{1} << 30, 0}});
    const auto book = sheets::open(bytes, 0);
    ASSERT_TRUE(book.has_value());
    // Running out of budget in B must not fail the book or take A with it.
    ASSERT_EQ(book->sheets.size(), 1u);
    EXPECT_EQ(book->sheets[0].name, "A");
}

}  // namespace xlsb_test
