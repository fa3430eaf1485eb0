// The reading page of a Python script: its name, a hint with the keys that run, stop and edit it, then
// the script as a framed listing, one code row per line (each line's first row recorded in `line_rows`),
// highlighted with the marks the caller gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/builder.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::read {

// One highlighted run of a script: characters [start, end) of a 0-based line, of a kind numbered as the
// Python highlighter gives them (keyword, string, number, comment, defined name, decorator).
struct ScriptMark {
    std::size_t line = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint8_t kind = 0;
    friend bool operator==(const ScriptMark&, const ScriptMark&) = default;
};

// `marks` sorted by line; none draws the script in the plain code style.
Page script_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& path,
                 std::string_view text, bool running, std::size_t width, const theme::Theme& theme,
                 const OpenText& open_text, std::span<const ScriptMark> marks = {});

}  // namespace ostrel_tui::read
