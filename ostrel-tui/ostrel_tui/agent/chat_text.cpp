#include "ostrel_tui/agent/chat_text.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ostrel_core/agent/panel.hpp"
#include "ostrel_core/app/core.hpp"
#include "ostrel_core/i18n/tr.hpp"
#include "ostrel_core/text/unicode.hpp"
#include "ostrel_tui/agent/lists.hpp"

namespace ostrel_tui::agent {

namespace chat_text {

namespace A = ostrel_core::agent;
namespace i18n = ostrel_core::i18n;
using ostrel_core::text::trim;

std::string replaced(std::string_view text, char what, std::string_view with) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == what) {
            out += with;
        } else {
            out += c;
        }
    }
    return out;
}

// The text trimmed and its lines joined as lines of a quote.
std::string as_quote(std::string_view text) {
    return replaced(trim(text), '\n', "\n> ");
}

void item_into(std::string& out, const A::Item& item) {
    switch (item.kind) {
        case A::Item::Kind::User:
            out += i18n::fill("### {}\n\n{}\n\n", {i18n::tr("You"), trim(item.text)});
            return;
        case A::Item::Kind::Thinking:
            return;
        case A::Item::Kind::Text:
            out += trim(item.text);
            out += "\n\n";
            return;
        case A::Item::Kind::Tool: {
            // Each way a call can end has its mark and its words, as the model was told it.
            static constexpr std::string_view marks[] = {"▸", "✕", "…", "⊘", "?"};
            static constexpr std::string_view words[] = {"done", "not done", "", "refused",
                                                         "not known whether it was done: look at the files"};
            const auto state = std::min<std::size_t>(static_cast<std::size_t>(item.tool), 4);
            out += '`';
            out += marks[state];
            out += ' ';
            // A backtick in the summary would end the inline code early.
            out += replaced(item.text, '`', "'");
            out += '`';
            if (!words[state].empty()) out += i18n::fill(" *{}*", {i18n::tr(words[state])});
            out += "\n\n";
            return;
        }
        case A::Item::Kind::Note:
            out += "> " + as_quote(item.text) + "\n\n";
            return;
    }
}

}  // namespace chat_text

std::string page_key(const ostrel_core::app::Core& core) {
    using namespace chat_text;
    const A::Panel* panel = agent(core);
    if (panel == nullptr) return {};
    const A::State& s = panel->state();
    return std::to_string(s.changes) + "-" + (s.busy ? "true" : "false") + "-" +
           (s.notice ? "true" : "false") + "-" + s.model();
}

Head page_head(const ostrel_core::app::Core& core) {
    namespace i18n = ostrel_core::i18n;
    const ostrel_core::agent::Panel* panel = agent(core);
    if (panel == nullptr) return {};
    const ostrel_core::agent::State& s = panel->state();
    Head head;
    if (s.notice) {
        head.text = chat_text::replaced(*s.notice, '\n', " ");
        head.keys = i18n::tr("The settings have the agent's endpoint (Agent: Settings).");
        head.warn = true;
        return head;
    }
    head.text = s.model().empty() ? std::string(i18n::tr("(no model)")) : s.model();
    if (s.used > 0) {
        const std::uint64_t context = std::max<std::uint64_t>(s.endpoint.context(), 1);
        head.text += i18n::fill(" · {}%", {std::to_string(s.used * 100 / context)});
    }
    // A key the store could not give: the requests go out without one, which the chat says where it is
    // used, not only the settings.
    if (s.key == ostrel_core::agent::KeyState::Failed) {
        head.text +=
            " · " + i18n::fill(i18n::tr("The agent has no key: the password store could not be asked "
                                        "({}). Requests go out without one; a key typed in the "
                                        "settings is used until the app ends."),
                               {std::string_view(s.key_error)});
        head.warn = true;
    }
    if (s.asking || s.question) {
        head.keys = i18n::tr("y answers it; s stops the agent");
    } else if (s.busy) {
        head.keys = i18n::tr("s stops it; i writes a message that waits for it");
    } else if (!s.items.empty()) {
        head.keys = i18n::tr("i writes a message; r asks again for the last answer");
    } else {
        head.keys = i18n::tr("i writes a message");
    }
    head.warn = head.warn || s.end.is == ostrel_core::agent::End::Is::Error;
    return head;
}

std::string page_text(const ostrel_core::app::Core& core) {
    using namespace chat_text;
    const A::Panel* panel = agent(core);
    if (panel == nullptr) return {};
    const A::State& s = panel->state();
    std::string out;
    for (const A::Item& item : s.items) item_into(out, item);
    if (s.asking) {
        const std::string_view detail = ostrel_core::text::trim_end(s.asking->text);
        const std::string_view fence = detail.find("```") != std::string_view::npos ? "~~~~" : "```";
        // The closing fence ends its line and leaves a blank one, so what follows is not taken into the code.
        out += i18n::fill("---\n\n**{}**\n\n{}\n{}\n{}\n\n",
                          {std::string_view(s.asking->title), fence, detail, fence});
    }
    if (s.question) {
        out += "---\n\n";
        // The agent's own Python code asks this, not the agent: its question says so first.
        if (s.question->from_code) out += i18n::fill("*{}*\n\n", {i18n::tr("The agent's Python code asks:")});
        out += i18n::fill("**{}**\n\n", {std::string_view(s.question->prompt)});
    }
    if (!s.status.empty()) out += i18n::fill("*{}*\n\n", {std::string_view(s.status)});
    for (const std::string& waiting : s.waiting) {
        out += i18n::fill("> *{}*\n> {}\n\n",
                          {i18n::tr("Waits for the answer before it"), std::string_view(as_quote(waiting))});
    }
    if (s.end.is == A::End::Is::Stopped) out += i18n::fill("*{}*\n\n", {i18n::tr("Stopped.")});
    // A failed turn's reason is kept in the chat as a note of the application's own; only a reason not
    // shown there yet is added.
    const bool told = !s.items.empty() && s.items.back().kind == A::Item::Kind::Note &&
                      trim(s.items.back().text) == trim(s.end.error);
    if (s.end.is == A::End::Is::Error && !told)
        out += i18n::fill("**{}**\n\n", {std::string_view(s.end.error)});
    return out;
}

std::optional<Asked> asked(const ostrel_core::app::Core& core) {
    using namespace chat_text;
    const A::Panel* panel = agent(core);
    if (panel == nullptr) return std::nullopt;
    const A::State& s = panel->state();
    if (!s.asking && !s.question) return std::nullopt;
    std::string said = s.asking ? s.asking->title + '\n' + s.asking->text : std::string();
    if (s.question) said += '\x01' + s.question->prompt;
    // The question follows the items in `page_text`: its rule is on the line after theirs.
    std::string items;
    for (const A::Item& item : s.items) item_into(items, item);
    return Asked{std::hash<std::string>{}(said) | 1u,
                 static_cast<std::size_t>(std::ranges::count(items, '\n'))};
}

}  // namespace ostrel_tui::agent
