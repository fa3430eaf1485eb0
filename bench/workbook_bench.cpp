// Workbook reading speed on generated workbooks of 5,000,000 cells (100,000 rows of 50 cells: shared
// strings, integers, 15-digit floats, dates and formulas with cached values): `sheets::open` with the row
// cap 50,000 (the rest counted; target 1.2 s for the xlsx, and for the same grid as common tools write it:
// inline strings, formulas without saved values), beside `ssconvert` (target ratio >= 10),
// `xlsx2csv`, python3-openpyxl in read-only mode and python3's zipfile with ElementTree's iterparse, on the
// same files; the same cells as an ods beside `ssconvert` and the python3 pair, and as an xlsb (target: at
// most half the xlsx's time; no Debian tool reads xlsb). A legacy workbook (xls) of about 50 MB, three
// sheets of BIFF8 records, opened whole (target 0.5 s) beside python3-xlrd (target ratio >= 10) and
// `ssconvert`. A peer that is not installed is reported as missing.
// Our figures are what the user feels: the program re-launches itself with the allocator's large-page
// settings before it opens anything (`sys::restart_with_large_pages`), and so does this bench, saying so in
// its output ("--small-pages" runs without them); the peers run with the environment the bench was given.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>
#include <zip.h>

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/sheets/sheets.hpp"
#include "ostrel_core/sys/large_pages.hpp"
#include "sheets/binary_book.hpp"
#include "support/timing.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace sheets = ostrel_content::sheets;

constexpr int kRows = 100'000;
constexpr int kCols = 50;
constexpr std::size_t kCap = 50'000;
constexpr int kStrings = 1000;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

std::string column(int i) {
    std::string name;
    for (++i; i > 0; i = (i - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (i - 1) % 26));
    return name;
}

// The value of a cell as text and how it is typed: 0 string index, 1 integer, 2 float, 3 date, 4 formula.
int kind_of(int col) {
    if (col % 10 == 0) return 0;
    if (col % 10 < 4) return 1;
    if (col % 10 < 7) return 2;
    if (col % 10 < 9) return 3;
    return 4;
}

std::string number(int r, int c) {
    switch (kind_of(c)) {
        case 1:
            return std::to_string((r * 7919 + c * 104729) % 1000000);
        case 2: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.15g", (r * 31 + c) / 7.0);
            return buf;
        }
        case 3: {
            char buf[40];
            std::snprintf(buf, sizeof buf, "%.10f", 40000 + (r % 5000) + c / 48.0);
            return buf;
        }
        default:
            return std::to_string(r + c);
    }
}

// A float as python writes it (the shortest text that reads back as the same number: up to 17 digits).
std::string shortest(double d) {
    char buf[40];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, end);
}

// The sheet as spreadsheet programs save it: shared strings, styled numbers and dates, rows with spans,
// formulas with their saved values; or (`common`) as common tools write it (openpyxl, for one): every
// text an inline string, numbers typed but without spans, floats as python writes them, dates as styled
// numbers, formulas with an empty saved value and no dimension (a writer that streams its rows,
// openpyxl's write-only mode, leaves it out).
std::string sheet_xml(bool common = false) {
    std::string x;
    x.reserve(std::size_t{300} << 20);
    if (common) {
        x = "<worksheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetPr><outlinePr "
            "summaryBelow=\"1\" summaryRight=\"1\"/><pageSetUpPr/></sheetPr><sheetViews><sheetView "
            "workbookViewId=\"0\"><selection activeCell=\"A1\" sqref=\"A1\"/>"
            "</sheetView></sheetViews><sheetFormatPr baseColWidth=\"8\" defaultRowHeight=\"15\"/><sheetData>";
    } else {
        x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension "
            "ref=\"A1:" +
            column(kCols - 1) + std::to_string(kRows) + "\"/><sheetData>";
    }
    std::vector<std::string> cols;
    for (int c = 0; c < kCols; ++c) cols.push_back(column(c));
    for (int r = 1; r <= kRows; ++r) {
        const std::string rs = std::to_string(r);
        x += "<row r=\"" + rs + (common ? "\">" : "\" spans=\"1:50\">");
        for (int c = 0; c < kCols; ++c) {
            const int k = kind_of(c);
            x += "<c r=\"" + cols[c] + rs + "\"";
            const std::string formula = "<f>SUM(" + cols[1] + rs + ":" + cols[3] + rs + ")</f>";
            if (common) {
                if (k == 0)
                    x += " t=\"inlineStr\"><is><t>word " + std::to_string((r + c) % kStrings) +
                         "</t></is></c>";
                else if (k == 4)
                    x += ">" + formula + "<v></v></c>";
                else if (k == 3)
                    x += " s=\"1\" t=\"n\"><v>" + shortest(std::strtod(number(r, c).c_str(), nullptr)) +
                         "</v></c>";
                else if (k == 2)
                    x += " t=\"n\"><v>" + shortest((r * 31 + c) / 7.0) + "</v></c>";
                else
                    x += " t=\"n\"><v>" + number(r, c) + "</v></c>";
                continue;
            }
            if (k == 0) x += " t=\"s\"";
            if (k == 3) x += " s=\"1\"";
            if (k == 2) x += " s=\"2\"";
            x += '>';
            if (k == 4) x += formula;
            x += "<v>" + (k == 0 ? std::to_string((r + c) % kStrings) : number(r, c)) + "</v></c>";
        }
        x += "</row>";
    }
    x += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\"/></worksheet>";
    return x;
}

std::string content_xml() {
    std::string x;
    x.reserve(std::size_t{600} << 20);
    x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"Data\"><table:table-column "
        "table:number-columns-repeated=\"50\"/>";
    for (int r = 1; r <= kRows; ++r) {
        x += "<table:table-row table:style-name=\"ro1\">";
        for (int c = 0; c < kCols; ++c) {
            const int k = kind_of(c);
            if (k == 0) {
                x += "<table:table-cell office:value-type=\"string\"><text:p>word " +
                     std::to_string((r + c) % kStrings) + "</text:p></table:table-cell>";
            } else if (k == 3) {
                x += "<table:table-cell table:style-name=\"ce1\" office:value-type=\"date\" "
                     "office:date-value=\"2012-01-0" +
                     std::to_string(1 + c % 9) + "T10:10:10\"><text:p>01/0" + std::to_string(1 + c % 9) +
                     "/12</text:p></table:table-cell>";
            } else {
                const std::string v = number(r, c);
                x += "<table:table-cell office:value-type=\"float\" office:value=\"" + v + "\"><text:p>" + v +
                     "</text:p></table:table-cell>";
            }
        }
        x += "</table:table-row>";
    }
    x += "</table:table></office:spreadsheet></office:body></office:document-content>";
    return x;
}

std::vector<std::uint8_t> zip_of(const std::vector<std::pair<std::string, const std::string*>>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : parts) {
        zip_source_t* s = zip_source_buffer(za, data->data(), data->size(), 0);
        const zip_int64_t i = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
        if (name == "mimetype") zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
    }
    if (zip_close(za) != 0) std::abort();
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

std::vector<std::uint8_t> xlsx_bytes(const std::string& sheet, bool shared_strings = true) {
    const std::string types =
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/"
        "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet."
        "main+xml\"/><Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
        "worksheet+xml\"/><Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
        "sharedStrings+xml\"/><Override PartName=\"/xl/styles.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
        "styles+xml\"/></Types>";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string root =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"" +
        rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const std::string book =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"" +
        rel.substr(0, rel.size() - 1) +
        "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string book_rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
        "relationships\"><Relationship Id=\"rId1\" Type=\"" +
        rel +
        "worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
        "Type=\"" +
        rel +
        "sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" "
        "Type=\"" +
        rel + "styles\" Target=\"styles.xml\"/></Relationships>";
    std::string strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (int i = 0; i < kStrings; ++i) strings += "<si><t>word " + std::to_string(i) + "</t></si>";
    strings += "</sst>";
    const std::string styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
        "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
        "<borders count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf "
        "numFmtId=\"0\"/></cellStyleXfs><cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf "
        "numFmtId=\"22\" applyNumberFormat=\"1\"/><xf numFmtId=\"2\" "
        "applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
    std::vector<std::pair<std::string, const std::string*>> parts = {
        {"[Content_Types].xml", &types},     {"_rels/.rels", &root},
        {"xl/workbook.xml", &book},          {"xl/_rels/workbook.xml.rels", &book_rels},
        {"xl/sharedStrings.xml", &strings},  {"xl/styles.xml", &styles},
        {"xl/worksheets/sheet1.xml", &sheet}};
    // Without shared strings the part is left out, as writers that inline their texts do; the relation
    // naming it stays, pointing nowhere, which readers must bear.
    if (!shared_strings) parts.erase(parts.begin() + 4);
    return zip_of(parts);
}

std::vector<std::uint8_t> ods_bytes(const std::string& content) {
    const std::string mime = "application/vnd.oasis.opendocument.spreadsheet";
    const std::string manifest =
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.3\"><manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/><manifest:file-entry "
        "manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>";
    return zip_of({{"mimetype", &mime}, {"content.xml", &content}, {"META-INF/manifest.xml", &manifest}});
}

// The cells of `sheet_xml` (dates in a date-time style) for the binary writers; `rows` rows of `cols`.
binary_book::Sheet binary_sheet(const std::string& name, int rows, int cols) {
    binary_book::Sheet sheet{name, {}};
    sheet.cells.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            binary_book::Cell cell;
            cell.row = static_cast<std::uint32_t>(r);
            cell.col = static_cast<std::uint32_t>(c);
            switch (kind_of(c)) {
                case 0:
                    cell.kind = binary_book::Kind::Text;
                    cell.text = "word " + std::to_string((r + c) % kStrings);
                    break;
                case 3:
                    cell.number = std::strtod(number(r, c).c_str(), nullptr);
                    cell.style = 3;
                    break;
                case 4:
                    cell.kind = binary_book::Kind::FormulaNumber;
                    cell.number = r + c;
                    break;
                default:
                    cell.number = std::strtod(number(r, c).c_str(), nullptr);
            }
            sheet.cells.push_back(std::move(cell));
        }
    }
    return sheet;
}

std::vector<std::uint8_t> xlsb_bytes(const binary_book::Book& book) {
    const auto parts = binary_book::xlsb_parts(book);
    std::vector<std::pair<std::string, const std::string*>> refs;
    for (const auto& [name, data] : parts) refs.emplace_back(name, &data);
    return zip_of(refs);
}

// CPU time of this process in ms: on a shared machine wall time also counts waiting for a core.
double cpu_now_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The best CPU time of the last `best_open`.
double best_cpu = 0;

double best_open(const std::vector<std::uint8_t>& bytes, int n, sheets::Book& out, std::size_t cap = kCap) {
    double best = 1e18;
    best_cpu = 1e18;
    for (int i = 0; i < n; ++i) {
        auto copy = bytes;
        const double c0 = cpu_now_ms();
        const auto t0 = Clock::now();
        auto book = sheets::open(std::move(copy), cap);
        best = std::min(best, ms_since(t0));
        best_cpu = std::min(best_cpu, cpu_now_ms() - c0);
        if (!book) std::abort();
        out = std::move(*book);
    }
    return best;
}

// A hash of every cell text, row break, sheet name and count of a book (FNV-1a): two builds that read a
// workbook alike print the same.
unsigned long long book_hash(const sheets::Book& book) {
    std::uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](std::string_view s) {
        for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        h = (h ^ 0x100) * 1099511628211ULL;
    };
    for (const auto& s : book.sheets) {
        mix(s.name);
        mix(std::to_string(s.more_rows) + " " + std::to_string(s.more_cols) + " " +
            std::to_string(s.table.width));
        for (const auto& row : s.table.rows) {
            mix("\n");
            for (const auto& cell : row) mix(cell);
        }
    }
    return static_cast<unsigned long long>(h);
}

using bench_timing::have;

double timed_system(const std::string& cmd) {
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return ms_since(t0);
}

// "--ours" leaves the peers out (for profiling our side alone).
bool ours_only = false;

void peer(const char* label, bool present, const std::string& cmd, double ours, const char* target) {
    if (ours_only) return;
    if (!present) {
        std::printf("  %-34s missing\n", label);
        return;
    }
    const double ms = timed_system(cmd);
    if (ms < 0) {
        std::printf("  %-34s failed\n", label);
        return;
    }
    std::printf("  %-34s %9.1f ms  ratio %.1f%s\n", label, ms, ms / ours, target);
}

void write_file(const std::filesystem::path& p, const std::vector<std::uint8_t>& data) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// The first python3 that has the module (the one on the PATH may be another than the system's); empty when
// none has it.
std::string python_with(const char* module) {
    for (const char* py : {"python3", "/usr/bin/python3"}) {
        if (std::system((std::string(py) + " -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0)
            return py;
    }
    return {};
}

// Opening a small hostile workbook: the best time of 20, the first (the heap not yet grown to it) and the
// bytes the book holds afterwards.
void small_case(const char* label, const std::vector<std::uint8_t>& bytes, std::size_t cap) {
    double best = 1e18;
    double first = 0;
    std::size_t held = 0;
    for (int i = 0; i < 20; ++i) {
        auto copy = bytes;
        const std::size_t before = mallinfo2().uordblks;
        const auto t0 = Clock::now();
        auto book = sheets::open(std::move(copy), cap);
        const double ms = ms_since(t0);
        best = std::min(best, ms);
        if (i == 0) first = ms;
        held = mallinfo2().uordblks - before;
        if (!book) std::abort();
    }
    std::printf("  %-46s %6.2f ms (first %6.2f)  %6.2f MB held (targets 10 ms, 10 MB)\n", label, best, first,
                static_cast<double>(held) / 1e6);
}

}  // namespace

// Sections named on the command line ("small", "xlsx", "common", "ods", "xlsb", "xls") run alone; none runs
// all. The xlsb section measures the xlsx's time too, without its peers; "--ours" measures ours alone.
int main(int argc, char** argv) {
    bool small_pages = false;
    int sections = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--small-pages") {
            small_pages = true;
        } else if (std::string_view(argv[i]) == "--ours") {
            ours_only = true;
        } else {
            ++sections;
        }
    }
    const auto want = [&](std::string_view section) {
        if (sections == 0) return true;
        for (int i = 1; i < argc; ++i) {
            if (section == argv[i]) return true;
        }
        return false;
    };
    // The environment as given is kept for the peers across the restart ("-" when it had no tunables).
    constexpr const char* kGiven = "WORKBOOK_BENCH_GIVEN_TUNABLES";
    if (!std::getenv(kGiven)) {
        const char* given = std::getenv("GLIBC_TUNABLES");
        setenv(kGiven, given ? (std::string("=") + given).c_str() : "-", 1);
    }
    if (small_pages) {
        // The user's choice of small pages, which the restart respects.
        if (!std::getenv("GLIBC_TUNABLES")) setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", 1);
    } else {
        ostrel_core::sys::restart_with_large_pages(argv);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known: the peers are slow
    const char* ours_tunables = std::getenv("GLIBC_TUNABLES");
    std::printf(
        "our heap: GLIBC_TUNABLES=%s (%s)\n", ours_tunables ? ours_tunables : "",
        small_pages ? "--small-pages" : "as quondel-tui re-launches itself; --small-pages runs without");
    if (const std::string given = std::getenv(kGiven); given == "-") {
        unsetenv("GLIBC_TUNABLES");
    } else {
        setenv("GLIBC_TUNABLES", given.c_str() + 1, 1);
    }
    if (want("small")) {
        std::printf("small hostile workbooks, row cap %zu:\n", kCap);
        const std::string far =
            "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c "
            "r=\"XFD1048576\"><v>2</v></c></row>";
        const std::string sheet =
            "<worksheet><dimension ref=\"A1:XFD1048576\"/><sheetData>" + far + "</sheetData></worksheet>";
        small_case("xlsx with two distant cells", xlsx_bytes(sheet), kCap);
        const std::string content =
            "<office:document-content><office:body><office:spreadsheet><table:table table:name=\"R\">"
            "<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell "
            "office:value-type=\"float\" "
            "office:value=\"1\"/><table:table-cell "
            "table:number-columns-repeated=\"16383\"/></table:table-row>"
            "<table:table-row table:number-rows-repeated=\"999999999\"><table:table-cell "
            "table:number-columns-repeated=\"999999999\"/></table:table-row></table:table></"
            "office:spreadsheet>"
            "</office:body></office:document-content>";
        small_case("ods of one filled row repeated 2^20 times", ods_bytes(content), kCap);
        const std::string filled =
            "<office:document-content><office:body><office:spreadsheet><table:table table:name=\"R\">"
            "<table:table-row table:number-rows-repeated=\"999999999\"><table:table-cell "
            "table:number-columns-repeated=\"999999999\" office:value-type=\"string\"><text:p>X</text:p>"
            "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
            "</office:document-content>";
        small_case("ods of one cell filled 10^9 x 10^9 times", ods_bytes(filled), kCap);
        small_case("the same without a row cap", ods_bytes(filled), 0);
    }
    const auto dir =
        std::filesystem::temp_directory_path() / ("workbook_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const bool ssconvert = have("ssconvert");
    const bool py = have("python3");
    const std::string iterparse =
        "python3 -c 'import sys, zipfile, xml.etree.ElementTree as E\n"
        "z = zipfile.ZipFile(sys.argv[1]); n = 0\n"
        "for ev, el in E.iterparse(z.open(sys.argv[2])):\n"
        "    if el.tag.endswith(sys.argv[3]): n += 1; el.clear()\n"
        "' ";

    double xlsx_ms = 0;
    if (want("xlsx") || want("xlsb")) {
        const std::string sheet = sheet_xml();
        const auto bytes = xlsx_bytes(sheet);
        std::printf("xlsx: %d cells, sheet XML %.0f MB, package %.1f MB\n", kRows * kCols,
                    static_cast<double>(sheet.size()) / 1e6, static_cast<double>(bytes.size()) / 1e6);
        sheets::Book book;
        const double ours = best_open(bytes, 3, book);
        xlsx_ms = ours;
        std::printf(
            "  sheets::open, row cap %zu       %9.1f ms  cpu %.1f ms  (target 1200 ms; %zu rows kept, %llu "
            "counted; cells hash %016llx)\n",
            kCap, ours, best_cpu, book.sheets[0].table.rows.size(),
            static_cast<unsigned long long>(book.sheets[0].more_rows), book_hash(book));
        if (want("xlsx")) {
            const std::string file = (dir / "book.xlsx").string();
            write_file(file, bytes);
            peer("ssconvert to CSV", ssconvert,
                 "ssconvert '" + file + "' '" + (dir / "out.csv").string() + "' 2>/dev/null", ours,
                 " (target >= 10)");
            peer("xlsx2csv", have("xlsx2csv"), "xlsx2csv '" + file + "' > /dev/null", ours, "");
            const std::string openpyxl = python_with("openpyxl");
            peer("python3 openpyxl read-only", !openpyxl.empty(),
                 openpyxl +
                     " -c 'import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                     "n = sum(1 for row in wb.worksheets[0].iter_rows(values_only=True))\n' '" +
                     file + "'",
                 ours, "");
            peer("python3 zipfile + iterparse", py,
                 iterparse + "'" + file + "' xl/worksheets/sheet1.xml '}c'", ours, "");
        }
    }
    if (want("common")) {
        const std::string sheet = sheet_xml(true);
        const auto bytes = xlsx_bytes(sheet, false);
        std::printf(
            "xlsx as common tools write it (openpyxl's form: inline strings, formulas without values, "
            "dates as styled numbers): %d cells, sheet XML %.0f MB, package %.1f MB\n",
            kRows * kCols, static_cast<double>(sheet.size()) / 1e6, static_cast<double>(bytes.size()) / 1e6);
        sheets::Book book;
        const double ours = best_open(bytes, 3, book);
        std::printf(
            "  sheets::open, row cap %zu       %9.1f ms  cpu %.1f ms  (target 1200 ms; %zu rows kept, %llu "
            "counted; cells hash %016llx)\n",
            kCap, ours, best_cpu, book.sheets[0].table.rows.size(),
            static_cast<unsigned long long>(book.sheets[0].more_rows), book_hash(book));
        const std::string file = (dir / "common.xlsx").string();
        write_file(file, bytes);
        peer("xlsx2csv", have("xlsx2csv"), "xlsx2csv '" + file + "' > /dev/null", ours, "");
        peer("python3 zipfile + iterparse", py, iterparse + "'" + file + "' xl/worksheets/sheet1.xml '}c'",
             ours, "");
    }
    if (want("ods")) {
        const std::string content = content_xml();
        const auto bytes = ods_bytes(content);
        std::printf("ods: %d cells, content.xml %.0f MB, package %.1f MB\n", kRows * kCols,
                    static_cast<double>(content.size()) / 1e6, static_cast<double>(bytes.size()) / 1e6);
        sheets::Book book;
        const double ours = best_open(bytes, 3, book);
        std::printf("  sheets::open, row cap %zu       %9.1f ms  (%zu rows kept, %llu counted)\n", kCap, ours,
                    book.sheets[0].table.rows.size(),
                    static_cast<unsigned long long>(book.sheets[0].more_rows));
        const std::string file = (dir / "book.ods").string();
        write_file(file, bytes);
        peer("ssconvert to CSV", ssconvert,
             "ssconvert '" + file + "' '" + (dir / "out.csv").string() + "' 2>/dev/null", ours, "");
        peer("python3 zipfile + iterparse", py, iterparse + "'" + file + "' content.xml '}table-cell'", ours,
             "");
    }
    if (want("xlsb")) {
        binary_book::Book same;
        same.sheets.push_back(binary_sheet("Data", kRows, kCols));
        const auto bytes = xlsb_bytes(same);
        same = {};
        std::printf("xlsb: the xlsx's %d cells, package %.1f MB\n", kRows * kCols,
                    static_cast<double>(bytes.size()) / 1e6);
        sheets::Book book;
        const double ours = best_open(bytes, 3, book);
        std::printf(
            "  sheets::open, row cap %zu       %9.1f ms  cpu %.1f ms  ratio to the xlsx %.2f (target <= "
            "0.5; %zu rows kept, %llu counted; cells hash %016llx)\n",
            kCap, ours, best_cpu, ours / xlsx_ms, book.sheets[0].table.rows.size(),
            static_cast<unsigned long long>(book.sheets[0].more_rows), book_hash(book));
    }
    if (want("xls")) {
        // BIFF8 holds at most 65,536 rows a sheet: three sheets of 65,000 rows of 20 cells.
        binary_book::Book legacy;
        for (const char* name : {"One", "Two", "Three"})
            legacy.sheets.push_back(binary_sheet(name, 65'000, 20));
        const auto bytes = binary_book::xls(legacy);
        legacy = {};
        std::printf("xls: 3 sheets, %d cells, file %.1f MB\n", 3 * 65'000 * 20,
                    static_cast<double>(bytes.size()) / 1e6);
        sheets::Book book;
        const double ours = best_open(bytes, 3, book, 0);
        std::printf(
            "  sheets::open, every row          %9.1f ms  cpu %.1f ms  (target 500 ms; cells hash %016llx)\n",
            ours, best_cpu, book_hash(book));
        const double capped = best_open(bytes, 3, book, kCap);
        std::printf("  sheets::open, row cap %zu       %9.1f ms  cpu %.1f ms\n", kCap, capped, best_cpu);
        const std::string file = (dir / "book.xls").string();
        write_file(file, bytes);
        const std::string xlrd = python_with("xlrd");
        peer("python3-xlrd open_workbook", !xlrd.empty(),
             xlrd +
                 " -c 'import sys, xlrd\nwb = xlrd.open_workbook(sys.argv[1])\n"
                 "n = sum(s.nrows for s in wb.sheets())\n' '" +
                 file + "'",
             ours, " (target >= 10)");
        peer("ssconvert to CSV", ssconvert,
             "ssconvert '" + file + "' '" + (dir / "out.csv").string() + "' 2>/dev/null", ours, "");
    }
    std::filesystem::remove_all(dir);
    return 0;
}
