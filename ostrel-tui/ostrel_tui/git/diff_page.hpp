// The page of a "Changes of a file" tab: the head rows (the tab's title and what is compared, or the
// repository's state) followed by the diff part, one empty placeholder row per screen row of the diff,
// whose rows the main pane draws on demand from the page's `DiffIndex` (diff_lines.hpp). Built once per
// page width; nothing here fails: missing data is said in the head rows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "ostrel_core/git/report.hpp"
#include "ostrel_core/git/summary.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_tui/read/page.hpp"

namespace ostrel_tui::git {

// What a diff page shows: the tab's title, whether the state describes a repository with its status lines
// (the lines are shown instead of the diff when it does not), the diff held for the tab (none: nothing read
// yet), the file and commit, the side-by-side setting, the page width and the colour switch.
struct DiffSource {
    std::string title;
    bool repo = false;
    std::vector<ostrel_core::git::StatusLine> summary;
    const ostrel_core::git::Diff* diff = nullptr;
    ostrel_core::paths::Path path;
    std::optional<std::string> commit;
    bool side_by_side = false;
    std::size_t width = 1;
    bool colours = true;
};

read::Page diff_page(const DiffSource& src);

}  // namespace ostrel_tui::git
