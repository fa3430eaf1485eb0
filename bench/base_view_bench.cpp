// A base view as its tab shows it, over 10,000 synthetic notes with 10 properties, 20 links and 3 tags each:
// the filter `file.hasTag('project') && status != 'done'`, five columns with the formula `price * qty`, a
// sort by due descending, groups by status, Sum and Average under two columns.
//   - `table::table`: target <= 25 ms; with a `file.backlinks` column (the vault's backlink table built
//     afresh, as on the first showing after a scan; kept, as on later ones; and brought up to date after an
//     edit that changed a note's links): target <= 60 ms; jq doing the same over the rows as a JSON array
//     beside it (target >= 5x);
//   - `markdown_table` and `csv` of the result: target <= 5 ms; python3's csv writer over the same rows
//     beside it.
// Given vault folders as arguments (`bench_base_view DIR...`), it also runs every view of every `.base` file
// in each vault over that vault's rows and lists the problems and the slowest views (target <= 10 ms each).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "ostrel_core/bases/base.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/run.hpp"
#include "ostrel_core/bases/table.hpp"
#include "ostrel_core/bases/table_text.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/base_rows.hpp"
#include "support/no_docs.hpp"
#include "support/timing.hpp"

namespace {

using namespace ostrel_core;
namespace expr = bases::expr;
using expr::Value;
using Clock = std::chrono::steady_clock;

double cpu_ms() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

double last_cpu = 0;

// The best wall time of `runs` calls of `f`, each after an untimed `setup`; `last_cpu` the best CPU time.
template <class S, class F>
double best_ms(int runs, S&& setup, F&& f) {
    double best = 1e300;
    last_cpu = 1e300;
    for (int i = 0; i < runs; ++i) {
        setup();
        const double c0 = cpu_ms();
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        last_cpu = std::min(last_cpu, cpu_ms() - c0);
    }
    return best;
}
template <class F>
double best_ms(int runs, F&& f) {
    return best_ms(
        runs, [] {}, f);
}

using bench_base_rows::json_text;
using bench_base_rows::synthetic;
using bench_timing::have;

std::string view_base(bool backlinks) {
    return std::string(
               "filters: file.hasTag('project') && status != 'done'\n"
               "formulas:\n  total: price * qty\n"
               "views:\n  - name: Open projects\n"
               "    order: [file.name, status, due, formula.total, qty") +
           (backlinks ? ", file.backlinks" : "") +
           "]\n"
           "    sort:\n      - property: due\n        direction: DESC\n"
           "    groupBy: status\n"
           "    summaries:\n      formula.total: Sum\n      qty: Average\n";
}

void view_table(const std::filesystem::path& dir) {
    const auto json = dir / "rows.json";
    const expr::Index index = synthetic(json);
    std::optional<expr::Index> fresh;
    double ours = 0;
    double ours_cpu = 0;
    double ours_back = 0;
    for (const bool backlinks : {false, true}) {
        const bases::Base base = bases::Base::parse(view_base(backlinks));
        bases::table::Table t;
        const double ms = best_ms(
            7,
            [&] {
                fresh.emplace(index);
                t = {};
            },
            [&] { t = bases::table::table(base, 0, *fresh, std::nullopt, false); });
        std::size_t rows = 0;
        for (const auto& p : t.parts) rows += p.rows.size();
        std::printf("table::table, %zu rows in %zu groups%-17s %7.2f ms   target <= %2d ms (CPU %.2f ms)%s\n",
                    rows, t.parts.size(), backlinks ? ", backlinks" : "", ms, backlinks ? 60 : 25, last_cpu,
                    t.errors.empty() ? "" : "  PROBLEMS");
        if (backlinks) {
            const double table_ms = best_ms(
                7, [&] { fresh.emplace(index); },
                [&] { benchmark::DoNotOptimize(fresh->linked_from(0).data()); });
            std::printf("  of which the vault's backlink table, built afresh %7.2f ms\n", table_ms);
            const double kept = best_ms(
                7,
                [&] {
                    fresh.emplace(index);
                    benchmark::DoNotOptimize(fresh->linked_from(0).data());
                    t = {};
                },
                [&] { t = bases::table::table(base, 0, *fresh, std::nullopt, false); });
            std::printf("  the same with the backlink table kept (a later showing) %7.2f ms (CPU %.2f ms)\n",
                        kept, last_cpu);
            // After an edit that changed one note's links: the vault replaces its row in place and the
            // table built before follows it.
            const std::size_t edited_row = 5;
            const double edited = best_ms(
                7,
                [&] {
                    fresh.emplace(index);
                    benchmark::DoNotOptimize(fresh->linked_from(0).data());
                    fresh->rows[edited_row].links.edit().push_back("Note 1");
                    t = {};
                },
                [&] {
                    fresh->rows_changed(std::span(&edited_row, 1));
                    t = bases::table::table(base, 0, *fresh, std::nullopt, false);
                });
            std::printf("  after an edit that changed one note's links %7.2f ms (CPU %.2f ms)\n", edited,
                        last_cpu);
            ours_back = ms;
        }
        if (!backlinks) {
            ours = ms;
            ours_cpu = last_cpu;
        }
    }
    if (have("jq")) {
        const std::string cmd =
            "jq -c 'map(select((.tags | index(\"project\")) and .status != \"done\") | . + {total: (.price * "
            ".qty)}) | sort_by(.due) | reverse | group_by(.status) | map({status: .[0].status, rows: ., sum: "
            "(map(.total) | add), avg: ((map(.qty) | add) / length)})' '" +
            json.string() + "' >/dev/null";
        const double jq = best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
        std::printf(
            "  jq over the same rows as JSON                   %7.1f ms   jq / ours %.1fx (target >= 5x)\n",
            jq, jq / ours);
        std::printf("  jq / ours with the backlinks column (built afresh) %.1fx\n", jq / ours_back);
    } else {
        std::printf("  jq not installed: no comparison\n");
    }
    (void)ours_cpu;

    const bases::Base base = bases::Base::parse(view_base(false));
    const bases::Results result = bases::run(base, 0, index, std::nullopt, "");
    std::string md;
    std::string csv;
    const double text_ms = best_ms(9, [&] {
        md = bases::table::markdown_table(base, result, index);
        csv = bases::table::csv(base, result, index);
    });
    std::printf("markdown_table + csv (%zu + %zu bytes)       %7.2f ms   target <= 5 ms\n", md.size(),
                csv.size(), text_ms);
    const double csv_ms = best_ms(9, [&] { csv = bases::table::csv(base, result, index); });
    if (have("python3")) {
        // python3 writes the same fields with its csv module; its own time, read from its output.
        const auto fields = dir / "fields.json";
        {
            std::ofstream out(fields);
            out << "[";
            bool first = true;
            for (const auto& g : result.groups)
                for (const auto& r : g.rows) {
                    out << (first ? "" : ",\n") << "[";
                    first = false;
                    for (std::size_t j = 0; j < result.columns.size(); ++j)
                        out << (j ? "," : "")
                            << json_text(j == 0 ? index.rows[r.row].basename
                                                : expr::display(index, r.cells[j]));
                    out << "]";
                }
            out << "]\n";
        }
        const auto script = dir / "write.py";
        std::ofstream(script) << "import csv, io, json, sys, time\n"
                                 "rows = json.load(open(sys.argv[1]))\n"
                                 "best = 1e9\n"
                                 "for _ in range(9):\n"
                                 "    t = time.perf_counter()\n"
                                 "    out = io.StringIO()\n"
                                 "    csv.writer(out, lineterminator='\\n').writerows(rows)\n"
                                 "    best = min(best, time.perf_counter() - t)\n"
                                 "print(best * 1000)\n";
        const std::string cmd = "python3 '" + script.string() + "' '" + fields.string() + "'";
        double py = 0;
        if (FILE* p = popen(cmd.c_str(), "r")) {
            if (std::fscanf(p, "%lf", &py) != 1) py = 0;
            pclose(p);
        }
        std::printf(
            "  csv alone %7.2f ms; python3 csv.writer on the same fields %6.2f ms   python / ours %.1fx\n",
            csv_ms, py, py / csv_ms);
    }
}

// Every view of every `.base` file of the vault in `folder`, run as the base tab does.
void corpus(const std::filesystem::path& folder) {
    const paths::Path root(folder.string());
    support::NoDocs docs;
    vault::Vault v;
    if (!v.open_in(root, note::canonical_or_self(root), {}, docs).value) {
        std::printf("%s: could not be opened\n", folder.c_str());
        return;
    }
    const std::shared_ptr<const expr::Index> index = v.base_index();
    std::size_t files = 0;
    std::size_t views = 0;
    std::size_t slow = 0;
    double worst = 0;
    std::string worst_name;
    std::vector<std::string> problems;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".base") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const bases::Base base = bases::Base::parse(text.str());
        ++files;
        for (std::size_t n = 0; n < base.views.size(); ++n) {
            bases::table::Table t;
            const double ms =
                best_ms(3, [&] { t = bases::table::table(base, n, *index, std::nullopt, false); });
            ++views;
            if (ms > 10) ++slow;
            const std::string name = std::filesystem::relative(entry.path(), folder).string() + " #" +
                                     std::to_string(n) + " (" + t.view_type + ")";
            if (ms > worst) {
                worst = ms;
                worst_name = name;
            }
            for (const std::string& e : t.errors) problems.push_back(name + ": " + e);
        }
    }
    std::printf("%s: %zu rows, %zu bases, %zu views; slowest %.2f ms (%s); %zu over 10 ms; %zu problems\n",
                folder.filename().c_str(), index->rows.size(), files, views, worst, worst_name.c_str(), slow,
                problems.size());
    std::sort(problems.begin(), problems.end());
    problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
    for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-base-view-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    view_table(dir);
    for (int i = 1; i < argc; ++i) corpus(argv[i]);
    std::filesystem::remove_all(dir);
    return 0;
}
