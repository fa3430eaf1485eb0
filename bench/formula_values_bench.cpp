// Formula values as a base table feels them, each beside a peer tool run in the same process:
//   - 1,000,000 mixed values (numbers, number texts, words, «12 apples», dates, durations, booleans, nulls,
//     short lists) sorted ascending by (`sort_key`, `display`): target <= 250 ms, and >= 5x faster than
//     `jq -c sort` over the same values as a JSON array;
//   - 1,000,000 date texts read with `parse_date` and written with `format_date` ("YYYY-MM-DD HH:mm"):
//     target <= 150 ms, and >= 10x faster than GNU `date -f FILE '+%Y-%m-%d %H:%M'`;
//   - `Index::resolve` of every link of the 10,000-note synthetic vault: target <= 150 ns on average.
#include <benchmark/benchmark.h>
#include <malloc.h>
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

#include "ostrel_core/bases/dates.hpp"
#include "ostrel_core/bases/expr/display.hpp"
#include "ostrel_core/bases/expr/index.hpp"
#include "ostrel_core/bases/expr/sort_key.hpp"
#include "ostrel_core/note/note.hpp"
#include "ostrel_core/note/scan.hpp"
#include "ostrel_core/vault/vault.hpp"
#include "support/no_docs.hpp"
#include "support/synth_vault.hpp"
#include "support/timing.hpp"

namespace {

using namespace ostrel_core;
namespace expr = bases::expr;
using Clock = std::chrono::steady_clock;

using bench_timing::best_ms;
using bench_timing::cpu_ms;
using bench_timing::have;
using bench_timing::last_cpu;

// Escapes only quotes and backslashes. Control characters pass through unchanged, so callers must
// give texts without them for the result to be valid JSON.
std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// One value and the JSON jq sorts for it (dates and durations as their texts).
struct Made {
    expr::Value value;
    std::string json;
};

// A single random number makes the whole value: its remainder by 10 picks the kind, and shifted
// parts of it fill the fields. Plain numbers own two of the ten remainders and so make up about a
// fifth of the values.
Made make_value(std::mt19937_64& rng) {
    static const char* words[] = {"alpha", "Beta", "gamma", "Delta", "epsilon",
                                  "Zeta",  "eta",  "Theta", "iota"};
    const std::uint64_t r = rng();
    switch (r % 10) {
        case 0:
        case 1: {
            // The cast to a signed type comes before the subtraction, which would wrap around if
            // unsigned. Results run from -12,500 to 12,499.875, and eighths are exact in binary: a
            // remainder of 100,001 gives 0.125.
            const double n = static_cast<double>(static_cast<std::int64_t>(r >> 20) % 200000 - 100000) / 8;
            return {n, expr::fmt_num(n)};
        }
        case 2: {
            // A number held as text: the JSON has it in quotes, so jq sorts it among the strings.
            std::string s = std::to_string((r >> 16) % 100000);
            return {s, json_text(s)};
        }
        case 3: {
            std::string s = std::string(words[(r >> 8) % 9]) + " " + std::to_string((r >> 16) % 1000);
            return {s, json_text(s)};
        }
        case 4: {
            // The number comes first here, as in "12 Beta", the reverse of the case above.
            std::string s = std::to_string((r >> 16) % 1000) + " " + words[(r >> 8) % 9];
            return {s, json_text(s)};
        }
        case 5: {
            expr::Date d;
            d.at.year = 1990 + static_cast<int>((r >> 8) % 40);
            d.at.month = static_cast<std::uint8_t>(1 + (r >> 16) % 12);
            // Stopping at 28 keeps the day valid in every month, February included.
            d.at.day = static_cast<std::uint8_t>(1 + (r >> 24) % 28);
            // The hour is filled in even for a date without a time; `has_time` is passed on to
            // `fmt_date` along with it.
            d.at.hour = static_cast<std::uint8_t>((r >> 32) % 24);
            d.has_time = (r >> 40) % 2 == 0;
            return {d, json_text(expr::fmt_date(d.at, d.has_time))};
        }
        case 6: {
            expr::Duration span;
            span.sign = 1;
            // From 1 to 5,000 minutes, so no duration is zero.
            span.minutes = 1 + (r >> 8) % 5000;
            return {span, json_text(expr::fmt_dur(span))};
        }
        case 7:
            // Both sides test the same bit, so the value and its JSON agree.
            return {(r >> 8) % 2 == 0, (r >> 8) % 2 == 0 ? "true" : "false"};
        case 8:
            return {expr::Null{}, "null"};
        // Only remainder 9 gets here. The list holds a number and a word, and its JSON is put
        // together from the same two.
        default: {
            const double n = static_cast<double>((r >> 8) % 100);
            std::string w = words[(r >> 16) % 9];
            return {expr::Value::List{n, w}, "[" + expr::fmt_num(n) + "," + json_text(w) + "]"};
        }
    }
}

void sort_values(const std::filesystem::path& dir) {
    constexpr std::size_t kCount = 1'000'000;
    std::mt19937_64 rng(42);
    std::vector<expr::Value> values;
    values.reserve(kCount);
    std::ofstream json(dir / "values.json");
    json << "[";
    for (std::size_t i = 0; i < kCount; ++i) {
        Made m = make_value(rng);
        values.push_back(std::move(m.value));
        json << (i == 0 ? "" : ",") << m.json;
    }
    json << "]\n";
    // Closed by hand because jq reads the file while this stream is still in scope; text left in
    // its buffer would be missing from the input.
    json.close();

    const expr::Index index;
    std::vector<std::size_t> order;
    const double ours = best_ms(5, [&] {
        // The result lists positions in `values`, which lets it be compared with `by_keys` further
        // down.
        order = expr::sort_order(index, values);
        benchmark::DoNotOptimize(order.data());
    });
    const double ours_cpu = last_cpu;
    std::printf("sort 1,000,000 values by (sort_key, display)   %8.1f ms   target <= 250 ms (CPU %.1f ms)\n",
                ours, ours_cpu);
    // The same order from every value's whole key and shown text, as a check and for scale.
    std::vector<expr::SortKey> keys;
    std::vector<std::string> shown;
    std::vector<std::size_t> by_keys;
    const double whole = best_ms(3, [&] {
        // Without clearing, the second run would append another million entries. The vectors keep
        // their capacity, so later runs need not allocate it again.
        keys.clear();
        shown.clear();
        keys.reserve(values.size());
        shown.reserve(values.size());
        // Keys and texts are added in step, so position i in both belongs to `values[i]`. The
        // comparison below relies on this when it looks up `shown` by position.
        for (const expr::Value& v : values) {
            keys.push_back(expr::sort_key(index, v));
            shown.push_back(expr::display(index, v));
        }
        by_keys = expr::sort_order(keys, [&](std::size_t a, std::size_t b) { return shown[a] < shown[b]; });
    });
    // The two orders must match position by position, ties included. A difference only adds a mark
    // to the line and does not stop the bench.
    std::printf("  by whole keys and texts made for every value %8.1f ms   (CPU %.1f ms)%s\n", whole,
                last_cpu, by_keys == order ? "" : "   ORDERS DIFFER");
    if (have("jq")) {
        const std::string cmd = "jq -c sort '" + (dir / "values.json").string() + "' >/dev/null";
        const double jq = best_ms(2, [&] { (void)!std::system(cmd.c_str()); });
        std::printf(
            "  jq -c sort                                   %8.1f ms   jq / ours %.1fx (target >= 5x); CPU "
            "%.1fx\n",
            jq, jq / ours, last_cpu / ours_cpu);
    } else {
        std::printf("  jq not installed: no comparison\n");
    }
}

void dates(const std::filesystem::path& dir) {
    constexpr std::size_t kCount = 1'000'000;
    std::mt19937_64 rng(7);
    std::vector<std::string> texts;
    texts.reserve(kCount);
    std::ofstream file(dir / "dates.txt");
    for (std::size_t i = 0; i < kCount; ++i) {
        const std::uint64_t r = rng();
        // The text takes 19 characters and a closing zero, which fits in the 32 bytes.
        char buf[32];
        // Years run from 1970 to 2029 and days stop at 28, so every text is a real date. The
        // shifts take the other fields from different bits of `r`.
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", 1970 + static_cast<int>(r % 60),
                      1 + static_cast<int>((r >> 8) % 12), 1 + static_cast<int>((r >> 16) % 28),
                      static_cast<int>((r >> 24) % 24), static_cast<int>((r >> 32) % 60),
                      static_cast<int>((r >> 40) % 60));
        texts.emplace_back(buf);
        file << buf << '\n';
    }
    file.close();

    std::size_t bytes = 0;
    const double ours = best_ms(5, [&] {
        for (const std::string& t : texts) {
            // A text that cannot be read adds no bytes. The sum runs on over all five runs and is
            // handed to `DoNotOptimize` at the end, so the formatting cannot be dropped as unused.
            if (auto d = bases::parse_date(t))
                bytes += bases::format_date(d->first, "YYYY-MM-DD HH:mm").size();
        }
    });
    const double ours_cpu = last_cpu;
    std::printf("parse_date + format_date of 1,000,000 texts    %8.1f ms   target <= 150 ms (CPU %.1f ms)\n",
                ours, ours_cpu);
    if (have("date")) {
        // In UTC every clock time exists. In a zone with daylight saving, `date` could refuse the
        // texts that fall in the skipped hour.
        const std::string cmd =
            "TZ=UTC date -f '" + (dir / "dates.txt").string() + "' '+%Y-%m-%d %H:%M' >/dev/null";
        const double gnu = best_ms(2, [&] { (void)!std::system(cmd.c_str()); });
        std::printf(
            "  date -f FILE '+%%Y-%%m-%%d %%H:%%M'                %8.1f ms   date / ours %.1fx (target >= "
            "10x); "
            "CPU %.1fx\n",
            gnu, gnu / ours, last_cpu / ours_cpu);
    }
    benchmark::DoNotOptimize(bytes);
}

void resolve(const std::filesystem::path& dir) {
    const auto folder = dir / "vault";
    support::make_vault(folder, 10000, 42);
    const paths::Path root(folder.string());
    support::NoDocs docs;
    vault::Vault v;
    if (!v.open_in(root, note::canonical_or_self(root), {}, docs).value) {
        std::fprintf(stderr, "opening the vault failed\n");
        return;
    }
    std::shared_ptr<const expr::Index> index = v.base_index();
    // The views point into texts of the index's rows, so `index` must live as long as they do.
    // Collecting them first keeps the walk over the rows out of the timing.
    std::vector<std::string_view> links;
    for (const expr::Row& row : index->rows) {
        links.insert(links.end(), row.links.begin(), row.links.end());
        links.insert(links.end(), row.embeds.begin(), row.embeds.end());
    }
    std::size_t found = 0;
    // The wall time is not used; the line printed below takes `last_cpu`, which this call sets.
    best_ms(5, [&] {
        found = 0;
        for (const std::string_view link : links) found += index->resolve(link).has_value();
    });
    // Milliseconds times 1,000,000 are nanoseconds, shared among the links: 4 ms for 40,000 links
    // would be 100 ns each.
    std::printf("resolve %zu links of %zu rows (%zu resolve)   %8.1f ns each (CPU)   target <= 150 ns\n",
                links.size(), index->rows.size(), found, last_cpu * 1e6 / static_cast<double>(links.size()));
}

}  // namespace

// `bench_formula_values [sort|dates|resolve]`: only that part (for a profiler).
int main(int argc, char** argv) {
    const std::string_view only = argc > 1 ? argv[1] : "";
    const auto part = [&](std::string_view name) { return only.empty() || only == name; };
    // The program runs for hours and reuses its heap: keep freed memory in it, as it would be after the first
    // table, rather than measure the kernel handing out fresh pages (slow on this shared virtual machine).
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    // Free memory at the top of the heap goes back to the system only above 1 GiB, so later runs
    // can reuse pages already touched.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quondel-formula-values-bench-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (part("sort")) sort_values(dir);
    if (part("dates")) dates(dir);
    if (part("resolve")) resolve(dir);
    // Runs after all parts, since `sort`, `dates` and `resolve` each keep their input files in
    // this directory.
    std::filesystem::remove_all(dir);
}
