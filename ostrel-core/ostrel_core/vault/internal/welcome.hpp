// The note written into a folder that is opened as a vault while it holds no entry at all. Written byte
// for byte and never translated: it becomes the user's own file.
#pragma once

#include <string_view>

namespace ostrel_core::vault {

inline constexpr std::string_view welcome_text =
    "# Welcome to your vault\n\nThis folder is now your **vault**. Every note is a plain Markdown file, so "
    "your notes stay yours.\n\n## Getting started\n- Create a note with \u2318N (Ctrl+N on Windows and "
    "Linux)\n"
    "- Link notes by typing [[Ideas]] \u2014 click a link to open or create the note\n- Switch between "
    "editing and reading with \u2318E (Ctrl+E)\n- Find any file with \u2318O, run any command with \u2318P\n"
    "- Drag pictures and files into the window, or paste them\n- Tags like #getting-started show up in the "
    "right sidebar\n\n## Tasks\n- [x] Open a vault\n- [ ] Write your first note\n- [ ] Look at the graph "
    "view\n\n> Tip: right-click a file in the list to rename or delete it.\n";

}  // namespace ostrel_core::vault
