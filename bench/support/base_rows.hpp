// The rows the base benchmarks reckon over: 10,000 synthetic notes with properties, links and tags, and the
// same rows as a JSON array for jq and python3, the peers those benchmarks time.
#pragma once

#include <filesystem>
#include <string>

#include "ostrel_core/bases/expr/index.hpp"

namespace bench_base_rows {

// 10,000 notes in 100 folders: status, price, qty, due, priority, owner, estimate, done, area, rating;
// 20 links to other notes; 3 tags, "project" on about a third. The same rows as a JSON array are written
// to `json_path`.
ostrel_core::bases::expr::Index synthetic(const std::filesystem::path& json_path);

// A JSON string of the text (quotation marks and backslashes escaped; the texts here hold no controls).
std::string json_text(const std::string& s);

}  // namespace bench_base_rows
