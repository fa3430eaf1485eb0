// The reading page of a tab by its kind: the dispatch reads what the tab's page maker needs (the open text
// of a canvas or a script, whether the file is shown as stored) and hands it to the maker for that kind.
// Notes are drawn here; the makers of the other kinds (canvases, documents, workbooks, text files, scripts,
// script output, a file's changes, the chat) sit in `PageMakers`, so a tab of any kind gets a page and never
// a crash. Documents, workbooks and text files are read here, within the reading limits, and a reader's
// message goes to the maker instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ostrel_core/errors/error.hpp"
#include "ostrel_core/paths/path.hpp"
#include "ostrel_core/workspace/tab.hpp"
#include "ostrel_tui/read/chat_page.hpp"
#include "ostrel_tui/read/note_page.hpp"
#include "ostrel_tui/read/output_page.hpp"
#include "ostrel_tui/read/page.hpp"
#include "ostrel_tui/read/script_page.hpp"
#include "ostrel_tui/theme/theme.hpp"

namespace ostrel_core::app {
class Core;
}
namespace ostrel_content::sheets {
struct Book;
}
namespace ostrel_content::text {
struct Doc;
}

namespace ostrel_tui::app {

class App;

// What every page maker is given: the core (the vault and the hosts), the tab and its vault path, the page
// width (at least 1), the theme, the folded lines of the path and the open-text lookup.
struct PageRequest {
    const ostrel_core::app::Core& core;
    const ostrel_core::workspace::Tab& tab;
    std::size_t width = 1;
    theme::Theme theme;
    std::span<const std::size_t> folded;
    read::OpenText open_text;
};

// The page makers of the kinds other than notes, each given what the dispatch read for it. Each returns
// a whole page and never fails.
struct PageMakers {
    using Plain = std::function<read::Page(const PageRequest&)>;
    template <class T>
    using Read = ostrel_core::errors::Result<T>;
    // A canvas from its open text (empty when the canvas is not open).
    std::function<read::Page(const PageRequest&, std::string_view text)> canvas;
    // A Word or slides document: its Markdown, or the reader's message.
    std::function<read::Page(const PageRequest&, const Read<std::string>& markdown)> document;
    // A workbook, or the reader's message.
    std::function<read::Page(const PageRequest&, const Read<ostrel_content::sheets::Book>& book, bool whole)>
        book;
    // A text file, or the reader's message; `raw` when the user chose to see it as stored, `whole` when
    // to read it whole.
    std::function<read::Page(const PageRequest&, const Read<ostrel_content::text::Doc>& doc, bool raw,
                             bool whole)>
        file;
    // A script from its open text (empty when not open) with its Python marks, and whether a run of it
    // is going.
    std::function<read::Page(const PageRequest&, std::string_view text,
                             std::span<const read::ScriptMark> marks, bool running)>
        script;
    // The output of a script's run, when it has one.
    std::function<read::Page(const PageRequest&, const std::optional<read::RunView>& run)> output;
    // The changes of a file.
    Plain diff;
    // The chat with the agent: the conversation as Markdown and the page's head.
    std::function<read::Page(const PageRequest&, std::string_view text, const read::ChatHead& head)> agent;

    // The makers of the views (read/*_page.hpp); tests put makers of their own in their place.
    PageMakers();
};

// The page of a tab with a page, built for the width: the dispatch by the tab's kind (a file tab: a
// document, then a workbook, then a text language). Reads the clock only through the makers.
std::shared_ptr<const read::Page> build_page(App& app, const ostrel_core::workspace::Tab& tab,
                                             std::size_t width);

}  // namespace ostrel_tui::app
