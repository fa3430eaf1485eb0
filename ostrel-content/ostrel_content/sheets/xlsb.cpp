#include "ostrel_content/sheets/xlsb.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrel_content/docx/rels.hpp"
#include "ostrel_content/sheets/biff12.hpp"
#include "ostrel_content/sheets/cell.hpp"
#include "ostrel_content/sheets/format.hpp"
#include "ostrel_content/sheets/grid.hpp"
#include "ostrel_content/sheets/le.hpp"
#include "ostrel_content/sheets/workbook.hpp"

namespace ostrel_content::sheets {
namespace xlsb {

enum : std::uint32_t {
    kRowHdr = 0,
    kCellRk = 2,
    kCellError = 3,
    kCellBool = 4,
    kCellReal = 5,
    kCellSt = 6,
    kCellIsst = 7,
    kFmlaString = 8,
    kFmlaNum = 9,
    kFmlaBool = 10,
    kFmlaError = 11,
    kSstItem = 19,
    kFmt = 44,
    kXf = 47,
    kCellRString = 62,
    kBeginBook = 131,
    kBeginSheetData = 145,
    kEndSheetData = 146,
    kWbProp = 153,
    kBundleSh = 156,
    kBeginCellXfs = 617,
    kEndCellXfs = 618,
};

constexpr std::uint32_t kLastRow = 1'048'575;
constexpr std::uint32_t kLastCol = 16'383;

// Relationship types differ between transitional and strict files only before their last "/".
bool rel_is(std::string_view type, std::string_view last) {
    return type.size() > last.size() && type.ends_with(last) && type[type.size() - last.size() - 1] == '/';
}

std::string rels_of(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    return part.substr(0, name) + "_rels/" + part.substr(name) + ".rels";
}

std::optional<Biff12Reader> part_reader(const pack::Pack& pack, const std::string& name, Budget& budget,
                                        bool ahead = false) {
    auto entry = pack.entry(name);
    if (!entry) return std::nullopt;
    return Biff12Reader(std::move(*entry), budget, ahead);
}

struct BinSheet {
    std::string name;
    std::string part;  // empty for a sheet that is no worksheet
};

struct BinBook {
    bool base1904 = false;
    std::vector<BinSheet> sheets;
    std::string strings_part, styles_part;
};

std::optional<BinBook> bin_workbook(const pack::Pack& pack, Budget& budget) {
    std::string book_part = "xl/workbook.bin";
    if (const auto root = small_part(pack, "_rels/.rels", budget)) {
        for (const docx::Rel& r : docx::relationships(*root)) {
            if (!r.external && rel_is(r.type, "officeDocument")) {
                book_part = resolve("", r.target);
                break;
            }
        }
    }
    auto reader = part_reader(pack, book_part, budget);
    if (!reader) return std::nullopt;
    std::unordered_map<std::string, std::string> worksheets;
    BinBook book;
    if (const auto rels = small_part(pack, rels_of(book_part), budget)) {
        for (const docx::Rel& r : docx::relationships(*rels)) {
            if (r.external) continue;
            const std::string target = resolve(book_part, r.target);
            if (rel_is(r.type, "sharedStrings") && book.strings_part.empty()) {
                book.strings_part = target;
            } else if (rel_is(r.type, "styles") && book.styles_part.empty()) {
                book.styles_part = target;
            } else if (rel_is(r.type, "worksheet")) {
                worksheets.emplace(r.id, target);
            }
        }
    }
    Biff12Record r;
    if (reader->next(r) != Biff12Reader::Step::Ok || r.type != kBeginBook) return std::nullopt;
    // The sheet list is what a damaged part gave before the damage.
    while (reader->next(r) == Biff12Reader::Step::Ok) {
        if (r.type == kWbProp && r.data.size() >= 4) {
            book.base1904 = le32(r.data, 0) & 1;
        } else if (r.type == kBundleSh) {
            std::size_t at = 8;
            const auto id = wide_string(r.data, at);
            auto name = id ? wide_string(r.data, at) : std::nullopt;
            if (!name) continue;
            const auto it = worksheets.find(*id);
            book.sheets.push_back(BinSheet{std::move(*name), it != worksheets.end() ? it->second : ""});
        }
    }
    return book;
}

std::vector<Shown> bin_styles(const pack::Pack& pack, const std::string& part, Budget& budget) {
    std::vector<Shown> out;
    auto reader = part_reader(pack, part, budget);
    if (!reader) return out;
    std::unordered_map<std::uint32_t, Shown> codes;
    std::vector<std::uint32_t> ids;
    bool in_xfs = false;
    Biff12Record r;
    while (reader->next(r) == Biff12Reader::Step::Ok) {
        if (r.type == kFmt && r.data.size() >= 2) {
            std::size_t at = 2;
            if (const auto code = wide_string(r.data, at))
                codes.insert_or_assign(le16(r.data, 0), format_code(*code));
        } else if (r.type == kBeginCellXfs) {
            in_xfs = true;
        } else if (r.type == kEndCellXfs) {
            in_xfs = false;
        } else if (r.type == kXf && in_xfs && r.data.size() >= 4) {
            ids.push_back(le16(r.data, 2));
        }
    }
    out.reserve(ids.size());
    for (const std::uint32_t id : ids) {
        const auto it = codes.find(id);
        out.push_back(it != codes.end() ? it->second : builtin_format(id));
    }
    return out;
}

// None when the part is damaged: its strings cannot be trusted.
std::optional<std::vector<std::string>> bin_strings(const pack::Pack& pack, const std::string& part,
                                                    Budget& budget) {
    auto reader = part_reader(pack, part, budget);
    if (!reader) return std::nullopt;
    std::vector<std::string> out;
    Biff12Record r;
    for (;;) {
        const auto step = reader->next(r);
        if (step == Biff12Reader::Step::End) return out;
        if (step == Biff12Reader::Step::Damaged) return std::nullopt;
        if (r.type != kSstItem) continue;
        std::size_t at = 1;  // after the rich and phonetic flags
        auto s = wide_string(r.data, at);
        if (!s) return std::nullopt;
        out.push_back(std::move(*s));
    }
}

struct BinContext {
    const std::vector<std::string>* strings = nullptr;
    const std::vector<Shown>* styles = nullptr;
    bool base1904 = false;
};

// The text of one cell record that the grid keeps, put into the grid, each text made where the grid takes
// it; false when the record is too short or the grid can hold no more.
bool put_cell(const Biff12Record& r, const BinContext& ctx, Grid& grid, std::uint32_t row,
              std::uint32_t col) {
    const auto d = r.data;
    const std::uint32_t style = le32(d, 4) & 0xFFFFFF;
    const auto num = [&](double v) {
        const Shown shown = style < ctx.styles->size() ? (*ctx.styles)[style] : Shown::Number;
        if (shown == Shown::Number) return number_text(v);
        return date_text(DateTime{v, shown == Shown::Duration, ctx.base1904});
    };
    std::size_t at = 8;
    switch (r.type) {
        case kCellRk:
            return d.size() >= 12 && grid.put(row, col, num(rk_number(le32(d, 8))));
        case kCellReal:
        case kFmlaNum:
            return d.size() >= 16 && grid.put(row, col, num(le_double(d, 8)));
        case kCellBool:
        case kFmlaBool:
            return d.size() >= 9 && grid.put(row, col, d[8] ? "TRUE" : "FALSE");
        case kCellError:
        case kFmlaError:
            return d.size() >= 9 && grid.put(row, col, error_code_text(d[8]));
        case kCellSt:
        case kFmlaString:
            break;
        case kCellRString:
            at = 9;  // after the rich and phonetic flags
            break;
        case kCellIsst: {
            if (d.size() < 12 || !ctx.strings) return false;
            const std::uint32_t i = le32(d, 8);
            return grid.put(row, col, i < ctx.strings->size() ? (*ctx.strings)[i] : std::string());
        }
        default:
            return false;
    }
    auto text = wide_string(d, at);
    return text && grid.put(row, col, std::move(*text));
}

bool is_value_cell(std::uint32_t type) {
    return (type >= kCellRk && type <= kFmlaError) || type == kCellRString;
}

std::optional<Sheet> bin_sheet(Biff12Reader& reader, const BinContext& ctx, std::string name,
                               std::size_t row_cap) {
    Grid grid(row_cap);
    std::uint32_t row = 0;
    bool in_data = false;
    // In a row of which nothing can be kept (past the row cap, as half a large sheet may be), cells only
    // widen the used range: the columns they span are given to the grid once, at the row's end.
    bool counting = false;
    std::uint32_t first_col = kLastCol + 1, last_col = 0;
    const auto end_row = [&] {
        if (first_col <= last_col) grid.use(row, first_col, 1, last_col - first_col + 1);
        first_col = kLastCol + 1;
        last_col = 0;
    };
    Biff12Record r;
    for (;;) {
        const auto step = reader.next(r);
        if (step == Biff12Reader::Step::Damaged) return std::nullopt;
        if (step == Biff12Reader::Step::End) break;
        if (r.type == kBeginSheetData) {
            in_data = true;
            continue;
        }
        if (!in_data) continue;
        if (r.type == kEndSheetData) break;
        if (r.type == kRowHdr) {
            if (r.data.size() < 4 || le32(r.data, 0) > kLastRow) return std::nullopt;
            end_row();
            row = le32(r.data, 0);
            counting = grid.only_counts(row);
            continue;
        }
        if (!is_value_cell(r.type)) continue;
        if (r.data.size() < 8 || le32(r.data, 0) > kLastCol) return std::nullopt;
        const std::uint32_t col = le32(r.data, 0);
        if (counting) {
            first_col = std::min(first_col, col);
            last_col = std::max(last_col, col);
            continue;
        }
        grid.use(row, col);
        if (!grid.keeps(row, col)) continue;
        if (!put_cell(r, ctx, grid, row, col)) return std::nullopt;
    }
    end_row();
    return std::move(grid).finish(std::move(name));
}

}  // namespace xlsb

std::optional<Book> open_xlsb(const pack::Pack& pack, std::size_t row_cap, Budget& budget) {
    using namespace xlsb;
    const auto wb = bin_workbook(pack, budget);
    if (!wb) return std::nullopt;
    const std::vector<Shown> styles =
        wb->styles_part.empty() ? std::vector<Shown>{} : bin_styles(pack, wb->styles_part, budget);
    std::optional<std::vector<std::string>> strings;
    if (!wb->strings_part.empty()) {
        strings = bin_strings(pack, wb->strings_part, budget);
    } else {
        strings.emplace();
    }
    const BinContext ctx{strings ? &*strings : nullptr, &styles, wb->base1904};
    Book book;
    for (const BinSheet& s : wb->sheets) {
        if (s.part.empty()) continue;
        // A sheet, the large part, is inflated ahead: nothing else reads the package while it is read.
        auto reader = part_reader(pack, s.part, budget, true);
        if (!reader) continue;
        if (auto sheet = bin_sheet(*reader, ctx, s.name, row_cap)) book.sheets.push_back(std::move(*sheet));
    }
    if (!wb->sheets.empty() && book.sheets.empty()) return std::nullopt;
    return book;
}

}  // namespace ostrel_content::sheets
