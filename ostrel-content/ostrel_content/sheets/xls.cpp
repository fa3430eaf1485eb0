#include "ostrel_content/sheets/xls.hpp"

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ostrel_content/sheets/biff_text.hpp"
#include "ostrel_content/sheets/cell.hpp"
#include "ostrel_content/sheets/cfb.hpp"
#include "ostrel_content/sheets/format.hpp"
#include "ostrel_content/sheets/grid.hpp"
#include "ostrel_content/sheets/le.hpp"

namespace ostrel_content::sheets {
namespace xls {

enum RecordType : std::uint16_t {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

using Bytes = std::span<const std::uint8_t>;

struct Record {
    std::uint16_t type = 0;
    Bytes data;
};

// Records one after another from an offset; a record whose stated length passes the stream's end is cut.
class Records {
  public:
    Records(Bytes stream, std::size_t at) : s_(stream), pos_(at) {}
    enum class Step : std::uint8_t { Ok, End, Cut };
    Step next(Record& r) {
        if (pos_ >= s_.size()) return Step::End;
        if (s_.size() - pos_ < 4) return Step::Cut;
        const std::size_t len = le16(s_, pos_ + 2);
        if (s_.size() - pos_ - 4 < len) return Step::Cut;
        r.type = le16(s_, pos_);
        r.data = s_.subspan(pos_ + 4, len);
        pos_ += 4 + len;
        return Step::Ok;
    }
    // The data of the CONTINUE records that follow, consumed.
    void continues(std::vector<Bytes>& into) {
        while (s_.size() - pos_ >= 4 && le16(s_, pos_) == kContinue) {
            const std::size_t len = le16(s_, pos_ + 2);
            if (s_.size() - pos_ - 4 < len) return;
            into.push_back(s_.subspan(pos_ + 4, len));
            pos_ += 4 + len;
        }
    }

  private:
    Bytes s_;
    std::size_t pos_;
};

struct BoundSheet {
    Bytes name;  // raw: BIFF8 flag byte and characters, or BIFF5 code-page bytes
    std::uint32_t offset = 0;
    std::uint8_t kind = 0;
};

// What the sheets need of the workbook globals.
struct Globals {
    bool biff5 = false;
    bool base1904 = false;
    std::uint16_t code_page = 1252;
    std::vector<std::string> strings;
    std::vector<Shown> styles;  // by XF index
    std::vector<BoundSheet> sheets;
};

// A BIFF5 string: a count of `count_bytes` bytes, then bytes in the code page.
std::optional<std::string> biff5_string(Bytes data, std::size_t count_bytes, const CodePage& cp) {
    if (data.size() < count_bytes) return std::nullopt;
    const std::size_t n = count_bytes == 1 ? data[0] : le16(data, 0);
    if (data.size() - count_bytes < n) return std::nullopt;
    return cp.decode(data.subspan(count_bytes, n));
}

// The workbook globals from the stream's first BOF to its EOF. None for an encrypted workbook, one that
// is not BIFF5 or BIFF8, or globals that end before their EOF.
std::optional<Globals> globals(Bytes stream) {
    Records records(stream, 0);
    Record r;
    if (records.next(r) != Records::Step::Ok || r.type != kBof || r.data.size() < 4) return std::nullopt;
    Globals g;
    g.biff5 = le16(r.data, 0) == 0x0500;
    std::unordered_map<std::uint32_t, Shown> formats;
    std::vector<std::uint32_t> xf_formats;
    std::vector<Bytes> raw_formats;  // BIFF5 format codes wait for the code page
    std::vector<std::uint32_t> raw_format_ids;
    for (;;) {
        // Globals cut before their EOF (a damaged or truncated stream) are no workbook.
        if (records.next(r) != Records::Step::Ok) return std::nullopt;
        if (r.type == kEof) break;
        const Bytes d = r.data;
        switch (r.type) {
            case kFilePass:
                return std::nullopt;
            case kCodePage:
                if (d.size() >= 2) g.code_page = le16(d, 0);
                break;
            case kDateMode:
                if (d.size() >= 2) g.base1904 = le16(d, 0) == 1;
                break;
            case kFormat:
                if (d.size() < 3) break;
                if (g.biff5) {
                    raw_format_ids.push_back(le16(d, 0));
                    raw_formats.push_back(d.subspan(2));
                } else {
                    Pieces p({d.subspan(2)});
                    std::string code;
                    if (p.string(false, code)) formats.insert_or_assign(le16(d, 0), format_code(code));
                }
                break;
            case kXf:
                if (d.size() >= 4) xf_formats.push_back(le16(d, 2));
                break;
            case kSst: {
                if (g.biff5 || d.size() < 8) break;
                std::vector<Bytes> parts{d.subspan(8)};
                records.continues(parts);
                Pieces p(std::move(parts));
                // The stated count is outside input: strings are taken while the data lasts.
                const std::uint32_t stated = le32(d, 4);
                for (std::uint32_t i = 0; i < stated && !p.at_end(); ++i) {
                    std::string s;
                    if (!p.string(false, s)) break;
                    g.strings.push_back(std::move(s));
                }
                break;
            }
            case kBoundSheet:
                if (d.size() >= 7) g.sheets.push_back(BoundSheet{d.subspan(6), le32(d, 0), d[5]});
                break;
            default:
                break;
        }
    }
    if (g.biff5) {
        const CodePage cp(g.code_page);
        for (std::size_t i = 0; i < raw_formats.size(); ++i) {
            if (const auto code = biff5_string(raw_formats[i], 1, cp))
                formats.insert_or_assign(raw_format_ids[i], format_code(*code));
        }
    }
    g.styles.reserve(xf_formats.size());
    for (const std::uint32_t id : xf_formats) {
        const auto it = formats.find(id);
        g.styles.push_back(it != formats.end() ? it->second : builtin_format(id));
    }
    return g;
}

// The cells of one worksheet substream.
class SheetReader {
  public:
    SheetReader(const Globals& g, const CodePage& cp, std::size_t row_cap) : g_(g), cp_(cp), grid_(row_cap) {}

    // False when the sheet cannot be read: a cut or short record, the stream's end before its EOF (a
    // damaged stream ends where its chain broke), or `budget` (bytes of records all sheets may still read)
    // spent.
    bool read(Bytes stream, std::size_t offset, std::size_t& budget);
    Sheet finish(std::string name) && { return std::move(grid_).finish(std::move(name)); }

  private:
    bool cell(const Record& r);
    bool number(std::uint32_t row, std::uint32_t col, std::uint32_t xf, double v) {
        grid_.use(row, col);
        if (!grid_.keeps(row, col)) return true;
        const Shown shown = xf < g_.styles.size() ? g_.styles[xf] : Shown::Number;
        return grid_.put(row, col,
                         shown == Shown::Number
                             ? number_text(v)
                             : date_text(DateTime{v, shown == Shown::Duration, g_.base1904}));
    }
    bool text(std::uint32_t row, std::uint32_t col, std::string t) {
        grid_.use(row, col);
        return !grid_.keeps(row, col) || grid_.put(row, col, std::move(t));
    }
    // A BIFF8 string (16-bit count) or BIFF5 one of the record data, with its CONTINUE records.
    std::optional<std::string> record_string(Bytes d, Records& records) {
        if (g_.biff5) return biff5_string(d, 2, cp_);
        std::vector<Bytes> parts{d};
        records.continues(parts);
        Pieces p(std::move(parts));
        std::string s;
        if (!p.string(false, s)) return std::nullopt;
        return s;
    }

    const Globals& g_;
    const CodePage& cp_;
    Grid grid_;
    Records* records_ = nullptr;
    bool pending_ = false;  // a formula's string result comes in the next STRING record
    std::uint32_t pending_row_ = 0, pending_col_ = 0;
};

bool SheetReader::read(Bytes stream, std::size_t offset, std::size_t& budget) {
    Records records(stream, offset);
    records_ = &records;
    Record r;
    if (records.next(r) != Records::Step::Ok || r.type != kBof) return false;
    std::size_t nested = 0;  // substreams inside the sheet (embedded charts) are skipped whole
    for (;;) {
        const auto step = records.next(r);
        if (step != Records::Step::Ok) return false;  // cut, or a sheet without its EOF
        if (budget < r.data.size() + 4) return false;
        budget -= r.data.size() + 4;
        if (r.type == kBof) {
            ++nested;
            continue;
        }
        if (r.type == kEof) {
            if (nested == 0) return true;
            --nested;
            continue;
        }
        if (nested == 0 && !cell(r)) return false;
    }
}

bool SheetReader::cell(const Record& r) {
    const Bytes d = r.data;
    const auto need = [&](std::size_t n) { return d.size() >= n; };
    if (r.type == kString) {
        if (!pending_) return true;
        pending_ = false;
        auto s = record_string(d, *records_);
        if (!s) return false;
        return grid_.put(pending_row_, pending_col_, std::move(*s));
    }
    switch (r.type) {
        case kNumber:
        case kRk:
        case kLabelSst:
        case kLabel:
        case kRString:
        case kBoolErr:
        case kFormula:
        case kMulRk:
            pending_ = false;
            if (!need(6)) return false;
            break;
        default:
            return true;
    }
    const std::uint32_t row = le16(d, 0), col = le16(d, 2), xf = le16(d, 4);
    switch (r.type) {
        case kNumber:
            return need(14) && number(row, col, xf, le_double(d, 6));
        case kRk:
            return need(10) && number(row, col, xf, rk_number(le32(d, 6)));
        case kMulRk: {
            // Column first, then six bytes per cell, then the last column.
            if ((d.size() - 6) % 6 != 0) return false;
            const std::size_t n = (d.size() - 6) / 6;
            for (std::size_t i = 0; i < n; ++i) {
                if (!number(row, col + static_cast<std::uint32_t>(i), le16(d, 4 + 6 * i),
                            rk_number(le32(d, 6 + 6 * i))))
                    return false;
            }
            return true;
        }
        case kLabelSst: {
            if (!need(10)) return false;
            const std::uint32_t i = le32(d, 6);
            return text(row, col, i < g_.strings.size() ? g_.strings[i] : std::string());
        }
        case kLabel:
        case kRString: {
            grid_.use(row, col);
            if (!grid_.keeps(row, col)) return true;
            std::optional<std::string> s;
            if (g_.biff5) {
                s = biff5_string(d.subspan(6), 2, cp_);
            } else if (r.type == kLabel) {
                s = record_string(d.subspan(6), *records_);
            } else if (d.size() >= 8 && d.size() - 8 >= le16(d, 6)) {
                // BIFF8 keeps rich strings in the SST; a stray RSTRING holds one byte per character.
                s.emplace();
                append_compressed(d.subspan(8, le16(d, 6)), *s);
            }
            return s && grid_.put(row, col, std::move(*s));
        }
        case kBoolErr:
            if (!need(8)) return false;
            if (d[7] != 0) return text(row, col, error_code_text(d[6]));
            return text(row, col, d[6] ? "TRUE" : "FALSE");
        case kFormula: {
            if (!need(14)) return false;
            if (le16(d, 12) != 0xFFFF) return number(row, col, xf, le_double(d, 6));
            switch (d[6]) {
                case 0:  // a string, in the STRING record that follows
                    grid_.use(row, col);
                    pending_ = grid_.keeps(row, col);
                    pending_row_ = row;
                    pending_col_ = col;
                    return true;
                case 1:
                    return text(row, col, d[8] ? "TRUE" : "FALSE");
                case 2:
                    return text(row, col, error_code_text(d[8]));
                case 3:
                    return text(row, col, std::string());
                default:
                    return true;
            }
        }
        default:
            return true;
    }
}

}  // namespace xls

bool is_compound_file(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kMagic, 8) == 0;
}

std::optional<Book> open_xls(std::span<const std::uint8_t> bytes, std::size_t row_cap) {
    using namespace xls;
    const auto file = CompoundFile::open(bytes);
    if (!file) return std::nullopt;
    auto stream = file->stream("Workbook");
    if (!stream) stream = file->stream("Book");
    if (!stream) return std::nullopt;
    const auto g = globals(stream->data());
    if (!g) return std::nullopt;
    const CodePage cp(g->code_page);
    Book book;
    std::size_t worksheets = 0;
    // Sheets of a sound workbook never overlap, so reading them all takes at most the stream once; sheet
    // offsets that point into each other (one sheet listed many times) would otherwise cost its square.
    std::size_t budget = stream->data().size() * 2 + 65536;
    for (const BoundSheet& b : g->sheets) {
        if (b.kind != 0) continue;  // macro, chart and module sheets hold no cells to show
        ++worksheets;
        std::optional<std::string> name;
        if (g->biff5) {
            name = biff5_string(b.name, 1, cp);
        } else {
            Pieces p({b.name});
            name.emplace();
            if (!p.string(true, *name)) name.reset();
        }
        if (!name) continue;
        SheetReader reader(*g, cp, row_cap);
        if (!reader.read(stream->data(), b.offset, budget)) continue;
        book.sheets.push_back(std::move(reader).finish(std::move(*name)));
    }
    if (worksheets > 0 && book.sheets.empty()) return std::nullopt;
    return book;
}

}  // namespace ostrel_content::sheets
