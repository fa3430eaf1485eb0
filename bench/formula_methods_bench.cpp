// Methods of formulas as a base table feels them: four formulas evaluated over 10,000 rows, each in a fresh
// environment per row as a view runs them, beside jq doing the same over the rows as JSON:
//   - file.name.lower().contains('a')             vs  map(.name | ascii_downcase | contains("a"))
//   - tags.map(value.upper()).join(', ')          vs  map(.tags | map(ascii_upcase) | join(", "))
//   - due.format('YYYY-MM-DD')                    vs  map(.due | strptime(...) | strftime(...))
//   - (price / 3).round(2)                        vs  map(.price / 3 * 100 | round / 100)
// target <= 3 ms each over the 10,000 rows, >= 10x faster than jq; and (5).round(2000000000), whose count
// would take two billion steps one by one: target <= 1 us.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/parse.hpp"
#include "support/timing.hpp"

namespace {

using namespace ostrel_core;
namespace expr = bases::expr;
using Clock = std::chrono::steady_clock;

using bench_timing::best_ms;
using bench_timing::cpu_ms;
using bench_timing::have;
using bench_timing::last_cpu;

constexpr std::size_t kRows = 10'000;

// The rows, and the same rows as a JSON array for jq.
expr::Index make_rows(const std::filesystem::path& json_path) {
    static const char* words[] = {"Alpha", "beta",  "Gamma", "delta", "Éclair",
                                  "zeta",  "Theta", "iota",  "Kappa"};
    std::mt19937_64 rng(42);
    std::vector<expr::Row> rows;
    rows.reserve(kRows);
    std::ofstream json(json_path);
    json << "[";
    for (std::size_t i = 0; i < kRows; ++i) {
        const std::uint64_t r = rng();
        expr::Row row;
        row.basename = std::string(words[r % 9]) + " note " + std::to_string(i);
        row.name = row.basename + ".md";
        row.path = "Notes/" + row.name;
        row.key = paths::Path(row.path);
        row.folder = "Notes";
        row.ext = "md";
        expr::Value::List tags;
        std::string tag_json;
        for (std::size_t t = 0; t < 1 + (r >> 8) % 4; ++t) {
            std::string tag = words[(r >> (12 + 4 * t)) % 9];
            tag_json += (t == 0 ? "\"" : ",\"") + tag + "\"";
            tags.emplace_back(std::move(tag));
        }
        expr::Date due;
        due.at.year = 2000 + static_cast<int>((r >> 32) % 30);
        due.at.month = static_cast<std::uint8_t>(1 + (r >> 40) % 12);
        due.at.day = static_cast<std::uint8_t>(1 + (r >> 48) % 28);
        const double price = static_cast<double>((r >> 20) % 100000) / 100;
        row.properties = {
            {"tags", expr::Value(std::move(tags))}, {"due", expr::Value(due)}, {"price", price}};
        json << (i == 0 ? "" : ",") << "{\"name\":\"" << row.name << "\",\"tags\":[" << tag_json
             << "],\"due\":\"" << expr::fmt_date(due.at, false) << "\",\"price\":" << expr::fmt_num(price)
             << "}";
        rows.push_back(std::move(row));
    }
    json << "]\n";
    return expr::Index(std::move(rows));
}

// `only`: run just the formulas holding this text, many times and without jq (for a profiler).
void formulas(const std::filesystem::path& dir, const char* only) {
    const auto json_path = dir / "rows.json";
    const expr::Index index = make_rows(json_path);
    struct Pair {
        const char* formula;
        const char* jq;
    };
    const Pair pairs[] = {
        {"file.name.lower().contains('a')", "map(.name | ascii_downcase | contains(\"a\"))"},
        {"tags.map(value.upper()).join(', ')", "map(.tags | map(ascii_upcase) | join(\", \"))"},
        {"due.format('YYYY-MM-DD')", "map(.due | strptime(\"%Y-%m-%d\") | strftime(\"%Y-%m-%d\"))"},
        {"(price / 3).round(2)", "map(.price / 3 * 100 | round / 100)"},
    };
    for (const Pair& p : pairs) {
        if (only != nullptr && std::string_view(p.formula).find(only) == std::string_view::npos) continue;
        const auto tree = expr::parse(p.formula);
        if (!tree) {
            std::fprintf(stderr, "%s: %s\n", p.formula, tree.error().text().c_str());
            continue;
        }
        std::size_t errors = 0;
        std::size_t bytes = 0;
        const double ours = best_ms(only != nullptr ? 300 : 7, [&] {
            for (std::size_t row = 0; row < kRows; ++row) {
                expr::Env env{
                    .this_row = std::nullopt, .locals = {}, .index = index, .formulas = {}, .row = row};
                auto v = env.eval(*tree);
                if (!v) {
                    ++errors;
                } else if (auto* s = v->get<std::string>()) {
                    bytes += s->size();
                }
            }
        });
        const double ours_cpu = last_cpu;
        std::printf("%-38s over %zu rows  %7.2f ms   target <= 3 ms (CPU %.2f ms)%s\n", p.formula, kRows,
                    ours, ours_cpu, errors ? "  ERRORS" : "");
        benchmark::DoNotOptimize(bytes);
        if (only != nullptr) continue;
        if (have("jq")) {
            const std::string cmd =
                "jq -c '" + std::string(p.jq) + "' '" + json_path.string() + "' >/dev/null";
            const double jq = best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
            std::printf("  jq %-60s %7.1f ms   jq / ours %.1fx (target >= 10x); CPU %.1fx\n", p.jq, jq,
                        jq / ours, last_cpu / ours_cpu);
        } else {
            std::printf("  jq not installed: no comparison\n");
        }
    }
}

void extreme_round() {
    const expr::Index index;
    const auto tree = expr::parse("(5).round(2000000000)");
    if (!tree) return;
    constexpr int kCalls = 100'000;
    double sum = 0;
    best_ms(5, [&] {
        for (int i = 0; i < kCalls; ++i) {
            expr::Env env{.this_row = std::nullopt, .locals = {}, .index = index, .formulas = {}, .row = 0};
            if (auto v = env.eval(*tree)) sum += *v->get<double>();
        }
    });
    benchmark::DoNotOptimize(sum);
    std::printf("(5).round(2000000000)  %.3f us per evaluation (CPU)   target <= 1 us\n",
                last_cpu * 1e3 / kCalls);
}

}  // namespace

// `bench_formula_methods [TEXT]`: with TEXT only the formulas holding it, repeated, without jq.
int main(int argc, char** argv) {
    const char* only = argc > 1 ? argv[1] : nullptr;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quondel-formula-methods-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    formulas(dir, only);
    if (only == nullptr) extreme_round();
    std::filesystem::remove_all(dir);
}
