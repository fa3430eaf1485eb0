// The App's side of reading pages: the key a page is cached under, the cache entries of the last page and
// the last base table with their time-aware records, the page maker the App builds pages with, and the
// readers of non-note files with the hint to read a file whole. A page is built inside
// `ostrel_core::clock::seen`, so a page that showed the date or the time is built again once they moved
// on, and one that was slow to build waits as long again before that (the hold).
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
#include "ostrel_core/content/limits.hpp"
#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/fs/file.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/workspace/tab.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_tui::base {
struct Made;
}

namespace ostrel_tui::app {

class App;

// Everything a reading page depends on; a page is built again exactly when its key changes or its
// time-aware record is due. Counters stand in for contents.
struct PageKey {
    // The tab's path; for the agent and for a file's changes a composed text that starts with 0x01.
    std::string text;
    std::size_t width = 0;
    // The vault's change counter, its number of notes and its number of other files.
    std::array<std::uint64_t, 3> vault{};
    // Raised when an open document was read again from disk.
    std::uint64_t reloads = 0;
    // Edits to open canvases and scripts, and the runs of scripts.
    std::uint64_t scripts = 0;
    theme::Theme theme;
    std::vector<std::size_t> folds;
    std::uint8_t language = 0;
    // The reading limits the page was read under: a limit changed in the settings reaches it at once.
    ostrel_core::content::Limits limits;
    // The page's kind and view: 0 most kinds, 1 a script, 2 a script's output, 3 the agent, 4 another
    // file, 5 another file shown as stored; plus 10 when the file is read whole.
    std::uint8_t view = 0;
    // The vault could not read the note or script: its page says so.
    bool unreadable = false;

    friend bool operator==(const PageKey&, const PageKey&) = default;
};

// The last reading page built, with its key and what it read of the clock.
struct PageEntry {
    PageKey key;
    ostrel_core::clock::Seen seen;
    std::shared_ptr<const read::Page> page;
};

// The last base table built: the base it shows and what it read of the clock, and what it was made
// from (the view asked for, the vault's three change counters and the base file's text).
struct BaseEntry {
    ostrel_core::paths::Path path;
    ostrel_core::clock::Seen seen;
    std::size_t view = 0;
    std::array<std::uint64_t, 3> vault{};
    std::string text{};
    std::shared_ptr<const base::Made> made{};
};

// Builds the page of a tab at a width (`build_page`, or a test's own); the App keeps the result with the
// clock reads of the build.
using PageMaker = std::function<std::shared_ptr<const read::Page>(
    App& app, const ostrel_core::workspace::Tab& tab, std::size_t width)>;

// One reader of non-note files: the reading call (within the calling thread's limits) and the test
// whether a file is larger than those limits allow, each given the vault path and the file opened there the
// one way the vault opens what it shows (`Vault::open_shown`).
template <class T>
struct Reader {
    std::function<ostrel_core::errors::Result<T>(const ostrel_core::paths::Path& named,
                                                 const ostrel_core::fs::File& file)>
        read;
    std::function<bool(const ostrel_core::paths::Path& named, const ostrel_core::fs::File& file)> too_large;
};

// "The file could not be read."
std::string failed_to_read();
// The reader's failure text followed by the hint that "Load the whole file" shows all of it.
std::string with_whole_hint(const std::string& failure);

}  // namespace ostrel_tui::app
