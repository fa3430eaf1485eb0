// The App's side of reading pages: the key a page is cached under, the cache entries of the last page and
// the last base table with their time-aware records, the page maker the App builds pages with, and the
// readers of non-note files with the hint to read a file whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ostrel_core/clock/clock.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/workspace/tab.hpp"
#include "ostrel_tui/theme/theme.hpp"
#include "ostrel_tui/views/page.hpp"

namespace ostrel_tui::app {

class App;

// Everything a reading page depends on; a page is built again exactly when its key changes or its
// time-aware record says so. Counters stand in for contents.
struct PageKey {
    // The tab's kind: a script and the output of its runs share their path.
    ostrel_core::workspace::Tab::Kind kind{};
    // The file's path, or the text composed for a changes tab or the agent tab.
    std::string subject;
    std::size_t width = 0;
    std::array<std::uint64_t, 3> vault_marks{};
    std::uint64_t reloads = 0;
    // Raised whenever an open canvas or script is put in or read again.
    std::uint64_t docs_revision = 0;
    std::uint64_t script_events = 0;
    theme::Theme theme;
    std::vector<std::size_t> folds;
    std::uint8_t language = 0;
    bool unreadable = false;
    bool finding = false;
    // The file is read without the size limits, or shown raw.
    bool whole = false;
    bool raw = false;

    friend bool operator==(const PageKey&, const PageKey&) = default;
};

// The last reading page built, with its key and what it read of the clock.
struct PageEntry {
    PageKey key;
    ostrel_core::clock::Seen seen;
    std::shared_ptr<const read::Page> page;
};

// The last base table built: the base it shows and what it read of the clock.
struct BaseEntry {
    ostrel_core::paths::Path path;
    ostrel_core::clock::Seen seen;
};

// Builds the page of a tab at a width; the App keeps the result and the clock reads of the build.
using PageMaker = std::function<std::shared_ptr<const read::Page>(
    App& app, const ostrel_core::workspace::Tab& tab, std::size_t width)>;

// The page maker of notes: the note's text as the user sees it, drawn block by block with its folds.
std::shared_ptr<const read::Page> note_page(App& app, const ostrel_core::workspace::Tab& tab,
                                            std::size_t width);

// One reader of non-note files: the reading call (within the calling thread's limits) and the test
// whether a file is larger than those limits allow.
template <class T>
struct Reader {
    std::function<std::expected<T, std::string>(const ostrel_core::paths::Path& full)> read;
    std::function<bool(const ostrel_core::paths::Path& full)> too_large;
};

// "The file could not be read."
std::string failed_to_read();
// The reader's failure text followed by the hint that "Load the whole file" shows all of it.
std::string with_whole_hint(const std::string& failure);

}  // namespace ostrel_tui::app
