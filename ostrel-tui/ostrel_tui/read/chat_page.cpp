/*
 * Stacks the agent's page in one builder: title, status row, keys row and separator, then the chat
 * text as Markdown. The finished builder is moved into `trimmed`, which gives back the page.
 */
#include "ostrel_tui/read/chat_page.hpp"

#include <utility>

#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_tui/look/look.hpp"
#include "ostrel_tui/read/read_parts.hpp"

namespace ostrel_tui::read {

Page agent_page(const ostrel_core::app::Core& core, std::string_view text, const ChatHead& head,
                std::size_t width, const theme::Theme& theme, const OpenText& open_text) {
    // The path is null because this page shows no file.
    Builder b = page_builder(core, nullptr, width, theme, open_text);
    text_row(b, ostrel_core::i18n::tr("Agent"), look::bold());
    text_row(b, head.text, head.warn ? look::error(theme.colours) : look::dim());
    text_row(b, head.keys, look::dim());
    separator(b);
    markdown_body(b, text);
    return trimmed(std::move(b));
}

}  // namespace ostrel_tui::read
