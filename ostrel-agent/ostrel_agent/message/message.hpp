// The chat composer: an input that begins with "/" read as a chat command or a skill's call, the message
// that goes to the model built from the typed text, what the user has in view and the files the text
// mentions, and the mentions themselves. Main thread only; the vault is only read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ostrel_core/paths/path.hpp"

namespace ostrel_core::vault {
class Vault;
}

namespace ostrel_agent::message {

using ostrel_core::paths::Path;
using ostrel_core::vault::Vault;

// What a submitted chat input asks for.
struct Plain {  // no command: send it as the user's message
    friend bool operator==(const Plain&, const Plain&) = default;
};
struct New {
    friend bool operator==(const New&, const New&) = default;
};
struct Save {
    friend bool operator==(const Save&, const Save&) = default;
};
struct Compact {
    friend bool operator==(const Compact&, const Compact&) = default;
};
struct Retry {
    friend bool operator==(const Retry&, const Retry&) = default;
};
struct Model {  // an empty name asks which model is in use
    std::string name;
    friend bool operator==(const Model&, const Model&) = default;
};
struct Reply {  // the application's own note in the chat, never sent
    std::string text;
    friend bool operator==(const Reply&, const Reply&) = default;
};
struct Send {  // a skill's text, sent as if typed
    std::string text;
    friend bool operator==(const Send&, const Send&) = default;
};
using Slash = std::variant<Plain, New, Save, Compact, Retry, Model, Reply, Send>;

// The chat commands in the order of the help list: name and help text (translated when shown).
struct Command {
    std::string_view name;
    std::string_view help;
};
extern const Command COMMANDS[8];

// The input (trimmed) read as a command: the word after "/" up to the first white space, compared with
// case; the argument after it counts only for "model". Any other word calls the skill of that name, else
// replies that there is no such command.
Slash slash(const Vault& vault, std::string_view input);

// "- `/name`: help" per command, and per skill (" (of this vault)" for the vault's own), joined by "\n".
std::string help_list();
std::string skill_list(const Vault& vault);

// The message for the model: the trimmed text, the open note, the cursor's line (its first 160
// characters, backticks as apostrophes), the selection (bounded, fenced), then each mentioned file's text
// (cut at the `agent_kb` limit, fenced) or a sentence that it is no text file.
std::string compose(const Vault& vault, std::string_view text, const std::optional<Path>& open,
                    std::optional<std::uint64_t> line, std::string_view selection);

// The vault paths "@[[target]]" mentions name, in the order of first mention, each once.
std::vector<Path> mentions(const Vault& vault, std::string_view text);

}  // namespace ostrel_agent::message
