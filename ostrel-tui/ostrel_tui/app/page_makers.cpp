#include "ostrel_tui/app/page_makers.hpp"

#include <utility>
#include <vector>

#include "ostrel_core/content/kinds.hpp"
#include "ostrel_tui/app/app.hpp"
#include "ostrel_tui/app/git_panel.hpp"
#include "ostrel_tui/views/canvas_page.hpp"

namespace ostrel_tui::app {

namespace page_makers {

read::Page stand_in(const PageRequest& req) {
    return read::not_shown_page(ostrel_core::workspace::tab_title(req.tab), req.width, req.theme);
}

}  // namespace page_makers

PageMakers::PageMakers()
    : canvas([](const PageRequest& req, std::string_view text) {
          return read::canvas_page(req.core, req.tab.path, text, req.width, req.theme, req.open_text);
      }),
      document(page_makers::stand_in),
      book(page_makers::stand_in),
      file([](const PageRequest& req, std::uint8_t, bool) { return page_makers::stand_in(req); }),
      script([](const PageRequest& req, std::string_view, bool) { return page_makers::stand_in(req); }),
      output(page_makers::stand_in),
      diff(diff_page),
      agent(page_makers::stand_in) {}

std::shared_ptr<const read::Page> build_page(App& app, const ostrel_core::workspace::Tab& tab,
                                             std::size_t width) {
    using ostrel_core::workspace::Tab;
    static const std::vector<std::size_t> none;
    const auto folds = app.folds.find(tab.path);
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
    const auto made = [](read::Page page) { return std::make_shared<const read::Page>(std::move(page)); };
    switch (tab.kind) {
        case Tab::Note:
            return made(read::page_with(req.core, tab.path, req.width, req.theme, req.folded, req.open_text));
        case Tab::Canvas:
            return made(makers.canvas(req, app.doc_text(tab.path).value_or("")));
        case Tab::File:
            if (ostrel_core::content::is_document(tab.path)) return made(makers.document(req));
            if (ostrel_core::content::is_converted(tab.path)) return made(makers.book(req));
            if (const auto lang = ostrel_core::content::text_lang(tab.path)) {
                return made(makers.file(req, static_cast<std::uint8_t>(*lang), app.raw.contains(tab.path)));
            }
            break;
        case Tab::Script:
            // The script host tells of no running runs yet: a script's run counts as not going.
            return made(makers.script(req, app.doc_text(tab.path).value_or(""), false));
        case Tab::Output:
            return made(makers.output(req));
        case Tab::Changes:
            return made(makers.diff(req));
        case Tab::Agent:
            return made(makers.agent(req));
        default:
            break;
    }
    // The App asks only for tabs that have a page; any other gets an empty one rather than a fault.
    return made(read::Page{});
}

}  // namespace ostrel_tui::app
