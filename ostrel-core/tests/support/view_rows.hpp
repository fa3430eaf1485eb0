// A small vault of rows for running views and writing their tables, and a short text of a result's groups.
//   0 Projects/Alpha.md  status open, price 10, qty 2, done true, due 2024-03-09 07:05, kind [a, b],
//                        up [[Beta]], site https://x.org, tags project
//   1 Beta.md            status done, price 2.5, qty 4, done false, due 2024-05-01, kind [], up [[Missing]],
//                        site HTTPS://x.org
//   2 Gamma.md           no properties
//   3 Delta.md           status open, price '12' (a text), qty 'x', done true, kind [b], memo "a|b" LF "c",
//                        tags project
//   4 files/Pic.png      a file that is no note; a property done true as if it had one
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/run.hpp"

namespace test_view_rows {

namespace vx = ostrel_core::bases::expr;

inline vx::Row view_row(std::string path, std::string folder, std::string ext) {
    vx::Row r;
    r.key = ostrel_core::paths::Path(path);
    r.path = path;
    r.name = path.substr(path.rfind('/') + 1);
    r.basename = r.name.substr(0, r.name.rfind('.'));
    r.folder = std::move(folder);
    r.ext = std::move(ext);
    return r;
}

inline vx::Date view_date(int y, int m, int d, int h = -1, int min = 0) {
    vx::Date out;
    out.at.year = y;
    out.at.month = static_cast<std::uint8_t>(m);
    out.at.day = static_cast<std::uint8_t>(d);
    if (h >= 0) {
        out.at.hour = static_cast<std::uint8_t>(h);
        out.at.minute = static_cast<std::uint8_t>(min);
        out.has_time = true;
    }
    return out;
}

inline vx::Value view_text(const char* s) {
    return vx::Value(std::string(s));
}

inline vx::Index view_rows() {
    using vx::Value;
    std::vector<vx::Row> rows;
    rows.push_back(view_row("Projects/Alpha.md", "Projects", "md"));
    rows.push_back(view_row("Beta.md", "", "md"));
    rows.push_back(view_row("Gamma.md", "", "md"));
    rows.push_back(view_row("Delta.md", "", "md"));
    rows.push_back(view_row("files/Pic.png", "files", "png"));
    rows[0].tags = {"project"};
    rows[0].properties = {{"status", view_text("open")},
                          {"price", Value(10.0)},
                          {"qty", Value(2.0)},
                          {"done", Value(true)},
                          {"due", Value(view_date(2024, 3, 9, 7, 5))},
                          {"kind", Value(Value::List{view_text("a"), view_text("b")})},
                          {"up", Value(vx::Link{"Beta", std::nullopt})},
                          {"site", view_text("https://x.org")}};
    rows[1].properties = {{"status", view_text("done")},
                          {"price", Value(2.5)},
                          {"qty", Value(4.0)},
                          {"done", Value(false)},
                          {"due", Value(view_date(2024, 5, 1))},
                          {"kind", Value(Value::List{})},
                          {"up", Value(vx::Link{"Missing", std::nullopt})},
                          {"site", view_text("HTTPS://x.org")}};
    rows[3].tags = {"project"};
    rows[3].properties = {{"status", view_text("open")},
                          {"price", view_text("12")},
                          {"qty", view_text("x")},
                          {"done", Value(true)},
                          {"kind", Value(Value::List{view_text("b")})},
                          {"memo", view_text("a|b\nc")}};
    rows[4].properties = {{"done", Value(true)}};
    return vx::Index(std::move(rows));
}

// The groups of a result as "label=Basename,Basename; label=..." (an ungrouped view: "=...").
inline std::string groups_of(const ostrel_core::bases::Results& result, const vx::Index& index) {
    std::string out;
    for (const auto& g : result.groups) {
        if (!out.empty()) out += "; ";
        out += g.label + "=";
        for (std::size_t i = 0; i < g.rows.size(); ++i)
            out += (i ? "," : "") + index.rows[g.rows[i].row].basename;
    }
    return out;
}

}  // namespace test_view_rows
