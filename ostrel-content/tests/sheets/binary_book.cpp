/*
 * Writes a workbook model as binary spreadsheet data for tests: either an xls file, which is one
 * BIFF stream inside a compound file, or the named parts of an xlsb package. Output grows by
 * appending little-endian integers to string buffers, which are then wrapped in records with a
 * type and a length. Both formats number their shared texts by first use, and text cells refer to
 * them by that index. For xls, the sheets follow the workbook globals and their offsets are
 * patched in as they become known, so the stream is finished before it is laid out in sectors.
 */
#include "binary_book.hpp"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace binary_book {

// Keeps the low byte and drops the rest, which lets u16 pass its value unmasked.
void u8(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
}
// Low byte first whatever the byte order of the host: 0x0500 is stored as 00 05.
void u16(std::string& s, unsigned v) {
    u8(s, v);
    u8(s, v >> 8);
}
void u32(std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
}
// Copies the bit pattern with memcpy, because reading a double through an integer pointer would be
// undefined behaviour, and writes the low half first.
void f64(std::string& s, double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof d);
    u32(s, static_cast<std::uint32_t>(bits));
    u32(s, static_cast<std::uint32_t>(bits >> 32));
}
// Overwrites four bytes that must already exist at this position; the string does not grow.
void put_at(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Decodes UTF-8. The input must be well formed, since the lead byte alone decides how many bytes
// are read.
std::vector<char32_t> code_points(std::string_view u) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < u.size();) {
        const auto b = static_cast<unsigned char>(u[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte. For C3 A9, n is 2 and 0xC3 & 0x1F
        // gives 3; the loop then makes 3 << 6 | 0x29 = 0xE9.
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(u[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

void utf16(std::string& s, const std::vector<char32_t>& cps) {
    for (char32_t c : cps) {
        // Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which
        // gives 0xD83D and 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            u16(s, 0xD800 + (c >> 10));
            u16(s, 0xDC00 + (c & 0x3FF));
        } else {
            u16(s, c);
        }
    }
}

// Length in UTF-16 units as utf16() writes them, so a code point above 0xFFFF counts twice. String
// counts in both formats use this number, not the number of characters or bytes.
std::size_t units(const std::vector<char32_t>& cps) {
    std::size_t n = 0;
    for (const char32_t c : cps) n += c >= 0x10000 ? 2 : 1;
    return n;
}

// A BIFF8 string before its header is written. When high is set, bytes is twice as long as count.
struct Chars {
    std::string bytes;  // the characters, compressed or UTF-16
    std::size_t count;  // characters as the count states them
    // True for two bytes per unit; it becomes the flag byte of the string.
    bool high;
};

// A single code point above 0xFF switches the whole string to UTF-16. U+00E9 alone is stored as
// one byte, but next to U+20AC both take two bytes.
Chars biff8_chars(std::string_view utf8) {
    const auto cps = code_points(utf8);
    Chars out{{}, units(cps), false};
    for (const char32_t c : cps) out.high = out.high || c > 0xFF;
    if (out.high) {
        utf16(out.bytes, cps);
    } else {
        for (const char32_t c : cps) u8(out.bytes, c);
    }
    return out;
}

// A BIFF8 string with a 16-bit (or 8-bit) count and its flag byte; BIFF5: count and bytes as they are.
std::string xl_string(std::string_view text, bool biff5, bool short_count = false) {
    std::string s;
    if (biff5) {
        // BIFF5 text goes out unconverted, so its count is in bytes and the bytes are read in the
        // code page that xls_stream() declares.
        short_count ? u8(s, text.size()) : u16(s, text.size());
        s += text;
        return s;
    }
    const Chars c = biff8_chars(text);
    short_count ? u8(s, c.count) : u16(s, c.count);
    u8(s, c.high ? 1 : 0);
    return s + c.bytes;
}

// A code that is not in the table is written as 42, the value of #N/A.
std::uint8_t error_code(std::string_view code) {
    const std::pair<const char*, std::uint8_t> codes[] = {{"#NULL!", 0}, {"#DIV/0!", 7}, {"#VALUE!", 15},
                                                          {"#REF!", 23}, {"#NAME?", 29}, {"#NUM!", 36},
                                                          {"#N/A", 42}};
    for (const auto& [text, value] : codes) {
        if (code == text) return value;
    }
    return 42;
}

// Tells whether a number fits the 30-bit integer form used below: whole and under 2^29 in
// magnitude, so the shift by two bits loses nothing. 536870911 passes and 536870912 does not; NaN
// and the infinities fail a comparison.
bool rk_int(double v) {
    return v == std::floor(v) && std::fabs(v) < (1 << 29);
}

// Custom number formats by id, written to both file kinds. The xlsb styles part states their
// number as a literal 3, so a new entry needs that count changed too.
const std::pair<std::uint16_t, const char*> kFormats[] = {
    {164, "yyyy\\-mm\\-dd\\ hh:mm"}, {165, "[h]:mm"}, {166, "0.0\" days\""}};
// Number format of each cell format record. A cell's style is a position in this list, so style 3
// selects format 164; reordering would restyle existing cells. The literal 7 in xlsb_parts() must
// match the length.
const std::uint16_t kXfFormats[] = {0, 14, 46, 164, 165, 166, 21};

// Splits the string table into records of at most 8224 data bytes. The first goes out as type
// 0x00FC and starts with the counts; the others follow directly as continuations of type 0x003C.
std::string sst_records(const std::vector<std::string>& strings) {
    constexpr std::size_t kMax = 8224;
    std::vector<std::string> recs;
    std::string cur;
    u32(cur, static_cast<std::uint32_t>(strings.size()));
    u32(cur, static_cast<std::uint32_t>(strings.size()));
    for (const std::string& text : strings) {
        const Chars c = biff8_chars(text);
        const std::size_t width = c.high ? 2 : 1;
        // The count, the flag and the first unit of a string must share a record. With 8220 bytes
        // used and wide text, 8220 + 3 + 2 exceeds 8224, so a new record is begun.
        if (cur.size() + 3 + width > kMax) recs.push_back(std::exchange(cur, {}));
        u16(cur, c.count);
        u8(cur, c.high ? 1 : 0);
        for (std::size_t pos = 0; pos < c.bytes.size();) {
            // Rounded down to whole units so that a UTF-16 unit is not cut in half: 5 free bytes
            // take 4 bytes of wide text.
            const std::size_t room = (kMax - cur.size()) / width * width;
            if (room == 0) {
                recs.push_back(std::exchange(cur, {}));
                // A string that runs on repeats its flag byte at the start of the continuation.
                // pos has not moved, so the next round goes on with the same unit.
                u8(cur, c.high ? 1 : 0);
                continue;
            }
            const std::size_t take = std::min(room, c.bytes.size() - pos);
            cur.append(c.bytes, pos, take);
            pos += take;
        }
    }
    recs.push_back(cur);
    std::string out = record(0x00FC, recs[0]);
    for (std::size_t i = 1; i < recs.size(); ++i) out += record(0x003C, recs[i]);
    return out;
}

// Opens a substream; the callers pass kind 0x0005 for the workbook globals and 0x0010 for a sheet.
// The BIFF8 form is eight bytes longer.
std::string bof(bool biff5, std::uint16_t kind) {
    std::string d;
    u16(d, biff5 ? 0x0500 : 0x0600);
    u16(d, kind);
    u16(d, 0x0DBB);
    u16(d, 0x07CC);
    if (!biff5) {
        u32(d, 0);
        u32(d, 6);
    }
    return record(0x0809, d);
}

// Common start of the records that hold one cell. MULRK does not use it, because there a style
// comes with each value.
std::string cell_head(const Cell& c) {
    std::string d;
    u16(d, c.row);
    u16(d, c.col);
    u16(d, c.style);
    return d;
}

using Index = std::unordered_map<std::string_view, std::uint32_t>;

// The keys are views into the given strings, so the vector must outlive the index and stay
// unchanged. For a repeated text the first index is kept.
Index index_of(const std::vector<std::string>& strings) {
    Index out;
    for (std::size_t i = 0; i < strings.size(); ++i) out.emplace(strings[i], static_cast<std::uint32_t>(i));
    return out;
}

// Writes the cells in the order they are given, without sorting. In BIFF8 the text of each text
// cell must be in the index, otherwise at() throws.
std::string xls_sheet(const Sheet& sheet, const Index& strings, const XlsOptions& o) {
    std::string out = bof(o.biff5, 0x0010);
    const auto& cells = sheet.cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Cell& c = cells[i];
        std::string d = cell_head(c);
        switch (c.kind) {
            case Kind::Number: {
                if (!rk_int(c.number)) {
                    f64(d, c.number);
                    out += record(0x0203, d);
                    break;
                }
                // Integers in a run of neighbours go into one MULRK.
                std::size_t j = i + 1;
                // A cell joins the run only if it lies exactly j - i columns after the first: from
                // column 2 the next must be 3, then 4. A gap, a new row, another kind or a
                // fraction ends the run.
                while (j < cells.size() && cells[j].kind == Kind::Number && rk_int(cells[j].number) &&
                       cells[j].row == c.row && cells[j].col == c.col + (j - i)) {
                    ++j;
                }
                if (j - i == 1) {
                    // The integer sits above two flag bits, of which 2 marks it as an integer: 5
                    // becomes 5 << 2 | 2 = 22. Going through int32 keeps negative numbers in two's
                    // complement, so -1 becomes 0xFFFFFFFE.
                    u32(d, (static_cast<std::uint32_t>(static_cast<std::int32_t>(c.number)) << 2) | 2);
                    out += record(0x027E, d);
                    break;
                }
                std::string m;
                u16(m, c.row);
                u16(m, c.col);
                for (std::size_t k = i; k < j; ++k) {
                    u16(m, cells[k].style);
                    u32(m, (static_cast<std::uint32_t>(static_cast<std::int32_t>(cells[k].number)) << 2) | 2);
                }
                u16(m, cells[j - 1].col);
                out += record(0x00BD, m);
                // Stops on the last cell of the run, since the loop's own increment then steps
                // past it.
                i = j - 1;
                break;
            }
            case Kind::Text:
                if (o.biff5) {
                    // The string table is not written for BIFF5, so the cell record carries the
                    // text itself.
                    out += record(0x0204, d + xl_string(c.text, true));
                } else {
                    u32(d, strings.at(c.text));
                    out += record(0x00FD, d);
                }
                break;
            case Kind::Bool:
            case Kind::Error:
                // Booleans and errors share a record: the value, then a byte that tells them
                // apart. True is 01 00 and #DIV/0! is 07 01.
                u8(d, c.kind == Kind::Bool ? (c.number != 0 ? 1 : 0) : error_code(c.text));
                u8(d, c.kind == Kind::Error ? 1 : 0);
                out += record(0x0205, d);
                break;
            case Kind::FormulaNumber:
            case Kind::FormulaText:
                if (c.kind == Kind::FormulaNumber) {
                    f64(d, c.number);
                } else {
                    // Fills the eight bytes of the numeric result. FF FF at the end marks a result
                    // that is not a number, and the text itself follows in the separate 0x0207
                    // record.
                    d += std::string(6, '\0') + "\xFF\xFF";
                }
                u16(d, 0);
                u32(d, 0);
                // The formula length is zero, so the record holds just the stored result.
                u16(d, 0);
                out += record(0x0006, d);
                if (c.kind == Kind::FormulaText) out += record(0x0207, xl_string(c.text, o.biff5));
                break;
        }
    }
    // This empty end record is four bytes long and must stay last: xls_stream() inserts extra
    // records right before it.
    return out + record(0x000A, "");
}

// Lists the distinct texts of text cells in order of first use across the sheets; the position is
// the index that cells store. Formula texts are left out because they are written with their cell.
std::vector<std::string> shared_strings(const Book& book) {
    std::vector<std::string> out;
    std::unordered_set<std::string_view> seen;
    for (const Sheet& s : book.sheets) {
        for (const Cell& c : s.cells) {
            if (c.kind == Kind::Text && seen.insert(c.text).second) out.push_back(c.text);
        }
    }
    return out;
}

// The length field has 16 bits and nothing is split here, so long data must be divided by the
// caller, as sst_records() does.
std::string record(std::uint16_t type, std::string_view data) {
    std::string s;
    u16(s, type);
    u16(s, static_cast<unsigned>(data.size()));
    s += data;
    return s;
}

// Builds the whole workbook stream: the globals, with a record for each sheet, and then the sheets
// themselves. BIFF5 gets an empty string list.
std::string xls_stream(const Book& book, const XlsOptions& o) {
    const std::vector<std::string> strings = o.biff5 ? std::vector<std::string>{} : shared_strings(book);
    std::string g = bof(o.biff5, 0x0005);
    std::string d;
    // 1200 is the code page number of UTF-16, while BIFF5 has to name the one its bytes are in.
    u16(d, o.biff5 ? o.code_page : 1200);
    g += record(0x0042, d);
    d.clear();
    u16(d, book.date1904 ? 1 : 0);
    g += record(0x0022, d);
    for (const auto& [id, code] : kFormats) {
        d.clear();
        u16(d, id);
        // The last argument picks the width of the length field: one byte in BIFF5, two in BIFF8.
        g += record(0x041E, d + xl_string(code, o.biff5, o.biff5));
    }
    for (const std::uint16_t id : kXfFormats) {
        d.clear();
        u16(d, 0);
        u16(d, id);
        // Just the number format is set; zeros fill the record up to 16 bytes in BIFF5 and 20 in
        // BIFF8.
        d += std::string(o.biff5 ? 12 : 16, '\0');
        g += record(0x00E0, d);
    }
    g += o.before_sheets;
    // With no_sst the table is omitted, but text cells still store their indexes into it.
    if (!o.biff5 && !o.no_sst) g += sst_records(strings);
    std::vector<std::size_t> offsets;
    for (const Sheet& s : book.sheets) {
        // The record's data begins after its four-byte header, and the sheet's offset is the first
        // field there. It stays zero until the position is known.
        offsets.push_back(g.size() + 4);
        d = std::string(4, '\0');
        u8(d, 0);
        u8(d, 0);
        g += record(0x0085, d + xl_string(s.name, o.biff5, true));
    }
    g += record(0x000A, "");
    const Index index = index_of(strings);
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        // Must come before the sheet is appended, while the size of g is still the position where
        // that sheet will start.
        put_at(g, offsets[i], static_cast<std::uint32_t>(g.size()));
        std::string sheet = xls_sheet(book.sheets[i], index, o);
        // Minus 4 lands just before the sheet's end record, so the extra records come after its
        // cells but still belong to the sheet.
        if (i == 0) sheet.insert(sheet.size() - 4, o.in_first_sheet);
        g += sheet;
    }
    return g;
}

// Lays out a compound file in 512-byte sectors. Sector numbers are handed out first: table, DIFAT,
// directory, mini table, mini stream, large streams. The bytes must then be written in exactly
// that order, because a sector's number is its position after the header.
std::string compound_file(const std::vector<Stream>& streams, const CfbOptions& o) {
    constexpr std::uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF;
    constexpr std::size_t kSector = 512;
    const auto sectors_of = [](std::size_t bytes) { return (bytes + kSector - 1) / kSector; };
    std::string mini;
    std::vector<std::uint32_t> mini_fat, starts;
    std::vector<std::size_t> big;  // indices of the large streams
    for (std::size_t i = 0; i < streams.size(); ++i) {
        const std::string& data = streams[i].data;
        // From 4096 bytes on, the cutoff also stated in the header, a stream gets sectors of its
        // own. The 0 keeps starts aligned with streams until the real number is assigned.
        if (data.size() >= 4096) {
            starts.push_back(0);
            big.push_back(i);
            continue;
        }
        // Smaller streams are packed into 64-byte mini sectors. 100 bytes take two: the first
        // entry points to the second, the second holds kEnd, and the data is padded to 128. An
        // empty stream takes none and starts at kEnd.
        const auto first = static_cast<std::uint32_t>(mini.size() / 64);
        const std::size_t n = (data.size() + 63) / 64;
        starts.push_back(n == 0 ? kEnd : first);
        for (std::size_t k = 0; k < n; ++k) mini_fat.push_back(k + 1 < n ? first + k + 1 : kEnd);
        mini += data;
        mini.resize(mini.size() + (64 - mini.size() % 64) % 64, '\0');
    }
    // One more entry than there are streams, for the root. At 128 bytes each, four streams make
    // 640 bytes and so two sectors.
    const std::size_t dir_n = sectors_of((streams.size() + 1) * 128);
    const std::size_t minifat_n = sectors_of(mini_fat.size() * 4);
    const std::size_t mini_n = sectors_of(mini.size());
    std::size_t data_n = dir_n + minifat_n + mini_n;
    for (const std::size_t i : big) data_n += sectors_of(streams[i].data.size());
    // The header lists the first 109 table sectors (none with `difat_only`); DIFAT sectors hold 127 more
    // each, and the table covers its own sectors and theirs.
    const std::size_t in_header = o.difat_only ? 0 : 109;
    std::size_t fat_n = 1, difat_n = 0;
    // The table needs an entry for its own sectors too, so its size depends on itself and is
    // raised until it fits. 127 data sectors fit one table sector, as 1 + 127 = 128; with 128 data
    // sectors two are needed.
    for (;;) {
        // Adding 126 rounds up, so 110 table sectors, one more than the header holds, already need
        // a DIFAT sector.
        difat_n = fat_n > in_header ? (fat_n - in_header + 126) / 127 : 0;
        if (fat_n * 128 >= fat_n + difat_n + data_n) break;
        ++fat_n;
    }

    std::vector<std::uint32_t> fat(fat_n * 128, kFree);
    std::uint32_t next = 0;
    // Table sectors come first, so their numbers run from 0 to fat_n - 1; the header and DIFAT
    // lists below rely on that. They and the DIFAT sectors carry special marks here instead of
    // chain links.
    for (std::size_t i = 0; i < fat_n; ++i) fat[next++] = 0xFFFFFFFD;
    const std::uint32_t difat = difat_n > 0 ? next : kEnd;
    for (std::size_t i = 0; i < difat_n; ++i) fat[next++] = 0xFFFFFFFC;
    // Claims the next n sectors as one chain and returns its first number. With next at 5 and n at
    // 3 it stores 6, 7 and kEnd and returns 5; for n of 0 it claims nothing and returns kEnd.
    const auto run = [&](std::size_t n) {
        const std::uint32_t first = next;
        for (std::size_t k = 0; k < n; ++k, ++next) fat[next] = k + 1 < n ? next + 1 : kEnd;
        return n == 0 ? kEnd : first;
    };
    const std::uint32_t dir = run(dir_n);
    const std::uint32_t minifat = run(minifat_n);
    const std::uint32_t mini_start = run(mini_n);
    for (const std::size_t i : big) starts[i] = run(sectors_of(streams[i].data.size()));

    std::string out;
    // The header takes exactly 512 bytes: 76 up to the list of table sectors, then 109 entries of
    // four bytes. Sector 0 therefore starts at offset 512.
    out += "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(16, '\0');
    u16(out, 0x3E);
    u16(out, 3);
    u16(out, 0xFFFE);
    // Sector sizes as powers of two: 2^9 = 512 must agree with kSector, and 2^6 = 64 on the next
    // line with the packing of small streams.
    u16(out, 9);
    u16(out, 6);
    out += std::string(10, '\0');
    u32(out, static_cast<std::uint32_t>(fat_n));
    u32(out, dir);
    u32(out, 0);
    u32(out, 4096);
    u32(out, minifat);
    u32(out, static_cast<std::uint32_t>(minifat_n));
    u32(out, difat);
    u32(out, static_cast<std::uint32_t>(difat_n));
    for (std::uint32_t i = 0; i < 109; ++i) u32(out, i < in_header && i < fat_n ? i : kFree);
    // Fills with zeros up to the next sector boundary; the outer remainder makes it add nothing
    // when the size is already there.
    const auto pad = [&] { out.resize(out.size() + (kSector - out.size() % kSector) % kSector, '\0'); };
    for (const std::uint32_t e : fat) u32(out, e);
    for (std::size_t d = 0; d < difat_n; ++d) {
        for (std::size_t k = 0; k < 127; ++k) {
            // With 109 sectors listed in the header, the first DIFAT sector lists 109 to 235. Its
            // last four bytes link to the next DIFAT sector or end the chain.
            const std::size_t f = in_header + d * 127 + k;
            u32(out, f < fat_n ? static_cast<std::uint32_t>(f) : kFree);
        }
        u32(out, d + 1 < difat_n ? difat + static_cast<std::uint32_t>(d) + 1 : kEnd);
    }
    // Appends one directory entry of 128 bytes. The name has a fixed field of 64 bytes including
    // its closing zero, so it may have at most 31 UTF-16 units.
    const auto entry = [&](std::string_view name, std::uint8_t type, std::uint32_t child, std::uint32_t right,
                           std::uint32_t start, std::uint32_t size) {
        std::string e;
        utf16(e, code_points(name));
        u16(e, 0);
        // The stored length is in bytes and includes the closing zero: 10 for "Book".
        const std::size_t name_bytes = e.size();
        e.resize(64, '\0');
        u16(e, static_cast<unsigned>(name_bytes));
        u8(e, type);
        u8(e, 1);
        u32(e, kFree);
        u32(e, right);
        u32(e, child);
        e.resize(0x74, '\0');
        u32(e, start);
        u32(e, size);
        u32(e, 0);
        out += e;
    };
    // Entry 0 is the root. Its start and size describe the mini stream that holds the small
    // streams, and its child is the first stream, if there is one.
    entry("Root Entry", 5, streams.empty() ? kFree : 1, kFree, mini_start,
          static_cast<std::uint32_t>(mini.size()));
    for (std::size_t i = 0; i < streams.size(); ++i) {
        // Stream i is entry i + 1 and links to entry i + 2 on its right, so the directory is a
        // plain chain in the given order.
        entry(streams[i].name, 2, kFree, i + 1 < streams.size() ? static_cast<std::uint32_t>(i + 2) : kFree,
              starts[i], static_cast<std::uint32_t>(streams[i].data.size()));
    }
    pad();
    for (const std::uint32_t e : mini_fat) u32(out, e);
    pad();
    out += mini;
    pad();
    for (const std::size_t i : big) {
        out += streams[i].data;
        pad();
    }
    return out;
}

// Readers find the workbook by its stream name, which differs between the two versions.
std::vector<std::uint8_t> xls(const Book& book, const XlsOptions& options) {
    const std::string file =
        compound_file({{options.biff5 ? "Book" : "Workbook", xls_stream(book, options)}});
    return {file.begin(), file.end()};
}

// Type and length are stored seven bits to a byte, low bits first, with the high bit set while
// more follow: type 156 becomes 9C 01 and a length of 300 becomes AC 02. The type gets at most two
// bytes, so it must be below 16384. Empty data still writes a length byte of 0.
std::string record12(std::uint32_t type, std::string_view data) {
    std::string s;
    u8(s, (type & 0x7F) | (type > 0x7F ? 0x80 : 0));
    if (type > 0x7F) u8(s, (type >> 7) & 0x7F);
    std::size_t size = data.size();
    do {
        u8(s, (size & 0x7F) | (size > 0x7F ? 0x80 : 0));
        size >>= 7;
    } while (size > 0);
    return s + std::string(data);
}

// An xlsb string has a 32-bit count of UTF-16 units and no one-byte form, unlike the strings of
// BIFF8.
std::string wide(std::string_view utf8) {
    const auto cps = code_points(utf8);
    std::string s;
    u32(s, static_cast<std::uint32_t>(units(cps)));
    utf16(s, cps);
    return s;
}

// Returns names and contents of the package parts; the caller puts them into a package. Sheet
// parts come last, once the string index exists.
std::vector<std::pair<std::string, std::string>> xlsb_parts(const Book& book) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const auto relation = [&](const std::string& id, const std::string& type, const std::string& target) {
        return "<Relationship Id=\"" + id + "\" Type=\"" + rel + type + "\" Target=\"" + target + "\"/>";
    };
    const std::string rels_open =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<std::pair<std::string, std::string>> parts;
    parts.emplace_back("[Content_Types].xml",
                       "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    parts.emplace_back("_rels/.rels", rels_open + relation("rId1", "officeDocument", "xl/workbook.bin") +
                                          "</Relationships>");
    std::string rels = rels_open;
    std::string wb = record12(131, "");
    std::string d;
    u32(d, book.date1904 ? 1 : 0);
    u32(d, 0);
    u32(d, 0);
    wb += record12(153, d + wide(""));
    wb += record12(143, "");
    // The same number n ties the workbook entry, the relationship and the part name together; the
    // loop that writes the sheets must build the same name.
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        d.clear();
        u32(d, 0);
        u32(d, static_cast<std::uint32_t>(i + 1));
        wb += record12(156, d + wide("rId" + n) + wide(book.sheets[i].name));
        rels += relation("rId" + n, "worksheet", "worksheets/sheet" + n + ".bin");
    }
    wb += record12(144, "") + record12(132, "");
    rels += relation("rIdS", "sharedStrings", "sharedStrings.bin") + relation("rIdT", "styles", "styles.bin");
    parts.emplace_back("xl/workbook.bin", wb);
    parts.emplace_back("xl/_rels/workbook.bin.rels", rels + "</Relationships>");

    std::string st = record12(278, "");
    d.clear();
    u32(d, 3);
    st += record12(615, d);
    for (const auto& [id, code] : kFormats) {
        d.clear();
        u16(d, id);
        st += record12(44, d + wide(code));
    }
    st += record12(616, "");
    d.clear();
    u32(d, 7);
    st += record12(617, d);
    for (const std::uint16_t id : kXfFormats) {
        d.clear();
        u16(d, 0);
        u16(d, id);
        st += record12(47, d + std::string(12, '\0'));
    }
    st += record12(618, "") + record12(279, "");
    parts.emplace_back("xl/styles.bin", st);

    const std::vector<std::string> strings = shared_strings(book);
    d.clear();
    u32(d, static_cast<std::uint32_t>(strings.size()));
    u32(d, static_cast<std::uint32_t>(strings.size()));
    std::string sst = record12(159, d);
    // The leading zero byte holds the flags of a plain string without formatting.
    for (const std::string& s : strings) sst += record12(19, std::string(1, '\0') + wide(s));
    parts.emplace_back("xl/sharedStrings.bin", sst + record12(160, ""));
    const Index index = index_of(strings);

    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        std::string sh = record12(129, "") + record12(148, std::string(16, '\0')) + record12(145, "");
        // Stands for no row yet, so that the first cell opens one.
        std::uint32_t row = UINT32_MAX;
        for (const Cell& c : book.sheets[i].cells) {
            // A row record precedes its cells and is written whenever the row changes, so the
            // cells of a row must stand together in the list.
            if (c.row != row) {
                row = c.row;
                d.clear();
                u32(d, row);
                sh += record12(0, d + std::string(13, '\0'));
            }
            d.clear();
            u32(d, c.col);
            u32(d, c.style);
            switch (c.kind) {
                case Kind::Number:
                    if (rk_int(c.number)) {
                        // Same integer form as in xls, but neighbouring cells are not merged here.
                        u32(d, (static_cast<std::uint32_t>(static_cast<std::int32_t>(c.number)) << 2) | 2);
                        sh += record12(2, d);
                    } else {
                        f64(d, c.number);
                        sh += record12(5, d);
                    }
                    break;
                case Kind::Text:
                    u32(d, index.at(c.text));
                    sh += record12(7, d);
                    break;
                case Kind::Bool:
                    u8(d, c.number != 0 ? 1 : 0);
                    sh += record12(4, d);
                    break;
                case Kind::Error:
                    u8(d, error_code(c.text));
                    sh += record12(3, d);
                    break;
                case Kind::FormulaNumber:
                    f64(d, c.number);
                    // The ten zero bytes cover the flags and an empty formula, leaving the stored
                    // result alone.
                    sh += record12(9, d + std::string(10, '\0'));
                    break;
                case Kind::FormulaText:
                    // Unlike in xls, the text result sits inside the formula record.
                    sh += record12(8, d + wide(c.text) + std::string(10, '\0'));
                    break;
            }
        }
        sh += record12(146, "") + record12(130, "");
        parts.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".bin", sh);
    }
    return parts;
}

}  // namespace binary_book
