// Formula parsing and evaluation as a base table feels them, beside peer tools run in the same process:
//   - parsing 10,000 formulas of the kinds bases hold: target <= 10 ms;
//   - `price * qty` over 10,000 rows: target <= 1 ms, and a 15-node filter over them: target <= 4 ms, each
//     >= 20x faster than jq doing the same over the rows as a JSON array;
//   - `file.backlinks` of every row of the 10,000-note synthetic vault, the backlink table built afresh:
//     target <= 60 ms (ripgrep counting the vault's wiki links beside it);
//   - a 1 MB formula of nested "(" refused: target <= 5 ms;
//   - hostile formulas stopped by the evaluation budget (how long until the budget's error).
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

#include "ostrel_core/bases/expr/env.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/expr/parse.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

namespace {

using namespace ostrel_core;
namespace expr = bases::expr;
using expr::Value;
using Clock = std::chrono::steady_clock;

// CPU time of this process and its finished children in ms: on a shared machine wall time also counts
// waiting for a core.
double cpu_ms() {
    double ms = 0;
    // Children count only once they have been waited for. `std::system` waits for its shell, so a
    // peer's CPU time is in the next reading.
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage ru{};
        getrusage(who, &ru);
        // User and system time are added, seconds times 1,000 and microseconds divided by 1,000: 1
        // s and 250,000 us give 1,250 ms.
        ms += static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
              static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    }
    return ms;
}

// Overwritten by each call of `best_ms`, so a caller that times a peer afterwards must copy its
// own figure first, as `ours_cpu` does below.
double last_cpu = 0;

// The best wall time of `runs` calls of `f`, each after an untimed `setup`; `last_cpu` gets the best CPU
// time.
template <class S, class F>
double best_ms(int runs, S&& setup, F&& f) {
    // Both minima start above any real time, so the first run replaces them. With `runs` at 0 the
    // result would stay 1e300.
    double best = 1e300;
    last_cpu = 1e300;
    for (int i = 0; i < runs; ++i) {
        setup();
        // The CPU readings lie outside the wall-clock interval, so the cost of `getrusage` does
        // not enter the wall time. The two minima are kept apart and may come from different runs.
        const double c0 = cpu_ms();
        auto t0 = Clock::now();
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

using bench_timing::have;

// Counts the node itself and then its children by recursion. A kind not tested here counts as a
// leaf, so `price * qty` gives 3: the product and its two names. A new node kind with children
// needs its own line here, or the printed count comes out too low.
std::size_t nodes(const expr::Expr& e) {
    namespace node = expr::node;
    std::size_t n = 1;
    if (auto* m = e.get<node::Member>()) n += nodes(*m->object);
    if (auto* i = e.get<node::Index>()) n += nodes(*i->object) + nodes(*i->index);
    if (auto* c = e.get<node::Call>()) {
        n += nodes(*c->callee);
        for (const auto& a : c->args) n += nodes(a);
    }
    if (auto* u = e.get<node::Unary>()) n += nodes(*u->operand);
    if (auto* b = e.get<node::Binary>()) n += nodes(*b->left) + nodes(*b->right);
    if (auto* l = e.get<node::List>())
        for (const auto& a : l->items) n += nodes(a);
    return n;
}

void parse_formulas() {
    static const char* kinds[] = {
        "file.hasTag(\"project{}\")",
        "status == \"done{}\" && !file.inFolder(\"Archive/{}\")",
        "price * qty + {}",
        "file.mtime > now() - \"{} weeks\"",
        "if(done, \"✓\", \"open {}\")",
        "note.rating.toFixed({}) + \" stars\"",
        "(price * qty).round({}) / formula.total",
        "file.name.startsWith(\"_{}\") || tags.contains(\"x{}\")",
        "[1, 2, {}].map(value * 2).filter(value > 3).length",
        "date(due).format(\"YYYY-MM-DD\") != \"\" && priority >= {}",
    };
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 10'000; ++i) {
        // The kinds take turns, so each of the ten supplies 1,000 of the 10,000 texts.
        std::string t = kinds[i % std::size(kinds)];
        // Every "{}" gets the same number, and the loop ends because digits never form a new "{}".
        // For i = 11 the second kind becomes `status == "done11" && !file.inFolder("Archive/11")`.
        // The number makes the texts differ, so no two formulas are alike.
        for (std::size_t at; (at = t.find("{}")) != std::string::npos;) t.replace(at, 2, std::to_string(i));
        texts.push_back(std::move(t));
    }
    std::size_t ok = 0;
    const double ms = best_ms(5, [&] {
        // Reset in each run, so the printed count is that of one pass over the texts and not the
        // sum of five.
        ok = 0;
        for (const std::string& t : texts) ok += expr::parse(t).has_value();
    });
    std::printf("parse 10,000 formulas (%zu parse)               %8.2f ms   target <= 10 ms (CPU %.2f ms)\n",
                ok, ms, last_cpu);
}

// 10,000 rows with a price, a quantity, a status and tags; the same rows as a JSON array for jq.
expr::Index table_rows(const std::filesystem::path& json_path) {
    // The fixed seed gives the same rows on every start, which keeps figures from different starts
    // comparable.
    std::mt19937_64 rng(11);
    std::vector<expr::Row> rows;
    std::ofstream json(json_path);
    json << "[";
    static const char* statuses[] = {"done", "open", "waiting"};
    for (std::size_t i = 0; i < 10'000; ++i) {
        expr::Row r;
        r.path = "Items/item " + std::to_string(i) + ".md";
        r.key = paths::Path(r.path);
        r.name = "item " + std::to_string(i) + ".md";
        r.basename = "item " + std::to_string(i);
        r.folder = "Items";
        r.ext = "md";
        // Prices run from 0 to 99.99 in steps of a cent: a remainder of 4217 gives 42.17.
        const double price = static_cast<double>(rng() % 10'000) / 100;
        const double qty = static_cast<double>(rng() % 20);
        const char* status = statuses[rng() % 3];
        // The colour has to stay second: the filter in `eval_rows` reads it as `tags[1]`, and so
        // do its jq counterpart and the JSON line below.
        Value::List tags{Value(std::string("item")), Value(std::string(rng() % 2 ? "red" : "blue"))};
        r.properties = {{"price", Value(price)},
                        {"qty", Value(qty)},
                        {"status", Value(std::string(status))},
                        {"tags", Value(tags)}};
        // The stream's default six significant digits are enough for a price below 100 with two
        // decimals. The texts go in unescaped, which holds as long as the statuses and tags are
        // plain words.
        json << (i ? "," : "") << "{\"price\":" << price << ",\"qty\":" << qty << ",\"status\":\"" << status
             << "\",\"tags\":[\"item\",\"" << *tags[1].get<std::string>() << "\"]}";
        rows.push_back(std::move(r));
    }
    json << "]\n";
    // The JSON stream closes when the function returns, so the file is complete before `eval_rows`
    // starts jq on it.
    return expr::Index(std::move(rows));
}

// Evaluates `formula` for every row as a view run does (one run budget); the number of truthy results.
std::size_t run_rows(const expr::Index& index, const expr::Expr& formula) {
    // Declared before `env`, whose budget is built from its address, so that it outlives the
    // environment.
    expr::RunBudget run(index.rows.size());
    expr::Env env{.this_row = std::nullopt,
                  .locals = {},
                  .index = index,
                  .formulas = {},
                  .row = 0,
                  .depth = 0,
                  .nesting = 0,
                  .budget = expr::Budget(&run)};
    std::size_t truthy = 0;
    // One environment serves the whole run, and only its row number changes between evaluations.
    for (std::size_t r = 0; r < index.rows.size(); ++r) {
        env.row = r;
        const auto v = env.eval(formula);
        // A row whose evaluation fails adds 0, just like a falsy result.
        truthy += v && v->truthy();
    }
    return truthy;
}

void eval_rows(const std::filesystem::path& dir) {
    const auto json = dir / "rows.json";
    const expr::Index index = table_rows(json);
    struct Case {
        const char* what;
        const char* formula;
        const char* jq;
        double target;
    };
    const Case cases[] = {
        {"price * qty", "price * qty", "[.[] | .price * .qty]", 1},
        {"filter", "price * qty > 100 && status != 'done' || tags[1] == 'red' && qty >= 3 && price < 50",
         "[.[] | select(.price * .qty > 100 and .status != \"done\" or .tags[1] == \"red\" and .qty >= 3 and "
         ".price < 50)]",
         4},
    };
    for (const Case& c : cases) {
        // Parsed once, outside the timed part, so the figure covers evaluation alone.
        const auto tree = expr::parse(c.formula);
        if (!tree) {
            std::fprintf(stderr, "%s: %s\n", c.formula, tree.error().text().c_str());
            continue;
        }
        std::size_t truthy = 0;
        const double ours = best_ms(9, [&] { truthy = run_rows(index, *tree); });
        const double ours_cpu = last_cpu;
        std::printf(
            "%-12s (%2zu nodes) over 10,000 rows (%zu true) %7.3f ms   target <= %.0f ms (CPU %.3f ms)\n",
            c.what, nodes(*tree), truthy, ours, c.target, ours_cpu);
        if (have("jq")) {
            // The jq program stands between single quotes for the shell and so may not hold one
            // itself. That is why it writes "done" in double quotes where the formula has 'done'.
            const std::string cmd = "jq -c '" + std::string(c.jq) + "' '" + json.string() + "' >/dev/null";
            // This time includes starting the shell and jq and reading the JSON. The `!` keeps the
            // discarded exit status from raising an unused-result warning.
            const double jq = best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
            std::printf("  jq %-42s %8.1f ms   jq / ours %.0fx (target >= 20x); CPU %.0fx\n",
                        "(same rows as JSON)", jq, jq / ours, last_cpu / ours_cpu);
        } else {
            std::printf("  jq not installed: no comparison\n");
        }
    }
}

void backlinks(const std::filesystem::path& dir) {
    const auto folder = dir / "vault";
    support::make_vault(folder, 10000, 42);
    const paths::Path root(folder.string());
    support::NoDocs docs;
    vault::Vault v;
    if (!v.open_in(root, note::canonical_or_self(root), {}, docs).value) {
        std::fprintf(stderr, "opening the vault failed\n");
        return;
    }
    const std::shared_ptr<const expr::Index> built = v.base_index();
    const auto tree = expr::parse("file.backlinks");
    std::size_t links = 0;
    // An optional lets `emplace` drop the last run's copy and make the next one in place. Both
    // happen in the untimed setup.
    std::optional<expr::Index> fresh;
    // Each run starts from a copy of the index without its backlink table.
    const double ours = best_ms(
        5, [&] { fresh.emplace(*built); },
        [&] {
            links = 0;
            // Made inside the run because the setup has just replaced the index it is given.
            expr::Env env{.this_row = std::nullopt,
                          .locals = {},
                          .index = *fresh,
                          .formulas = {},
                          .row = 0,
                          .depth = 0};
            for (std::size_t r = 0; r < fresh->rows.size(); ++r) {
                env.row = r;
                // A row that fails or gives something other than a list adds nothing to the count.
                if (auto v = env.eval(*tree))
                    if (auto* list = v->get<Value::List>()) links += list->size();
            }
        });
    const double ours_cpu = last_cpu;
    std::printf("file.backlinks of %zu rows (%zu backlinks)   %8.1f ms   target <= 60 ms (CPU %.1f ms)\n",
                built->rows.size(), links, ours, ours_cpu);
    std::size_t links_total = 0;
    for (const expr::Row& row : built->rows) links_total += row.links.size();
    // `QUONDEL_TABLE_RUNS=n` builds the table n times (for a profiler).
    const char* runs_env = std::getenv("QUONDEL_TABLE_RUNS");
    // A value that is no number reads as 0 and is raised to 1, so at least one run takes place;
    // without the variable there are 5. The timed call asks for the links to row 0 on a fresh
    // copy, and `DoNotOptimize` keeps it from being dropped as unused.
    const double table = best_ms(
        runs_env ? std::max(1, std::atoi(runs_env)) : 5, [&] { fresh.emplace(*built); },
        [&] { benchmark::DoNotOptimize(fresh->linked_from(0).data()); });
    std::printf("  of which the backlink table (%zu links resolved) %6.1f ms\n", links_total, table);
    if (have("rg")) {
        // With `-F` the brackets are plain text; as a regular expression `[[` would be an unclosed
        // character class.
        const std::string cmd = "rg -c -F '[[' '" + folder.string() + "' >/dev/null";
        const double rg = best_ms(3, [&] { (void)!std::system(cmd.c_str()); });
        std::printf("  rg -c -F '[[' over the vault                 %8.1f ms   rg / ours %.1fx; CPU %.1fx\n",
                    rg, rg / ours, last_cpu / ours_cpu);
    }
}

void hostile() {
    // One million opening brackets and a single digit, with no closing bracket, so the text can
    // never be a valid formula.
    const std::string parens = std::string(1'000'000, '(') + "1";
    std::string message;
    const double refused = best_ms(5, [&] {
        auto r = expr::parse(parens);
        message = r ? "parsed" : r.error().text();
    });
    std::printf("1 MB of nested \"(\" refused («%s»)   %6.2f ms   target <= 5 ms\n", message.c_str(),
                refused);

    // Builds the text `[0, 1, ..., 29]`; the separator is left out before the first item.
    std::string l30 = "[";
    for (int i = 0; i < 30; ++i) l30 += (i ? ", " : "") + std::to_string(i);
    l30 += "]";
    std::string l300 = "[";
    for (int i = 0; i < 300; ++i) l300 += (i ? ", " : "") + std::to_string(i);
    l300 += "]";
    // Short texts that ask for huge results. Doubling 'x' once per item of 30 would give 2^30 =
    // 1,073,741,824 characters, `[acc]` would nest lists 300 deep, and the three nested maps would
    // evaluate the innermost `value` 300 * 300 * 300 = 27,000,000 times.
    const std::string formulas[] = {
        l30 + ".reduce(acc + acc, 'x')",
        l30 + ".reduce(acc + acc, [1])",
        l300 + ".reduce([acc], 0)",
        l300 + ".map(" + l300 + ".map(" + l300 + ".map(value)))",
    };
    // An empty index is enough, since these formulas work on literals and read no field of a row.
    const expr::Index index;
    for (const std::string& f : formulas) {
        const auto tree = expr::parse(f);
        if (!tree) continue;
        // Each run makes its own environment, so none begins with a budget that an earlier run has
        // drawn on.
        const double ms = best_ms(3, [&] {
            expr::Env env{
                .this_row = std::nullopt, .locals = {}, .index = index, .formulas = {}, .row = 0, .depth = 0};
            auto v = env.eval(*tree);
            message = v ? "a value" : v.error().text();
        });
        // At most 40 bytes are printed. A formula longer than 300 bytes, which here means one
        // built from `l300`, shows its last 40, where the calls stand; a shorter one shows its
        // start.
        std::printf("  %-40.40s… stopped («%s») in %7.1f ms\n",
                    f.c_str() + (f.size() > 300 ? f.size() - 40 : 0), message.c_str(), ms);
    }
}

}  // namespace

// `bench_formula_eval [parse|rows|backlinks|hostile]`: only that part (for a profiler).
int main(int argc, char** argv) {
    const std::string_view only = argc > 1 ? argv[1] : "";
    // Without an argument every part runs. A name that matches none runs nothing, and the
    // directory is still made and removed.
    const auto part = [&](std::string_view name) { return only.empty() || only == name; };
    // The process id keeps two benches running at once from writing into each other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("quondel-formula-eval-bench-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left behind after being stopped.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (part("parse")) parse_formulas();
    if (part("rows")) eval_rows(dir);
    if (part("backlinks")) backlinks(dir);
    if (part("hostile")) hostile();
    std::filesystem::remove_all(dir);
}
