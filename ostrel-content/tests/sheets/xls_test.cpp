/*
 * Feeds legacy xls files to `sheets::open`, most of them damaged on purpose, and checks which
 * sheets survive. `binary_book` builds a workbook stream and wraps it in a compound file; the
 * tests then overwrite bytes in the file, change the stream before wrapping it, or pass records of
 * their own through `XlsOptions`. `names` and `first_sheet` reduce the outcome to sheet names or
 * to one sheet. The rule behind most expectations is that a sheet read in full is kept, a damaged
 * one is left out whole, and a file that yields no sheet gives no book.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "binary_book.hpp"
#include "ostrel_content/sheets/sheets.hpp"

namespace xls_test {

namespace sheets = ostrel_content::sheets;
using binary_book::Cell;
using binary_book::Kind;
using binary_book::record;
using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

Cell num(std::uint32_t r, std::uint32_t c, double v, std::uint16_t style = 0) {
    return {r, c, Kind::Number, v, "", style};
}
Cell text(std::uint32_t r, std::uint32_t c, std::string t) {
    return {r, c, Kind::Text, 0, std::move(t), 0};
}

// Shifts the value out low byte first, so the bytes are the same on any machine.
std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
// Keeps the low two bytes; higher bits of `v` are dropped.
std::string le16(std::uint32_t v) {
    return le32(v).substr(0, 2);
}

// Copies four bytes as they lie, which undoes `le32` on a little-endian machine. Four bytes must
// be there at `at`.
std::uint32_t get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}
// Replaces four bytes by four, so the length and all later offsets stay as they were.
void set32(std::string& s, std::size_t at, std::uint32_t v) {
    s.replace(at, 4, le32(v));
}

// "Small" fits in the stream's first sectors; "Large" (700 numbers) lies well past them.
binary_book::Book two_sheets() {
    binary_book::Book b;
    b.sheets.push_back({"Small", {text(0, 0, "kept"), num(0, 1, 1.5)}});
    b.sheets.push_back({"Large", {}});
    for (std::uint32_t r = 0; r < 700; ++r) b.sheets[1].cells.push_back(num(r, 0, r + 0.25));
    return b;
}

std::string file_of(const std::string& stream, const binary_book::CfbOptions& o = {}) {
    return binary_book::compound_file({{"Workbook", stream}}, o);
}

// The first sector of the first stream, and the byte of a sector's entry in the allocation table.
std::uint32_t stream_start(const std::string& file) {
    // Sector n starts at byte 512 * (n + 1), since the header takes the first 512. The field at
    // 0x30 names the first directory sector; the 128 skips the root entry, and 0x74 is the place
    // of the start sector within an entry. With the directory in sector 2 the field lies at 1536 +
    // 128 + 116 = 1780.
    return get32(file, 512 * (get32(file, 0x30) + 1) + 128 + 0x74);
}
std::size_t fat_at(std::uint32_t sector) {
    // Holds for a file whose allocation table is in sector 0, right after the header, and for
    // sectors below 128, which is as many four-byte entries as one table sector has. The entry of
    // sector 5 is at byte 532.
    return 512 + 4 * std::size_t{sector};
}

// "(none)" stands for a file that gives no book, which keeps it apart from a book without sheets,
// an empty list.
Names names(const std::string& file) {
    const auto book = sheets::open(std::vector<std::uint8_t>(file.begin(), file.end()), 0);
    if (!book) return {"(none)"};
    Names out;
    for (const auto& s : book->sheets) out.push_back(s.name);
    return out;
}

TEST(Xls, DamagedCompoundFiles) {
    const std::string stream = binary_book::xls_stream(two_sheets());
    const std::string intact = file_of(stream);
    // Taken from the intact file, so it fits the cases that start from a copy of that file. The
    // DIFAT cases look up their offsets in the file they are handed.
    const std::uint32_t s = stream_start(intact);
    binary_book::CfbOptions difat;
    difat.difat_only = true;
    const std::string difat_file = file_of(stream, difat);
    const Names both = {"Small", "Large"}, small = {"Small"}, none = {"(none)"};
    struct Case {
        const char* label;
        std::function<void(std::string&)> damage;
        bool difat_only;
        Names want;
    };
    // `s + 3` is the stream's fourth sector when its sectors lie in a row, so a broken entry there
    // leaves 2048 readable bytes: enough for the globals and "Small", far too few for 700 numbers.
    // The cuts at 512 * (s + 6) leave five sectors of the stream, with the same outcome. Damage
    // the reader can get around, such as a table sector listed twice, must lose nothing.
    const Case cases[] = {
        {"intact", [](std::string&) {}, false, both},
        {"table cycle in the stream", [&](std::string& f) { set32(f, fat_at(s + 3), s + 1); }, false, small},
        {"sector number beyond the file", [&](std::string& f) { set32(f, fat_at(s + 3), 0x00FFFFF0); }, false,
         small},
        {"chain ends early", [&](std::string& f) { set32(f, fat_at(s + 3), 0xFFFFFFFE); }, false, small},
        {"file cut inside the stream", [&](std::string& f) { f.resize(512 * (s + 6)); }, false, small},
        {"file cut inside a sector", [&](std::string& f) { f.resize(512 * (s + 6) + 100); }, false, small},
        {"DIFAT past the end, header lists the table",
         [](std::string& f) {
             // 0x44 names the first DIFAT sector and 0x48 counts them. The header now promises a
             // sector far past the end of the file, but its own list already names the allocation
             // table, so both sheets are still found.
             set32(f, 0x44, 0x00FFFF00);
             set32(f, 0x48, 1);
         },
         false, both},
        {"table sector listed twice", [](std::string& f) { set32(f, 0x50, 0); }, false, both},
        {"directory chain points at itself",
         [](std::string& f) { set32(f, fat_at(get32(f, 0x30)), get32(f, 0x30)); }, false, both},
        {"table only in the DIFAT", [](std::string&) {}, true, both},
        // No table at all: each chain ends after its first sector, which holds the globals and "Small".
        {"DIFAT sector past the end", [](std::string& f) { set32(f, 0x44, 0x00FFFF00); }, true, small},
        {"DIFAT chain loops to itself",
         [](std::string& f) {
             // The last four bytes of a DIFAT sector, from 508 on, link to the next one. Pointing
             // them at the sector itself makes an endless chain, though its entries were complete
             // on the first pass.
             const std::uint32_t d = get32(f, 0x44);
             set32(f, 512 * (d + 1) + 508, d);
         },
         true, both},
        {"sector size of 2^20", [](std::string& f) { f[0x1E] = 20; }, false, none},
        {"signature and nothing else", [](std::string& f) { f.resize(512); }, false, none},
        {"directory start beyond the file", [](std::string& f) { set32(f, 0x30, 0x7FFFFFF); }, false, none},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        // A fresh copy for each case, so the damage of one never reaches the next.
        std::string f = k.difat_only ? difat_file : intact;
        k.damage(f);
        EXPECT_EQ(names(f), k.want);
    }
}

TEST(Xls, DamagedMiniStream) {
    // One short text keeps the stream small enough to be stored in the mini stream, in 64-byte
    // sectors with a table of their own.
    binary_book::Book b;
    b.sheets.push_back({"Only", {text(0, 0, "short")}});
    std::string f = binary_book::compound_file({{"Workbook", binary_book::xls_stream(b)}});
    // The undamaged file has to open first, or the empty result after the change would prove
    // nothing.
    ASSERT_EQ(names(f), Names{"Only"});
    // The mini table's second entry points back to the first: the stream ends inside its globals.
    set32(f, 512 * (get32(f, 0x3C) + 1) + 4, 0);
    EXPECT_EQ(names(f), Names{"(none)"});
}

TEST(Xls, NoWorkbookInside) {
    const std::string stream = binary_book::xls_stream(two_sheets());
    const std::string text68(68, 'x');
    struct Case {
        const char* label;
        std::string file;
    };
    // BIFF4 differs from a good stream in its first record type alone; the rest is left as it was.
    // The text is handed over bare, without a compound file around it.
    const Case cases[] = {
        {"other stream name", binary_book::compound_file({{"Contents", stream}})},
        {"68 bytes of text", text68},
        {"BIFF4", binary_book::compound_file({{"Workbook", le16(0x0409) + stream.substr(2)}})},
        {"encrypted", file_of([&] {
             // The record 0x002F, which announces encryption, goes in before the list of sheets.
             // Its presence is enough for the book to be refused.
             binary_book::XlsOptions o;
             o.before_sheets = record(0x002F, le16(1) + std::string(52, '\x11'));
             return binary_book::xls_stream(two_sheets(), o);
         }())},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        EXPECT_EQ(names(k.file), Names{"(none)"});
    }
}

sheets::Sheet first_sheet(const std::string& stream) {
    const auto book = sheets::open(
        [&] {
            const std::string f = file_of(stream);
            return std::vector<std::uint8_t>(f.begin(), f.end());
        }(),
        0);
    // ADD_FAILURE marks the test as failed without leaving the function, which has to return a
    // value; the empty sheet then lets the caller's comparison go on.
    if (!book || book->sheets.empty()) {
        ADD_FAILURE() << "no sheet";
        return {};
    }
    return book->sheets[0];
}

// A sheet record: row, column, style, then `rest`.
std::string cell_record(std::uint16_t type, std::uint16_t row, std::uint16_t col, const std::string& rest) {
    // The three fields take 6 bytes, so a NUMBER record with its 8-byte double has a body of 14.
    return record(type, le16(row) + le16(col) + le16(0) + rest);
}

TEST(Xls, SheetRecords) {
    // FF FF at the end of the eight result bytes says the result is not a number, and the leading
    // zero says it is a string, held by the STRING record that follows. The last eight bytes are
    // flags, a reserved field and a formula length of zero.
    const std::string formula_text = std::string(6, '\0') + "\xFF\xFF" + std::string(8, '\0');
    struct Case {
        const char* label;
        std::string records;  // after the first sheet's cells ("kept" at A1, 1.5 at B1)
        Names want;           // sheets of the book
        Rows rows;            // of the first sheet when it is read
    };
    // Bit 1 of an RK value marks an integer held in the upper 30 bits, and bit 0 a division by
    // 100, so (9 << 2) | 2 is 9 and (1234 << 2) | 3 is 12.34. MULRK entries take 6 bytes each,
    // which 5 bytes cannot fill. In the BOOLERR records the second byte tells an error (1) from a
    // boolean (0). A formula whose string never comes leaves no text, and the next cell must not
    // be taken for it.
    const Case cases[] = {
        {"a short NUMBER record leaves its sheet out", record(0x0203, le16(0) + le16(0)), {"Large"}, {}},
        {"a MULRK of a ragged size leaves its sheet out",
         record(0x00BD, le16(1) + le16(0) + "abcde" + le16(0)),
         {"Large"},
         {}},
        {"an embedded chart's records are no cells",
         record(0x0809, le16(0x0600) + le16(0x0020) + std::string(12, '\0')) +
             cell_record(0x0203, 3, 3, std::string(8, '\0')) + record(0x000A, ""),
         {"Small", "Large"},
         {{"kept", "1.5"}}},
        {"a formula string in the STRING record after it",
         cell_record(0x0006, 1, 0, formula_text) + record(0x0207, le16(2) + std::string(1, '\0') + "ok"),
         {"Small", "Large"},
         {{"kept", "1.5"}, {"ok"}}},
        {"a formula string whose STRING record is missing",
         cell_record(0x0006, 1, 1, formula_text) + cell_record(0x027E, 1, 0, le32((9 << 2) | 2)),
         {"Small", "Large"},
         {{"kept", "1.5"}, {"9"}}},
        {"a stray STRING record",
         record(0x0207, le16(1) + std::string(1, '\0') + "x"),
         {"Small", "Large"},
         {{"kept", "1.5"}}},
        {"RK divided by 100, error and boolean",
         cell_record(0x027E, 1, 0, le32((1234 << 2) | 3)) + cell_record(0x0205, 1, 1, "\x24\x01") +
             cell_record(0x0205, 1, 2, std::string("\x01\x00", 2)),
         {"Small", "Large"},
         {{"kept", "1.5"}, {"12.34", "#NUM!", "TRUE"}}},
        {"a LABEL in BIFF8, UTF-16",
         cell_record(0x0204, 1, 0, le16(1) + "\x01" + "\xA9\x03"),
         {"Small", "Large"},
         {{"kept", "1.5"}, {"\xCE\xA9"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        binary_book::XlsOptions o;
        o.in_first_sheet = k.records;
        const std::string stream = binary_book::xls_stream(two_sheets(), o);
        EXPECT_EQ(names(file_of(stream)), k.want);
        // Cases that lose the first sheet list no rows; there `first_sheet` would return "Large",
        // so nothing is compared.
        if (!k.rows.empty()) {
            EXPECT_EQ(first_sheet(stream).table.rows, k.rows);
        }
    }
}

TEST(Xls, CutStreamLeavesTheLastSheetOut) {
    const std::string stream = binary_book::xls_stream(two_sheets());
    // A sheet ends with an EOF record of 4 bytes. The cuts break that record, remove it whole, and
    // reach into the record before it; in all three the sheet has no proper end and is left out.
    for (const std::size_t cut : {std::size_t{1}, std::size_t{4}, std::size_t{7}}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(names(file_of(stream.substr(0, stream.size() - cut))), Names{"Small"});
    }
}

TEST(Xls, SheetOffsetsThatMissTheirSheets) {
    std::string stream = binary_book::xls_stream(two_sheets());
    // The second BOUNDSHEET's offset: past the stream, then into the middle of a record.
    const std::size_t first = stream.find(std::string("\x85\x00", 2));
    // Record types are stored low byte first, so 0x0085 appears as 85 00; the explicit length of 2
    // keeps the zero byte in the search text. Starting at `first + 1` moves on to the next entry.
    const std::size_t second = stream.find(std::string("\x85\x00", 2), first + 1);
    ASSERT_NE(second, std::string::npos);
    // Type and length take the first 4 bytes of a record, so the offset field is at `second + 4`.
    // The true offset plus 3 falls inside the 4-byte header of the sheet's opening record.
    for (const std::uint32_t offset : {0x7FFFFFFFu, get32(stream, second + 4) + 3}) {
        SCOPED_TRACE(offset);
        std::string s = stream;
        set32(s, second + 4, offset);
        EXPECT_EQ(names(file_of(s)), Names{"Small"});
    }
}

TEST(Xls, OneSheetListedThousandsOfTimes) {
    std::string stream = binary_book::xls_stream(two_sheets());
    const std::size_t first = stream.find(std::string("\x85\x00", 2));
    const std::size_t second = stream.find(std::string("\x85\x00", 2), first + 1);
    // Header plus body. Reading just the low length byte is enough while the entry's body is
    // shorter than 256 bytes.
    const std::size_t len = 4 + static_cast<unsigned char>(stream[second + 2]);
    const std::string entry = stream.substr(second, len);
    std::string copies;
    for (int i = 0; i < 5000; ++i) copies += entry;
    stream.insert(second + len, copies);
    // Sheet offsets count from the start of the stream, and the copies go in ahead of the sheets,
    // so each offset has to grow by the inserted size. Without that the entries would miss their
    // sheets, and the test would no longer show one sheet being read again and again.
    const auto delta = static_cast<std::uint32_t>(copies.size());
    set32(stream, first + 4, get32(stream, first + 4) + delta);
    // Covers the second entry and its 5000 copies, which lie one after another, `len` bytes each.
    for (std::size_t at = second; at < second + len + copies.size(); at += len) {
        set32(stream, at + 4, get32(stream, at + 4) + delta);
    }
    // Reading stops once the records read pass twice the stream: a few copies, not 5,000.
    const Names got = names(file_of(stream));
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[0], "Small");
    EXPECT_EQ(got[1], "Large");
    EXPECT_LT(got.size(), 50u);
}

// Shared strings the test writes itself: `payload` follows the table's two counts.
std::string sst_stream(std::uint32_t stated, const std::vector<std::string>& parts, std::size_t cells) {
    // The stated number fills both counts, the total and the distinct strings, whether or not that
    // many follow. `parts[0]` has to exist; each later part becomes a CONTINUE record.
    std::string records = record(0x00FC, le32(stated) + le32(stated) + parts[0]);
    for (std::size_t i = 1; i < parts.size(); ++i) records += record(0x003C, parts[i]);
    binary_book::Book b;
    b.sheets.push_back({"S", {}});
    // The texts all differ, so cell i refers to string i of the table the test supplies; they are
    // not expected in the result.
    for (std::size_t i = 0; i < cells; ++i)
        b.sheets[0].cells.push_back(text(0, i, "cell " + std::to_string(i)));
    binary_book::XlsOptions o;
    o.no_sst = true;
    o.before_sheets = records;
    return binary_book::xls_stream(b, o);
}

TEST(Xls, SharedStringsClaimingMoreThanThere) {
    // Each string is a character count, a flag byte and the characters: flag 0 for one byte each,
    // 1 for UTF-16. Five cells ask for strings but three exist, so the last two cells stay empty
    // and are trimmed from the row.
    const std::string three = le16(1) + '\0' + "a" + le16(2) + '\0' + "bc" + le16(1) + '\1' + "\xA9\x03";
    const auto sheet = first_sheet(sst_stream(0xFFFFFFFF, {three}, 5));
    EXPECT_EQ(sheet.table.rows, (Rows{{"a", "bc", "\xCE\xA9"}}));
}

TEST(Xls, ContinueSplitAtEveryByte) {
    struct Item {
        std::string header;  // count, flags and the sizes of runs and phonetic data
        std::string chars;
        std::string tail;  // runs and phonetic data
        bool high;
        std::string text;
    };
    // Flag 0x08 adds a count of formatting runs, 4 bytes each after the characters, and 0x04 a
    // size for the phonetic data. Unless both are skipped exactly, the strings after them shift.
    // The last item is a surrogate pair that must become one character of four UTF-8 bytes.
    const std::vector<Item> items = {
        {le16(5) + '\0', "plain", "", false, "plain"},
        {le16(4) + '\x08' + le16(1), "rich", le32(0x00020001), false, "rich"},
        {le16(3) + '\x01', std::string("\xA9\x03\xBC\x03\x3C\xD8", 6) + "", "", true, ""},
        {le16(3) + '\x04' + le32(6), "ext", "PHONET", false, "ext"},
        {le16(0) + '\0', "", "", false, ""},
        {le16(2) + '\x01', std::string("\x3D\xD8\x00\xDE", 4), "", true, "\xF0\x9F\x98\x80"},
    };
    std::string payload;
    struct Span {
        std::size_t start, end;
        bool high;
    };
    std::vector<Span> char_spans;
    Rows want(1);
    for (const Item& it : items) {
        payload += it.header;
        char_spans.push_back({payload.size(), payload.size() + it.chars.size(), it.high});
        payload += it.chars + it.tail;
        want[0].push_back(it.text);
    }
    // Third item: Ω, μ and an unpaired high surrogate, which becomes U+FFFD.
    want[0][2] = "\xCE\xA9\xCE\xBC\xEF\xBF\xBD";
    want[0][4] = "";  // the empty string keeps its cell; trailing empties are trimmed, this one is not last
    // Starts at 1 and stops before the end, so both records get at least one byte of the payload.
    for (std::size_t k = 1; k < payload.size(); ++k) {
        bool legal = true;
        std::string flag;
        for (const Span& sp : char_spans) {
            // A split among the characters makes the next record open with a new flag byte; one in
            // a header or tail does not. The characters of "plain" take bytes 3 to 7, so splits at
            // 3 to 7 need the flag and a split at 8 does not.
            if (k < sp.start || k >= sp.end) continue;
            // UTF-16 text may be split between units only. The third item's characters start at
            // byte 24, so 24, 26 and 28 are tried and the odd positions skipped.
            legal = !sp.high || (k - sp.start) % 2 == 0;
            flag = sp.high ? "\x01" : std::string(1, '\0');
        }
        if (!legal) continue;
        SCOPED_TRACE(k);
        const auto sheet = first_sheet(sst_stream(6, {payload.substr(0, k), flag + payload.substr(k)}, 6));
        EXPECT_EQ(sheet.table.rows, want);
    }
}

TEST(Xls, HighByteFlagReadAgainAfterEachSplit) {
    struct Case {
        const char* label;
        std::vector<std::string> parts;
        std::string text;
    };
    // The flag after a seam holds for the characters that follow it, so one string can change
    // width on the way. The last two cases cannot be completed: one lacks its third character, the
    // other has a character's two bytes on either side of the seam. Each must give no text at all,
    // not a part of it.
    const Case cases[] = {
        {"compressed, then UTF-16", {le16(3) + '\0' + "ab", "\x01\xA9\x03"}, "ab\xCE\xA9"},
        {"UTF-16, then compressed", {le16(3) + '\x01' + "\xA9\x03", std::string("\0xy", 3)}, "\xCE\xA9xy"},
        {"three pieces",
         {le16(3) + '\0' + "a", std::string("\x01\xA9\x03", 3), std::string("\0z", 2)},
         "a\xCE\xA9z"},
        {"cut before the last character", {le16(3) + '\0' + "ab"}, ""},
        {"half a UTF-16 character before the seam",
         {le16(2) + '\x01' + "\xA9\x03\xA9", "\x01\x03\xA9\x03"},
         ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto sheet = first_sheet(sst_stream(1, k.parts, 1));
        // A string that could not be read still leaves its row in the sheet, with no cells in it.
        EXPECT_EQ(sheet.table.rows, k.text.empty() ? Rows{{}} : Rows{{k.text}});
    }
}

TEST(Xls, Biff5TextsInTheirCodePage) {
    struct Case {
        const char* label;
        std::uint16_t code_page;
        std::string name, text;            // bytes in the code page
        std::string name_utf8, text_utf8;  // as read
    };
    // The bytes are written in the code page and must come back as UTF-8: 80 is the euro sign in
    // 1252, and 8E is é in the Macintosh set. An unknown number falls back to 1252, where E9 is é.
    const Case cases[] = {
        {"Cyrillic", 1251, "\xCB\xE8\xF1\xF2", "\xCF\xF0\xE8\xE2\xE5\xF2", "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82",
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"Western", 1252, "Blatt", "caf\xE9 \x80", "Blatt", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"Macintosh", 10000, "Feuille", "\x8E\x74\x83", "Feuille", "\xC3\xA9t\xC3\x89"},
        {"Japanese", 932, "\x83\x56\x81\x5B\x83\x67", "\x93\xFA\x96\x7B",
         "\xE3\x82\xB7\xE3\x83\xBC\xE3\x83\x88", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"unknown code page read as Western", 12345, "S", "\xE9", "S", "\xC3\xA9"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        binary_book::Book b;
        // The same bytes serve as a plain text and as a formula's result, as both have to go
        // through the code page. The styled number checks that date formats are found in this
        // older layout too.
        b.sheets.push_back({k.name,
                            {text(0, 0, k.text),
                             num(0, 1, 45000.770833333336, 3),
                             {0, 2, Kind::FormulaText, 0, k.text, 0},
                             num(0, 3, 7)}});
        binary_book::XlsOptions o;
        o.biff5 = true;
        o.code_page = k.code_page;
        const auto bytes = binary_book::xls(b, o);
        const auto book = sheets::open(bytes, 0);
        ASSERT_TRUE(book.has_value());
        ASSERT_EQ(book->sheets.size(), 1u);
        EXPECT_EQ(book->sheets[0].name, k.name_utf8);
        EXPECT_EQ(book->sheets[0].table.rows, (Rows{{k.text_utf8, "2023-03-15 18:30:00", k.text_utf8, "7"}}));
    }
}

}  // namespace xls_test
