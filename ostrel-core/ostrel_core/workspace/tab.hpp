// What one tab of the workspace shows (`Tab`), the view mode it is in (`Mode`) and an open tab with its
// run-wide id (`TabS`); also the tab for a vault file and the title on the tab bar. Tabs are plain values;
// paths in them are vault-relative.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::workspace {

using paths::Path;

struct Tab {
    // In tag order 0 to 10. `Note` to `Script` are the vault file tabs.
    enum Kind : std::uint8_t {
        Empty,    // a new, empty tab
        Note,     // path: a Markdown note
        Canvas,   // path: a .canvas board
        Base,     // path: a .base file
        File,     // path: any other file of the vault
        Script,   // path: a Python script
        Output,   // path: the output of a run of that script
        Changes,  // path, rev: the changes of a file (working tree without a rev, else that commit)
        Agent,    // the chat with the agent
        Graph,    // the graph view
        Web,      // address: a web page
    };

    Kind kind = Empty;
    Path path;                       // Note to Changes
    std::optional<std::string> rev;  // Changes
    std::string address;             // Web

    // The tab for a vault file, chosen by its name: ".md", ".canvas" and ".base" at the end of the whole
    // text (any case), else an extension "py" (any case) for a script, else a plain file.
    static Tab of_file(const Path& path);

    // Whether the tab shows a vault file (Note to Script).
    bool is_file() const { return kind >= Note && kind <= Script; }
    // Whether the tab's path follows moves and names a file of the vault (Note to Output, and Changes
    // in the working tree).
    bool follows_moves() const { return (kind >= Note && kind <= Output) || (kind == Changes && !rev); }

    // Same kind; paths by components, revs and addresses byte for byte.
    friend bool operator==(const Tab& a, const Tab& b);
};

// The view mode of a tab; the numbers are stable.
enum class Mode : std::uint8_t { Live = 0, Source = 1, Reading = 2 };

// "live", "source" or "reading".
std::string_view mode_word(Mode mode);

// One open tab. Ids come from one process-wide counter that starts at 1 and only grows, so an id is never
// given twice in a run, across vault switches and restored sessions alike; the shell keys its per-tab
// views and editors by it.
struct TabS {
    Tab tab;
    std::uint64_t id = 0;
    Mode mode = Mode::Live;

    // A tab with the next id.
    static TabS make(Tab tab, Mode mode);
};

// The title on the tab bar; computed anew each time.
std::string tab_title(const Tab& tab);

}  // namespace ostrel_core::workspace
