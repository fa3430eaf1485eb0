/*
 * Turns a tab into an immutable reading page of a given width. build_page packs what the makers
 * share into a PageRequest, then switches on the tab's kind: notes go straight to page_with, the
 * other kinds through the replaceable functions in app.makers. For a file it picks a Reader by the
 * path and hands the result of app.read_file to the maker, so a failed read still yields a page.
 * The request borrows the core, the tab and the fold list, so it serves only within the call.
 */
#include "ostrel_tui/app/page_makers.hpp"

#include <utility>
#include <vector>

#include "ostrel_content/sheets/book.hpp"
#include "ostrel_content/text/doc.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/content/facts.hpp"
#include "ostrel_core/content/kinds.hpp"
#include "ostrel_core/content/readers.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/chat_source.hpp"
#include "ostrel_tui/app/git_panel.hpp"
#include "ostrel_tui/app/script_runs.hpp"
#include "ostrel_tui/read/book_page.hpp"
#include "ostrel_tui/read/canvas_page.hpp"
#include "ostrel_tui/read/document_page.hpp"
#include "ostrel_tui/read/file_page.hpp"
#include "ostrel_tui/read/script_page.hpp"

namespace ostrel_tui::app {

namespace page_makers {

// A document's Markdown with its pictures shown as their descriptions, or the reader's message.
ostrel_core::errors::Result<std::string> document_markdown(const Path& named,
                                                           const ostrel_core::fs::File& file) {
    auto converted = ostrel_core::content::read_document(named, file);
    // The reader's error is moved on as it is, so that the document maker gets its message.
    if (!converted) return std::unexpected(std::move(converted.error()));
    return converted->without_pictures();
}

}  // namespace page_makers

// Each default maker unpacks the request for its view function. build_page looks the functions up
// in app.makers at each call, so one put in their place takes effect with the next page built.
PageMakers::PageMakers()
    : canvas([](const PageRequest& req, std::string_view text) {
          return read::canvas_page(req.core, req.tab.path, text, req.width, req.theme, req.open_text);
      }),
      document([](const PageRequest& req, const Read<std::string>& markdown) {
          return read::document_page(req.core, req.tab.path, markdown, req.width, req.theme, req.open_text);
      }),
      book([](const PageRequest& req, const Read<ostrel_content::sheets::Book>& book, bool whole) {
          return read::book_page(req.core, req.tab.path, book, whole, req.width, req.theme, req.open_text);
      }),
      file([](const PageRequest& req, const Read<ostrel_content::text::Doc>& doc, bool raw, bool whole) {
          return read::file_page(req.core, req.tab.path, doc, raw, whole, req.width, req.theme,
                                 req.open_text);
      }),
      script([](const PageRequest& req, std::string_view text, std::span<const read::ScriptMark> marks,
                bool running) {
          return read::script_page(req.core, req.tab.path, text, running, req.width, req.theme, req.open_text,
                                   marks);
      }),
      output([](const PageRequest& req, const std::optional<read::RunView>& run) {
          return read::output_page(req.core, req.tab.path, run, req.width, req.theme, req.open_text);
      }),
      diff(diff_page),
      agent([](const PageRequest& req, std::string_view text, const read::ChatHead& head) {
          return read::agent_page(req.core, text, head, req.width, req.theme, req.open_text);
      }) {}

std::shared_ptr<const read::Page> build_page(App& app, const ostrel_core::workspace::Tab& tab,
                                             std::size_t width) {
    using ostrel_core::workspace::Tab;
    // The list behind `folded` when nothing is folded or the tab is no note; being static, it
    // outlives the span.
    static const std::vector<std::size_t> none;
    const auto folds = app.folds.find(tab.path);
    // Width 0 is raised to 1, which PageRequest promises the makers. The fold span points into
    // app.folds, so that entry must not change while the page is being built; the open-text lookup
    // likewise holds a reference to app.
    const PageRequest req{
        app.core,
        tab,
        std::max<std::size_t>(width, 1),
        app.theme,
        tab.kind == Tab::Note && folds != app.folds.end() ? std::span<const std::size_t>(folds->second)
                                                          : std::span<const std::size_t>(none),
        [&app](const ostrel_core::paths::Path& path) { return app.doc_text(path); },
    };
    const PageMakers& makers = app.makers;
    // The page is moved into a shared const object, so its holders share one page and cannot alter
    // it.
    const auto made = [](read::Page page) { return std::make_shared<const read::Page>(std::move(page)); };
    switch (tab.kind) {
        case Tab::Note:
            return made(read::page_with(req.core, tab.path, req.width, req.theme, req.folded, req.open_text));
        case Tab::Canvas:
            return made(makers.canvas(req, app.doc_text(tab.path).value_or("")));
        case Tab::File: {
            namespace content = ostrel_core::content;
            // Drops the path, which content::too_large does not take, so that one function fits
            // all three readers below.
            const auto too_large = [](const Path&, const ostrel_core::fs::File& file) {
                return content::too_large(file);
            };
            // The tests run in order and the first that holds decides, so a path that passes two
            // gets the earlier page. A path that passes none leaves the switch and gets the empty
            // page.
            if (content::is_document(tab.path)) {
                const Reader<std::string> reader{page_makers::document_markdown, too_large};
                return made(makers.document(req, app.read_file(tab.path, reader)));
            }
            if (content::is_converted(tab.path)) {
                const Reader<ostrel_content::sheets::Book> reader{
                    [](const Path&, const ostrel_core::fs::File& file) { return content::read_book(file); },
                    too_large};
                return made(makers.book(req, app.read_file(tab.path, reader), app.whole.contains(tab.path)));
            }
            if (const auto lang = content::text_lang(tab.path)) {
                // The language is copied into the lambda, since the reader's function is given
                // only the path and the file.
                const Reader<ostrel_content::text::Doc> reader{
                    [lang = *lang](const Path&, const ostrel_core::fs::File& file) {
                        return content::read_text(file, lang);
                    },
                    too_large};
                return made(makers.file(req, app.read_file(tab.path, reader), app.raw.contains(tab.path),
                                        app.whole.contains(tab.path)));
            }
            break;
        }
        case Tab::Script: {
            // Kept in a local so that the marks and the page are made from the same text.
            const std::string text = app.doc_text(tab.path).value_or("");
            const std::vector<read::ScriptMark> marks =
                app.script_marks.page(app.docs.scripts, tab.path, text);
            return made(makers.script(req, text, marks, script_going(app.core, tab.path)));
        }
        case Tab::Output:
            return made(makers.output(req, run_view(app.core, tab.path)));
        case Tab::Changes:
            return made(makers.diff(req));
        case Tab::Agent:
            return made(makers.agent(req, chat_text(app), chat_head(app)));
        default:
            break;
    }
    // The App asks only for tabs that have a page; any other gets an empty one rather than a fault.
    return made(read::Page{});
}

}  // namespace ostrel_tui::app
