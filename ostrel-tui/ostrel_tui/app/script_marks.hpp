// The Python highlighting of a script for its reading page and its editor: the highlighter's marks of an
// open script, its text and spans kept for the revision read last so that a frame reads nothing anew, put
// in the terms each view takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/script/open.hpp"
#include "ostrel_tui/read/script_page.hpp"
#include "ostrel_tui/views/main_in.hpp"

namespace ostrel_tui::app {

class App;

class ScriptMarks {
  public:
    ScriptMarks();
    ~ScriptMarks();
    ScriptMarks(ScriptMarks&&) noexcept;
    ScriptMarks& operator=(ScriptMarks&&) noexcept;

    // The reading page's marks of `text`, every line: those of the open script at `path` when `text` is
    // its text, kept by revision; else `text` is read anew.
    std::vector<read::ScriptMark> page(const ostrel_core::script::Open& open,
                                       const ostrel_core::paths::Path& path, std::string_view text);
    // The editor's marks of lines [first, end) of the open script at `path` at revision `rev`; none when
    // the script is not open at that revision (the editor's rows are then not its text).
    std::vector<views::ScriptMark> rows(const ostrel_core::script::Open& open,
                                        const ostrel_core::paths::Path& path, std::uint64_t rev,
                                        std::size_t first, std::size_t end);

  private:
    struct Kept;
    // The text of `path` at its current revision, read once per revision; none when it is not open.
    Kept* kept(const ostrel_core::script::Open& open, const ostrel_core::paths::Path& path);
    std::unique_ptr<Kept> kept_;
};

// What the editor of a script shows as the marks of its rows [first, end), read while it draws: none
// unless its rows are the open script's text (taken at the script's revision and not changed since).
// Asked before the frame, as the editor's rows cannot be read while it draws.
std::function<std::vector<views::ScriptMark>(std::size_t first, std::size_t end)> editor_script_marks(
    App& app, const editor::Ed& ed);

}  // namespace ostrel_tui::app
