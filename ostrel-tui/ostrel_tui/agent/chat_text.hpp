// The agent tab's reading page as the agent's state gives it: the key that tells the page cache when to
// build it again, its head (what runs, which keys act) and the conversation written as Markdown, which the
// chat page renders like a note. Without an agent in the core each is empty.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ostrel_core::app {
class Core;
}

namespace ostrel_tui::agent {

// The head of the chat page: the head text (drawn as an error when `warn`) and the keys text.
struct Head {
    std::string text;
    std::string keys;
    bool warn = false;
    friend bool operator==(const Head&, const Head&) = default;
};

// "{changes}-{busy}-{notice}-{model}": changes whenever the page must be built again.
std::string page_key(const ostrel_core::app::Core& core);

Head page_head(const ostrel_core::app::Core& core);

// The conversation, the pending question, the status, the messages waiting and how the last turn ended,
// as one Markdown text.
std::string page_text(const ostrel_core::app::Core& core);

// The question the agent (or its Python code) puts now: a key that differs between questions, and the
// line of `page_text` at which it begins (its rule). None while nothing is asked.
struct Asked {
    std::size_t key = 0;
    std::size_t line = 0;
};
std::optional<Asked> asked(const ostrel_core::app::Core& core);

}  // namespace ostrel_tui::agent
