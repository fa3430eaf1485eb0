// The App's part that holds what the frames keep between them: the reading page and base table built
// last, the counts and side rows the last frame showed, and the page makers.
#pragma once

#include <optional>

#include "ostrel_tui/app/page_makers.hpp"
#include "ostrel_tui/app/pages.hpp"
#include "ostrel_tui/app/seen.hpp"

namespace ostrel_tui::app {

struct FrameCache {
    std::optional<PageEntry> page_cache;
    std::optional<BaseEntry> base_cache;
    // The counts the status line showed last (filled while drawing).
    mutable std::optional<CountsSeen> counts_seen;
    mutable std::optional<BackCountSeen> back_count_seen;
    // The side panes' rows the frames showed last (filled while drawing).
    mutable SidesSeen sides_seen;
    // Builds the reading page of a tab: `build_page` with `makers`, unless a test put its own.
    PageMaker page_maker = build_page;
    PageMakers makers;
};

}  // namespace ostrel_tui::app
