// A base view drawn as its tab draws it, over 10,000 synthetic notes with 10 properties, 20 links and 3 tags
// each: the filter `file.hasTag('project') && status != 'done'`, five columns (one the formula
// `price * qty`), a sort by due descending, groups by status, Sum and Average under two columns.
//   - the first frame: the view made into a table (`base::make`, the widths measured once), laid out for a
//     200 x 50 pane and drawn into a cell buffer: target <= 30 ms;
//   - every later frame while nothing changed: the made table kept, only the layout and the lines on
//     screen: a cache hit (target: well under a millisecond);
//   - jq doing the same filter, sort and group over the same rows as a JSON array, from the same run, as a
//     ratio.
// Given vault folders as arguments (`bench_base_frame DIR...`), it also draws every view of every `.base`
// file of each vault as a tab and as an embed, and lists the slowest.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/text/lines.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "ostrel_tui/base/frame.hpp"
#include "ostrel_tui/base/made.hpp"
#include "ostrel_tui/draw/base_tab.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "support/base_rows.hpp"
#include "support/no_docs.hpp"
#include "support/timing.hpp"
#include "termkit/buffer.hpp"

namespace {

using namespace ostrel_core;
namespace expr = bases::expr;
using bench_timing::best_ms;
using expr::Value;

using bench_base_rows::json_text;
using bench_base_rows::synthetic;
using bench_timing::have;

constexpr const char* kView =
    "filters: file.hasTag('project') && status != 'done'\n"
    "formulas:\n  total: price * qty\n"
    "views:\n  - name: Open projects\n"
    "    order: [file.name, status, due, formula.total, qty]\n"
    "    sort:\n      - property: due\n        direction: DESC\n"
    "    groupBy: status\n"
    "    summaries:\n      formula.total: Sum\n      qty: Average\n";

// Draws the tab as the main pane does: the laid-out view into a 200 x 50 buffer.
void draw_tab(const std::shared_ptr<const ostrel_tui::base::Made>& made,
              const ostrel_tui::views::BaseView& state, termkit::Buffer& buf) {
    const termkit::Rect area{0, 0, 200, 50};
    const ostrel_tui::views::BaseShown shown =
        ostrel_tui::views::lay_out(made, state, true, area.width, area.height);
    ostrel_tui::draw::Frame frame{buf, area, std::nullopt};
    ostrel_tui::draw::base_view(frame, shown, true, area);
}

void tab_frames(const std::filesystem::path& dir) {
    const auto json = dir / "rows.json";
    const expr::Index index = synthetic(json);
    const ostrel_tui::views::BaseView state{paths::Path("Open.base"), 0, 500, 0, 0};
    termkit::Buffer buf(termkit::Rect{0, 0, 200, 50});
    std::shared_ptr<const ostrel_tui::base::Made> made;
    const double first = best_ms(7, [&] {
        made = std::make_shared<const ostrel_tui::base::Made>(
            ostrel_tui::base::make(kView, std::size_t{0}, index, std::nullopt, false));
        draw_tab(made, state, buf);
    });
    const double first_cpu = bench_timing::last_cpu;
    std::printf(
        "first frame: %zu results in %zu groups, made and drawn   %7.2f ms (CPU %.2f ms)   target <= 30 "
        "ms%s\n",
        made->table.total, made->table.parts.size(), first, first_cpu,
        made->table.errors.empty() ? "" : "  PROBLEMS");
    const double make_only = best_ms(7, [&] {
        benchmark::DoNotOptimize(ostrel_tui::base::make(kView, std::size_t{0}, index, std::nullopt, false));
    });
    std::printf("  of which making the table (run and widths)         %7.2f ms\n", make_only);
    constexpr int kFrames = 200;
    const double hits = best_ms(5, [&] {
        for (int i = 0; i < kFrames; ++i) draw_tab(made, state, buf);
    });
    std::printf("later frame, the made table kept (a cache hit)     %7.3f ms per frame\n", hits / kFrames);
    const double embed =
        best_ms(5, [&] { benchmark::DoNotOptimize(ostrel_tui::base::embedded(*made, true, 120)); });
    std::printf("the same table embedded in a note (all %zu lines)  %7.2f ms\n", made->layout.lines.size(),
                embed);
    if (have("jq")) {
        const std::string cmd =
            "jq -c 'map(select((.tags | index(\"project\")) and .status != \"done\") | . + {total: (.price * "
            ".qty)}) | sort_by(.due) | reverse | group_by(.status) | map({status: .[0].status, rows: ., sum: "
            "(map(.total) | add), avg: ((map(.qty) | add) / length)})' '" +
            json.string() + "' >/dev/null";
        const double jq = best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
        std::printf(
            "  jq over the same rows as JSON                    %7.1f ms   jq / first frame %.1fx, jq / "
            "cached frame %.0fx\n",
            jq, jq / first, jq / (hits / kFrames));
    } else {
        std::printf("  jq not installed: no comparison\n");
    }
}

// Every view of every `.base` file of the vault in `folder`, drawn as a tab and as an embed.
void corpus(const std::filesystem::path& folder) {
    const paths::Path root(folder.string());
    support::NoDocs docs;
    vault::Vault v;
    if (!v.open_in(root, note::canonical_or_self(root), {}, docs).value) {
        std::printf("%s: could not be opened\n", folder.c_str());
        return;
    }
    const std::shared_ptr<const expr::Index> index = v.base_index();
    termkit::Buffer buf(termkit::Rect{0, 0, 200, 50});
    std::size_t views = 0;
    double worst = 0;
    std::string worst_name;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".base") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const bases::Base base = bases::Base::parse(text.str());
        for (std::size_t n = 0; n < base.views.size(); ++n) {
            std::shared_ptr<const ostrel_tui::base::Made> made;
            const double ms = best_ms(3, [&] {
                made = std::make_shared<const ostrel_tui::base::Made>(
                    ostrel_tui::base::make(text.str(), n, *index, std::nullopt, false));
                draw_tab(made, {paths::Path("x.base"), n, 0, 0, 0}, buf);
                benchmark::DoNotOptimize(ostrel_tui::base::embedded(*made, true, 100));
            });
            ++views;
            const std::string name = std::filesystem::relative(entry.path(), folder).string() + " #" +
                                     std::to_string(n) + " (" + made->table.view_type + ", " +
                                     std::to_string(made->table.total) + " rows)";
            if (ms > worst) {
                worst = ms;
                worst_name = name;
            }
        }
    }
    std::printf("%s: %zu rows, %zu views drawn; slowest %.2f ms (%s)\n", folder.filename().c_str(),
                index->rows.size(), views, worst, worst_name.c_str());

    // Every note's reading rows with its properties and embeds: the slowest, and any broken page.
    std::size_t pages = 0;
    std::size_t faults = 0;
    double slowest = 0;
    std::string slowest_name;
    for (const note::Note& n : v.notes) {
        const std::vector<std::string_view> lines = text::split_lines(n.text());
        ostrel_tui::read::Page page;
        const double ms = best_ms(1, [&] {
            ostrel_tui::read::Builder b(100, true);
            b.vault = &v;
            b.file = n.path;
            b.open_text = [&v](const paths::Path& p) { return v.doc_text(p); };
            b.resolves = [&v](std::string_view t) { return v.resolve(t).has_value(); };
            b.blocks(n.text(), lines, 0, lines, false);
            page = std::move(b).take();
        });
        ++pages;
        if (const auto fault = page.fault()) {
            ++faults;
            std::printf("  %s: %s\n", n.path.bytes().c_str(), fault->c_str());
        }
        if (ms > slowest) {
            slowest = ms;
            slowest_name = n.path.bytes() + " (" + std::to_string(page.rows.size()) + " rows)";
        }
    }
    std::printf("  %zu note pages with their embeds; slowest %.2f ms (%s); %zu broken\n", pages, slowest,
                slowest_name.c_str(), faults);
}

}  // namespace

int main(int argc, char** argv) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-base-frame-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    tab_frames(dir);
    for (int i = 1; i < argc; ++i) corpus(argv[i]);
    std::filesystem::remove_all(dir);
    return 0;
}
