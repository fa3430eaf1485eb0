// The App's part that holds what is open: the open documents, the editor and the view of each tab, the
// base views, the folds, the files read whole or shown raw, and the clipboard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/workspace/tab.hpp"
#include "ostrel_tui/docs/open_docs.hpp"
#include "ostrel_tui/editor/clip.hpp"
#include "ostrel_tui/editor/ed.hpp"
#include "ostrel_tui/views/states.hpp"

namespace ostrel_tui::app {

// The view state of one tab: the top row of its page and the selected target on it. The chat page also
// keeps whether the view was at the page's end (then it stays there as the chat grows) and the key of
// the question it last showed (a new one is brought into view).
struct View {
    ostrel_core::workspace::Tab tab;
    std::size_t top = 0;
    std::optional<std::size_t> selected;
    bool at_end = false;
    std::size_t asked = 0;
};

struct Documents {
    docs::OpenDocs docs;
    std::map<std::uint64_t, editor::Ed> editors;
    // The tab whose note or script the user types in (`App::mind_typing`).
    std::optional<std::uint64_t> typed_tab;
    std::map<std::uint64_t, View> views;
    std::map<std::uint64_t, views::BaseView> bases;
    std::unordered_map<ostrel_core::paths::Path, std::vector<std::size_t>> folds;
    std::unordered_set<ostrel_core::paths::Path> whole;
    std::unordered_set<ostrel_core::paths::Path> raw;
    std::uint64_t reloads = 0;
    // The failure notices taken in so far, a failed save of a pending edit left out (it is told on its own):
    // what the user ran failed when it grew meanwhile.
    std::uint64_t failures = 0;
    editor::Clip clip;
};

}  // namespace ostrel_tui::app
