/*
 * Lays out a script's output page from top to bottom: name, status, key hint, separator, then the
 * output as Markdown. The run alone decides the middle part, and without one the page shows two
 * fixed lines and an empty body. `trimmed` consumes the builder, so it has to be the last step.
 */
#include "ostrel_tui/read/output_page.hpp"

#include <string_view>
#include <utility>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/read_parts.hpp"
#include "termkit/unicode.hpp"

namespace ostrel_tui::read {

namespace output_page_cpp {

std::string_view hint(RunView::State state) {
    using ostrel_core::i18n::tr;
    // The ended states break out to the shared return below, and having no default lets a compiler
    // warn when a new state is not handled.
    switch (state) {
        case RunView::State::Going:
            return tr("s stops it");
        case RunView::State::Consent:
            return tr("y allows it; s stops the script");
        case RunView::State::Answer:
            return tr("y answers it; s stops the script");
        case RunView::State::Finished:
        case RunView::State::Failed:
        case RunView::State::Stopped:
            break;
    }
    return tr("r runs it again");
}

}  // namespace output_page_cpp

Page output_page(const ostrel_core::app::Core& core, const ostrel_core::paths::Path& script,
                 const std::optional<RunView>& run, std::size_t width, const theme::Theme& theme,
                 const OpenText& open_text) {
    using ostrel_core::i18n::tr;
    Builder b = page_builder(core, &script, width, theme, open_text);
    text_row(b, "▶ " + termkit::to_valid_utf8(script.file_name()), look::bold());
    if (!run) {
        text_row(b, tr("This script was not run yet."), look::dim());
        text_row(b, tr("r runs it"), look::dim());
    } else {
        // Only a failed run's status takes the error style; a stopped one is dim like the rest.
        const bool failed = run->state == RunView::State::Failed;
        text_row(b, run->status, failed ? look::error(theme.colours) : look::dim());
        text_row(b, output_page_cpp::hint(run->state), look::dim());
    }
    separator(b);
    markdown_body(b, run ? std::string_view(run->text) : std::string_view());
    return trimmed(std::move(b));
}

}  // namespace ostrel_tui::read
