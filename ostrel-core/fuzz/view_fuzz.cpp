// Fuzz entry point for running views: any `.base` text over a fixed vault of five rows is run and shaped
// by every view number (and one past the end) as a table, as Markdown and as CSV. Every table row has one
// cell per column and every part one summary place per column; the Markdown has one line per row; the CSV
// reads back to the headings and the rows' fields.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_content/csv/table.hpp"
#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/run.hpp"
#include "ostrel_core/bases/table.hpp"
#include "ostrel_core/bases/table_text.hpp"

namespace {

namespace bases = ostrel_core::bases;
namespace expr = bases::expr;
using expr::Value;

expr::Row row_of(std::string path, std::string ext) {
    expr::Row r;
    r.key = ostrel_core::paths::Path(path);
    r.path = path;
    r.name = path.substr(path.rfind('/') + 1);
    r.basename = r.name.substr(0, r.name.rfind('.'));
    r.folder = path.find('/') == std::string::npos ? "" : path.substr(0, path.rfind('/'));
    r.ext = std::move(ext);
    return r;
}

const expr::Index& vault() {
    static const expr::Index index = [] {
        std::vector<expr::Row> rows;
        rows.push_back(row_of("Projects/Alpha.md", "md"));
        rows.push_back(row_of("Beta.md", "md"));
        rows.push_back(row_of("Gamma.md", "md"));
        rows.push_back(row_of("Delta, \"quoted\".md", "md"));
        rows.push_back(row_of("files/Pic.png", "png"));
        expr::Date due;
        due.at = expr::DateTime{.year = 2024, .month = 3, .day = 9, .hour = 7, .minute = 5};
        due.has_time = true;
        rows[0].tags = {"project"};
        rows[0].links = {"Beta", "Missing"};
        rows[0].properties = {{"status", Value(std::string("open"))},
                              {"price", Value(10.0)},
                              {"qty", Value(2.0)},
                              {"done", Value(true)},
                              {"due", Value(due)},
                              {"kind", Value(Value::List{Value(std::string("a")), Value(std::string("b"))})},
                              {"up", Value(expr::Link{"Beta", std::nullopt})}};
        rows[1].links = {"Projects/Alpha"};
        rows[1].properties = {{"status", Value(std::string("done"))},
                              {"price", Value(std::string(" 2.5 "))},
                              {"done", Value(false)},
                              {"kind", Value(Value::List{})},
                              {"memo", Value(std::string("a|b\r\nc,\"d\"\re"))}};
        rows[3].tags = {"project"};
        rows[3].properties = {{"status", Value(std::string("open"))},
                              {"site", Value(std::string("https://x"))}};
        return expr::Index(std::move(rows));
    }();
    return index;
}

// The CSV fields a result should read back as: the headings, then each row's basename or `display`; a row
// of one empty field is a blank line, which the reader leaves out.
std::vector<std::vector<std::string>> fields_of(const bases::Base& base, const bases::Results& r,
                                                const expr::Index& index) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> heads;
    for (const std::string& c : r.columns) heads.push_back(base.label(c));
    out.push_back(std::move(heads));
    for (const auto& g : r.groups)
        for (const auto& row : g.rows) {
            std::vector<std::string> fields;
            for (std::size_t j = 0; j < r.columns.size(); ++j)
                fields.push_back(r.columns[j] == "file.name" ? index.rows[row.row].basename
                                                             : expr::display(index, row.cells[j]));
            out.push_back(std::move(fields));
        }
    std::erase_if(out, [](const auto& f) { return f.empty() || (f.size() == 1 && f[0].empty()); });
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bases::Base base = bases::Base::parse(text);
    const expr::Index& index = vault();
    for (std::size_t view = 0; view <= base.views.size(); ++view) {
        const bases::table::Table t = bases::table::table(
            base, view, index, view % 2 ? std::optional<std::size_t>(3) : std::nullopt, view % 2 == 0);
        for (const auto& part : t.parts) {
            if (part.summaries.size() != t.heads.size()) std::abort();
            for (const auto& row : part.rows)
                if (row.cells.size() != t.heads.size()) std::abort();
        }
        const bases::Results r = bases::run(base, view, index, std::nullopt, view % 3 ? "" : "a");
        std::size_t rows = 0;
        for (const auto& g : r.groups) {
            rows += g.rows.size();
            for (const auto& row : g.rows)
                if (row.cells.size() != r.columns.size()) std::abort();
        }
        const std::string md = bases::table::markdown_table(base, r, index);
        if (static_cast<std::size_t>(std::count(md.begin(), md.end(), '\n')) != rows + 2) std::abort();
        const std::string csv = bases::table::csv(base, r, index);
        auto read = ostrel_content::csv::parse(csv, ',').rows;
        std::erase_if(read, [](const auto& f) { return f.size() == 1 && f[0].empty(); });
        if (read != fields_of(base, r, index)) std::abort();
    }
    return 0;
}
