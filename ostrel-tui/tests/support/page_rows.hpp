// Test helpers for reading pages: a page's rows as plain texts (a page that breaks its own rules fails the
// test), and a text reader that finds no file.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/page.hpp"

namespace ostrel_tui::testing {

inline std::vector<std::string> rows_of(const read::Page& page) {
    std::vector<std::string> rows;
    for (const auto& r : page.rows) rows.push_back(read::row_text(r));
    if (const auto fault = page.fault()) ADD_FAILURE() << *fault;
    return rows;
}

inline const read::OpenText no_texts = [](const ostrel_core::paths::Path&) { return std::nullopt; };

// `unit` written `n` times.
inline std::string times(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

}  // namespace ostrel_tui::testing
