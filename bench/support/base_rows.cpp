/*
 * Builds 10,000 made-up note rows for an expression index and writes a smaller copy of the same
 * rows as a JSON array, so another tool can be run over equal data. One pass does both: each row's
 * random values are drawn once, put into the row and printed to the file. The fixed seed makes
 * every run give the same rows.
 */
#include "support/base_rows.hpp"

#include <fstream>
#include <random>
#include <vector>

#include "ostrel_core/bases/expr/display.hpp"

namespace bench_base_rows {

using namespace ostrel_core;
namespace expr = bases::expr;
using expr::Value;

// Escapes only quotes and backslashes, enough for the generated text, which holds no control
// characters.
std::string json_text(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The values depend on the order of the draws, so a draw added or moved changes all that follow.
// If the file cannot be opened, the rows are still returned.
expr::Index synthetic(const std::filesystem::path& json_path) {
    std::mt19937_64 rng(7);
    constexpr std::size_t n = 10'000;
    static const char* statuses[] = {"done", "open", "waiting", "blocked"};
    static const char* owners[] = {"ann", "bo", "cy", "dee", "ed"};
    std::vector<expr::Row> rows;
    std::ofstream json(json_path);
    json << "[";
    for (std::size_t i = 0; i < n; ++i) {
        expr::Row r;
        // For i = 123 the path becomes "Area 23/Note 123.md".
        r.folder = "Area " + std::to_string(i % 100);
        r.basename = "Note " + std::to_string(i);
        r.name = r.basename + ".md";
        r.path = r.folder + "/" + r.name;
        r.key = paths::Path(r.path);
        r.ext = "md";
        r.tags = {rng() % 3 == 0 ? "project" : "idea", "t" + std::to_string(rng() % 50),
                  "area/" + std::to_string(i % 7)};
        // Targets are basenames of rows in this set; a note may link to itself or twice to
        // another.
        for (int l = 0; l < 20; ++l) r.links.edit().push_back("Note " + std::to_string(rng() % n));
        const std::string status = statuses[rng() % 4];
        const double price = static_cast<double>(rng() % 100'000) / 100;
        const double qty = static_cast<double>(rng() % 20);
        expr::Date due;
        // Days stop at 28, so the date exists in every month.
        due.at = expr::DateTime{.year = 2024,
                                .month = static_cast<std::uint8_t>(1 + rng() % 12),
                                .day = static_cast<std::uint8_t>(1 + rng() % 28)};
        const std::string owner = owners[rng() % 5];
        const bool done = status == "done";
        r.properties = {{"status", Value(status)},
                        {"price", Value(price)},
                        {"qty", Value(qty)},
                        {"due", Value(due)},
                        {"priority", Value(static_cast<double>(rng() % 5))},
                        {"owner", Value(owner)},
                        {"estimate", Value(std::string(std::to_string(rng() % 8) + "h"))},
                        {"done", Value(done)},
                        {"area", Value(expr::Link{"Area " + std::to_string(i % 100), std::nullopt})},
                        {"rating", Value(static_cast<double>(rng() % 10) / 2)}};
        json << (i ? ",\n" : "") << "{\"name\":" << json_text(r.basename) << ",\"tags\":[";
        for (std::size_t t = 0; t < r.tags.size(); ++t)
            json << (t ? "," : "") << json_text(std::string(r.tags[t]));
        json << "],\"status\":" << json_text(status) << ",\"price\":" << price << ",\"qty\":" << qty
             << ",\"due\":" << json_text(expr::fmt_date(due.at, false)) << ",\"owner\":" << json_text(owner)
             << ",\"done\":" << (done ? "true" : "false") << "}";
        // Moved only after the JSON was written from its name and tags.
        rows.push_back(std::move(r));
    }
    json << "]\n";
    return expr::Index(std::move(rows));
}

}  // namespace bench_base_rows
